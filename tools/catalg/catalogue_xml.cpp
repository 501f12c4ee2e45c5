/*
 * Parses the bytes of a catalogue document into a Catalogue with the pull reader of XmlLite, which
 * is loaded at run time. Control descends with the elements: the document loop hands over to the
 * catalogue loop, and that to one method per field or entry, each of which consumes its element up
 * to and including the end tag. All of them share the one reader and the catalogue being built, so
 * the order of reads matters. The first error ends the parse with a LoadError, and no partial
 * catalogue is returned.
 */
#include "catalogue_xml.h"

#include <shlwapi.h>
#include <windows.h>
#include <xmllite.h>

#include <cstdint>
#include <string_view>

#include "decimal_number.h"

namespace xtal {
namespace {

// A COM interface pointer released at the end of its scope.
template <typename Interface>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(Interface* pointer) : pointer_(pointer) {}
  ~ComRef() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  // The source is emptied, so that Release is called once for the reference and not by both
  // objects.
  ComRef(ComRef&& other) noexcept : pointer_(other.pointer_) { other.pointer_ = nullptr; }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef& operator=(ComRef&&) = delete;
  Interface* operator->() const { return pointer_; }
  Interface* get() const { return pointer_; }
  // For calls that store a new pointer. Use it on an empty ComRef only, as a pointer already held
  // would be overwritten without a Release.
  Interface** out() { return &pointer_; }

