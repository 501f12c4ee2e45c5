// The catalogue's XML read with XmlLite, Windows' own XML reader, loaded
// from the system folder. The reader is given the checked text, rewritten
// so that it holds no XML declaration, comment, processing instruction or
// CDATA section (Wine's XmlLite misreads them where they cross its buffers),
// and a line feed after it: Wine's XmlLite ends the process on some inputs
// that stop right after an XML declaration or a byte-order mark, and answers
// the same node for ever on some that are cut short, so every read must move
// on.
#include <windows.h>
#include <xmllite.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>

#include "catalogue/catalogue_builder.h"
#include "catalogue/catalogue_text.h"
#include "catalogue/catalogue_xml.h"

namespace xtal {
namespace {

// A COM interface pointer released at the end of its scope.
template <typename Interface>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  Interface* operator->() const { return pointer_; }
  Interface* get() const { return pointer_; }
  Interface** out() { return &pointer_; }

 private:
  Interface* pointer_ = nullptr;
};

using CreateXmlReaderFn = HRESULT WINAPI(REFIID, void**, IMalloc*);

// CreateXmlReader of xmllite.dll from the system folder, never from the
// host's folder; loaded once and kept for the life of the process.
CreateXmlReaderFn* xmlReaderFactory() {
  static CreateXmlReaderFn* const create = []() -> CreateXmlReaderFn* {
    const HMODULE module = LoadLibraryExW(L"xmllite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return nullptr;
    return reinterpret_cast<CreateXmlReaderFn*>(
        reinterpret_cast<void*>(GetProcAddress(module, "CreateXmlReader")));
  }();
  return create;
}

// The text and one line feed, read in pieces. Lives on the stack for one
// parse: the reader that holds it is released first.
class TextStream final : public ISequentialStream {
 public:
  explicit TextStream(std::string_view text) : text_(text) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (id == __uuidof(IUnknown) || id == __uuidof(ISequentialStream)) {
      *object = static_cast<ISequentialStream*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG wanted, ULONG* read) override {
    const std::size_t total = text_.size() + 1;
    const std::size_t count = std::min<std::size_t>({wanted, kPiece, total - offset_});
    auto* out = static_cast<char*>(buffer);
    const std::size_t fromText =
        offset_ < text_.size() ? std::min(count, text_.size() - offset_) : 0;
    std::memcpy(out, text_.data() + offset_, fromText);
    if (fromText < count) out[fromText] = '\n';
    offset_ += count;
    if (read != nullptr) *read = static_cast<ULONG>(count);
    return count < wanted ? S_FALSE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }

  bool exhausted() const { return offset_ > text_.size(); }

 private:
  // XmlLite under Wine reads fastest in pieces of a few KiB.
  static constexpr std::size_t kPiece = 4096;
  std::string_view text_;
  std::size_t offset_ = 0;
};

std::u16string hex(std::uint32_t code) {
  wchar_t text[16];
  swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(code));
  return std::u16string(text, text + wcslen(text));
}

std::u16string describe(HRESULT result) {
  const auto code = static_cast<std::uint32_t>(result);
  switch (code) {
    case MX_E_INPUTEND:
      return u"the file ends inside the document";
    case WC_E_ELEMENTMATCH:
      return u"an end tag does not match its start tag";
    case WC_E_UNIQUEATTRIBUTE:
      return u"an attribute is given twice";
    case WC_E_DTDPROHIBITED:
      return u"a document type declaration is not allowed";
    case WC_E_UNDECLAREDENTITY:
      return u"an undeclared entity is used";
    case WC_E_XMLCHARACTER:
      return u"a character is not allowed in XML";
    case WC_E_ROOTELEMENT:
      return u"the document must hold exactly one root element";
    case WC_E_GREATERTHAN:
      return u"a tag is not closed with \">\"";
    case WC_E_QUOTE:
      return u"an attribute's value is not quoted";
    case WC_E_EQUAL:
      return u"an attribute has no \"=\"";
    default:
      return u"the file is not well-formed XML (XmlLite " + hex(code) + u")";
  }
}

bool operator==(TextPosition a, TextPosition b) { return a.line == b.line && a.column == b.column; }

std::u16string_view view(const wchar_t* text, UINT length) {
  if (text == nullptr) return {};
  return std::u16string_view(reinterpret_cast<const char16_t*>(text), length);
}

class XmlLiteReader final : public XmlPosition, public XmlAttributes {
 public:
  XmlLiteReader(IXmlReader& reader, const TextStream& stream, std::size_t units,
                std::vector<UnreadValue>* unread)
      : reader_(reader), stream_(stream), mostNodes_(units + 2), builder_(unread) {}