 private:
  Interface* pointer_ = nullptr;
};

// xmllite.dll from the system folder only, never from the host's folder.
class XmlLiteLibrary {
 public:
  XmlLiteLibrary()
      : module_(LoadLibraryExW(L"xmllite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    // A constructor that throws is not followed by its destructor, so FreeLibrary is not called
    // for a module that was never loaded.
    if (module_ == nullptr) throw LoadError{L"the XML reader xmllite.dll is not available"};
  }
  ~XmlLiteLibrary() { FreeLibrary(module_); }
  XmlLiteLibrary(const XmlLiteLibrary&) = delete;
  XmlLiteLibrary& operator=(const XmlLiteLibrary&) = delete;

  // The reader's code lies in the loaded module, so the result must be released before this object
  // is destroyed.
  ComRef<IXmlReader> createReader() const {
    using CreateXmlReaderFn = HRESULT WINAPI(REFIID, void**, IMalloc*);
    auto* create = reinterpret_cast<CreateXmlReaderFn*>(
        reinterpret_cast<void*>(GetProcAddress(module_, "CreateXmlReader")));
    ComRef<IXmlReader> reader;
    if (create == nullptr ||
        FAILED(create(__uuidof(IXmlReader), reinterpret_cast<void**>(reader.out()), nullptr)))
      throw LoadError{L"the XML reader of xmllite.dll cannot be created"};
    return reader;
  }

 private:
  HMODULE module_;
};

std::wstring hex(std::uint32_t code) {
  wchar_t text[16];
  // "0x" and eight digits make 10 units and the NUL, which fit in 16. The value 26 gives
  // 0x0000001A.
  swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(code));
  return text;
}

// Also called with fixed codes by CatalogueReader, so that an error it finds itself reads the same
// as one that XmlLite reports.
std::wstring describeXmlError(std::uint32_t code) {
  switch (code) {
    case MX_E_INPUTEND:
      return L"the file ends inside the document";
    case MX_E_ENCODING:
      return L"a character is not valid in the file's encoding";
    case WC_E_ELEMENTMATCH:
      return L"an end tag does not match its start tag";
    case WC_E_UNIQUEATTRIBUTE:
      return L"an attribute is given twice";
    case WC_E_DTDPROHIBITED:
      return L"a document type declaration is not allowed";
    case WC_E_UNDECLAREDENTITY:
      return L"an undeclared entity is used";
    case WC_E_XMLCHARACTER:
      return L"a character is not allowed in XML";
    case WC_E_ROOTELEMENT:
      return L"the document must hold exactly one root element";
    default:
      return L"the file is not well-formed XML (XmlLite " + hex(code) + L")";
  }
}

// The four white space characters of XML. Others, such as a no-break space, are not trimmed from a
// value.
bool isXmlSpace(wchar_t unit) {
  return unit == L' ' || unit == L'\t' || unit == L'\r' || unit == L'\n';
}

std::wstring_view trimmed(std::wstring_view text) {
  while (!text.empty() && isXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isXmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

// A plain decimal number and nothing else; no scale factors in the file.
std::optional<double> plainNumber(std::wstring_view text) {
  const std::u16string units(text.begin(), text.end());
  const std::optional<DecimalText> number = scanDecimal(units);
  // The number must fill the whole text: a scan that covers 2 of the 5 units of "12abc" is
  // refused.
  if (!number || number->length != units.size()) return std::nullopt;
  return decimalValue(units, *number);
}

// Where the reader stands, for messages.
struct Position {
  UINT line = 0;
  UINT column = 0;
};

// Reads the catalogue element by element:
//   <catalogue> <field name= unit=/>... <entry name= source=> <FIELD>number</FIELD>... </entry>...
class CatalogueReader {
 public:
  explicit CatalogueReader(IXmlReader& reader) : reader_(reader) {}

  // Can be called once per object, since the result is moved out of the member. Comments, white
  // space and the XML declaration fall through both branches and are ignored.
  Catalogue read() {
    bool sawRoot = false;
    for (XmlNodeType node = next(); node != XmlNodeType_None; node = next()) {
      if (node == XmlNodeType_Element) {
        if (sawRoot) fail(describeXmlError(WC_E_ROOTELEMENT));
        if (localName() != L"catalogue")
          fail(L"the root element is <" + localName() + L">, expected <catalogue>");
        sawRoot = true;
        readCatalogue();
      } else if (node == XmlNodeType_Text || node == XmlNodeType_CDATA) {
        fail(L"text outside <catalogue>");
      }
    }
    if (!sawRoot) fail(L"no <catalogue> element");
    return std::move(catalogue_);
  }

 private:
  XmlNodeType next() {
    XmlNodeType node = XmlNodeType_None;
    const HRESULT result = reader_.Read(&node);
    if (FAILED(result)) fail(describeXmlError(static_cast<std::uint32_t>(result)));
    // Read answers S_FALSE at the end of the input, which is a success code; it becomes
    // XmlNodeType_None, which every loop tests for.
    return result == S_OK ? node : XmlNodeType_None;
  }

  Position position() const {
    Position at;
    reader_.GetLineNumber(&at.line);
    reader_.GetLinePosition(&at.column);
    return at;
  }

  [[noreturn]] void fail(const std::wstring& what) const { fail(what, position()); }
  // For errors noticed only after the reader has moved on: the caller passes the position it noted
  // earlier.
  [[noreturn]] static void fail(const std::wstring& what, Position at) {
    throw LoadError{L"line " + std::to_wstring(at.line) + L", column " +
                    std::to_wstring(at.column) + L": " + what};
  }

  // The pointer belongs to the reader and holds only until it moves, hence the copy. A namespace
  // prefix is not part of the local name.
  std::wstring localName() const {
    const wchar_t* name = nullptr;
    UINT length = 0;
    if (FAILED(reader_.GetLocalName(&name, &length)) || name == nullptr) return std::wstring();
    return std::wstring(name, length);
  }

  std::wstring value() const {
    const wchar_t* text = nullptr;
    UINT length = 0;
    if (FAILED(reader_.GetValue(&text, &length)) || text == nullptr) return std::wstring();
    return std::wstring(text, length);
  }

  // An attribute of the current element; the reader stays on the element.
  std::optional<std::wstring> attribute(const wchar_t* name) const {
    // An absent attribute gives no value, while one written as "" gives an empty string.
    // requiredName refuses both.
    std::optional<std::wstring> found;
    if (reader_.MoveToAttributeByName(name, nullptr) == S_OK) found = value();
    // Without this step the reader would stay on the attribute, and later questions about the name
    // or emptiness of the element would be answered for the attribute.
    reader_.MoveToElement();
    return found;
  }

  std::wstring requiredName(const wchar_t* element) const {
    const std::optional<std::wstring> name = attribute(L"name");
    if (!name || name->empty()) fail(std::wstring(L"<") + element + L"> without a name");
    return *name;
  }

  // Content that is only whitespace and comments, up to the end tag.
  void readEmptyContent(const std::wstring& element) {
    // An element written as <field/> has no end tag to wait for. Reading on would take the
    // following nodes of the catalogue for its content.
    if (reader_.IsEmptyElement()) return;
    for (;;) {
      const XmlNodeType node = next();
      if (node == XmlNodeType_EndElement) return;
      if (node == XmlNodeType_Element || node == XmlNodeType_Text || node == XmlNodeType_CDATA)
        fail(L"<" + element + L"> holds no content");
      if (node == XmlNodeType_None) fail(describeXmlError(MX_E_INPUTEND));
    }
  }

  void readCatalogue() {
    if (reader_.IsEmptyElement()) return;
    for (;;) {
      const XmlNodeType node = next();
      // The methods called below consume the end tags of their own elements, so an end tag seen
      // here is that of <catalogue>.
      if (node == XmlNodeType_EndElement) return;
      if (node == XmlNodeType_None) fail(describeXmlError(MX_E_INPUTEND));
      if (node == XmlNodeType_Text || node == XmlNodeType_CDATA) fail(L"text inside <catalogue>");
      if (node != XmlNodeType_Element) continue;
      const std::wstring name = localName();
      if (name == L"field") {
        readField();
      } else if (name == L"entry") {
        readEntry();
      } else {
        fail(L"unknown element <" + name + L"> in <catalogue>");
      }
    }
  }

  void readField() {
    // An entry gets its slots from the fields known when it is read. A later field would leave the
    // earlier entries with too few.
    if (!catalogue_.entries.empty()) fail(L"<field> after the first <entry>");
    CatalogueField field;
    field.name = requiredName(L"field");
    if (fieldNumber(field.name) >= 0) fail(L"field \"" + field.name + L"\" is declared twice");
    field.unit = attribute(L"unit").value_or(std::wstring());
    readEmptyContent(L"field");
    catalogue_.fields.push_back(std::move(field));
  }

  // Compares exactly, so "r1" does not match "R1". The index found is also the slot of the value
  // in an entry, and -1 means not declared.
  int fieldNumber(const std::wstring& name) const {
    for (std::size_t i = 0; i < catalogue_.fields.size(); ++i) {
      if (catalogue_.fields[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }

  void readEntry() {
    CatalogueEntry entry;
    entry.name = requiredName(L"entry");
    entry.source = attribute(L"source").value_or(std::wstring());
    // One empty slot per field: with three fields declared and only the second given, the slots
    // are empty, value, empty.
    entry.values.resize(catalogue_.fields.size());
    if (!reader_.IsEmptyElement()) {
      for (;;) {
        const XmlNodeType node = next();
        if (node == XmlNodeType_EndElement) break;
        if (node == XmlNodeType_None) fail(describeXmlError(MX_E_INPUTEND));
        if (node == XmlNodeType_Text || node == XmlNodeType_CDATA)
          fail(L"text inside <entry> \"" + entry.name + L"\"");
        if (node != XmlNodeType_Element) continue;
        const std::wstring name = localName();
        const int number = fieldNumber(name);
        if (number < 0) fail(L"entry \"" + entry.name + L"\": <" + name + L"> is not a field");
        // Tests whether the slot is filled, not its number, so a second value is refused even when
        // the first was 0.
        if (entry.values[number])
          fail(L"entry \"" + entry.name + L"\": " + name + L" is given twice");
        entry.values[number] = readValue(name, entry.name);
      }
    }
    // Added only when complete. The first entry added also closes the list of fields.
    catalogue_.entries.push_back(std::move(entry));
  }

  double readValue(const std::wstring& field, const std::wstring& entry) {
    // Noted before reading on, so that a missing or malformed number is reported at its start tag
    // and not at its end tag.
    const Position at = position();
    const std::wstring what = L"entry \"" + entry + L"\": " + field;
    std::wstring text;
    if (!reader_.IsEmptyElement()) {
      for (;;) {
        const XmlNodeType node = next();
        if (node == XmlNodeType_EndElement) break;
        if (node == XmlNodeType_None) fail(describeXmlError(MX_E_INPUTEND));
        if (node == XmlNodeType_Element) fail(what + L" holds an element");
        // A value may arrive in several nodes, and the pieces are joined: "1", a comment and "2"
        // give "12". White space counts as a piece too, so "1 2" stays two numbers and is refused.
        if (node == XmlNodeType_Text || node == XmlNodeType_CDATA || node == XmlNodeType_Whitespace)
          text += value();
      }
    }
    // A view into text, which must stay unchanged as long as number is used.
    const std::wstring_view number = trimmed(text);
    if (number.empty()) fail(what + L" has no value", at);
    const std::optional<double> parsed = plainNumber(number);
    if (!parsed) fail(what + L" \"" + std::wstring(number) + L"\" is not a number", at);
    return *parsed;
  }

  IXmlReader& reader_;
  Catalogue catalogue_;
};

}  // namespace

Catalogue parseCatalogueXml(const std::vector<unsigned char>& bytes) {
  // Declared first and therefore destroyed last: the reader and the stream are released while the
  // module is still loaded.
  const XmlLiteLibrary xmlLite;
  ComRef<IStream> stream(SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size())));
  if (stream.get() == nullptr) throw LoadError{L"out of memory"};
  const ComRef<IXmlReader> reader = xmlLite.createReader();
  // Set before the input, so that it holds from the first node on. A document type declaration
  // then ends the parse with an error, and no entities can be declared.
  if (FAILED(reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit)) ||
      FAILED(reader->SetInput(stream.get())))
    throw LoadError{L"the XML reader does not accept the file"};
  return CatalogueReader(*reader.get()).read();
}

}  // namespace xtal