  Catalogue read() {
    XmlNodeType previous = XmlNodeType_None;
    TextPosition previousAt{};  // of the node before, when it repeated the one before it
    bool repeated = false;
    for (std::size_t nodes = 0;;) {
      XmlNodeType node = XmlNodeType_None;
      const HRESULT result = reader_.Read(&node);
      if (FAILED(result)) throw CatalogueError(describe(result), position());
      if (result != S_OK) break;
      // Every node takes at least one character of the text, and no node
      // comes twice at one place; a reader that does not move on is stopped.
      if (++nodes > mostNodes_) stalled(position());
      if (node == previous) {
        const TextPosition at = position();
        if (repeated && previousAt == at) stalled(at);
        previousAt = at;
        repeated = true;
      } else {
        repeated = false;
      }
      previous = node;
      report(node);
    }
    return builder_.finish(position());
  }

  TextPosition position() const override {
    UINT line = 0, column = 0;
    reader_.GetLineNumber(&line);
    reader_.GetLinePosition(&column);
    return {line, column};
  }

  std::optional<std::u16string_view> find(std::u16string_view name) const override {
    if (attributes_ == 0) return std::nullopt;
    wchar_t terminated[16];
    if (name.size() >= std::size(terminated)) return std::nullopt;  // the format's names are short
    std::copy(name.begin(), name.end(), terminated);
    terminated[name.size()] = L'\0';
    std::optional<std::u16string_view> found;
    if (reader_.MoveToAttributeByName(terminated, nullptr) == S_OK) found = value();
    reader_.MoveToElement();
    return found;
  }

 private:
  [[noreturn]] void stalled(TextPosition at) const {
    throw CatalogueError(stream_.exhausted() ? u"the file ends inside the document"
                                             : u"the XML reader makes no progress here",
                         at);
  }

  std::u16string_view value() const {
    const wchar_t* text = nullptr;
    UINT length = 0;
    if (FAILED(reader_.GetValue(&text, &length))) return {};
    return view(text, length);
  }

  // How many attributes the element has: at most kMostAttributes, each once,
  // as the library checked before the reader (Wine's XmlLite takes one given
  // twice).
  void countAttributes() {
    UINT count = 0;
    if (FAILED(reader_.GetAttributeCount(&count))) count = 1;  // looked for by name then
    attributes_ = count;
  }

  void report(XmlNodeType node) {
    switch (node) {
      case XmlNodeType_Element: {
        countAttributes();
        const wchar_t* name = nullptr;
        UINT length = 0;
        if (FAILED(reader_.GetLocalName(&name, &length))) name = nullptr;
        const bool empty = reader_.IsEmptyElement() != FALSE;
        builder_.startElement(view(name, length), *this, *this);
        if (empty) builder_.endElement();
        return;
      }
      case XmlNodeType_EndElement:
        return builder_.endElement();
      case XmlNodeType_Text:
      case XmlNodeType_CDATA:  // the text holds none; read as text should one come
        return builder_.characters(value(), XmlText::kText, *this);
      case XmlNodeType_Whitespace:
        if (!builder_.readsWhitespace()) return;
        return builder_.characters(value(), XmlText::kWhitespace, *this);
      default:
        return;  // none other comes: the text holds no declaration, comment or instruction
    }
  }

  IXmlReader& reader_;
  const TextStream& stream_;
  const std::size_t mostNodes_;
  UINT attributes_ = 0;  // of the element being reported
  CatalogueBuilder builder_;
};

}  // namespace

Catalogue readCatalogueXml(std::string_view utf8, std::vector<UnreadValue>* unread) {
  CreateXmlReaderFn* create = xmlReaderFactory();
  if (create == nullptr) throw CatalogueError(u"the XML reader xmllite.dll is not available");
  TextStream stream(utf8);
  ComRef<IXmlReader> reader;
  if (FAILED(create(__uuidof(IXmlReader), reinterpret_cast<void**>(reader.out()), nullptr)))
    throw CatalogueError(u"the XML reader of xmllite.dll cannot be created");
  if (FAILED(reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit)) ||
      FAILED(reader->SetInput(&stream)))
    throw CatalogueError(u"the XML reader does not accept the file");
  return XmlLiteReader(*reader.get(), stream, utf8.size(), unread).read();
}

}  // namespace xtal
