// The markup the library takes out or rewrites before an XML reader sees a
// catalogue: whatever bytes come, when the library hands a text on, libxml2
// must find in it the very document it finds in the file itself (the same
// elements, attributes and character data, comments and instructions aside),
// and a file libxml2 refuses must not become one it reads.
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_text.h"

namespace {

[[noreturn]] void wrong(const char* what) {
  std::fprintf(stderr, "catalogue_markup: %s\n", what);
  std::abort();
}

// A document as libxml2's SAX2 parser reports it: one line per start or end
// of an element and per run of character data.
struct Reading {
  bool wellFormed = true;
  std::vector<std::string> events;

  void text(const xmlChar* data, int length) {
    const std::string piece(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    if (!events.empty() && events.back().compare(0, 2, "T ") == 0) {
      events.back() += piece;
    } else {
      events.push_back("T " + piece);
    }
  }
};

Reading& of(void* context) {
  return *static_cast<Reading*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

std::string name(const xmlChar* prefix, const xmlChar* local) {
  std::string out = prefix != nullptr ? reinterpret_cast<const char*>(prefix) : "";
  if (prefix != nullptr) out += ':';
  return out + reinterpret_cast<const char*>(local);
}

void onStart(void* context, const xmlChar* local, const xmlChar* prefix, const xmlChar*,
             int namespaceCount, const xmlChar** namespaces, int attributeCount, int,
             const xmlChar** attributes) {
  std::string event = "S " + name(prefix, local);
  for (int i = 0; i < namespaceCount; ++i) {
    event += " xmlns";
    if (namespaces[2 * i] != nullptr)
      event += std::string(":") + reinterpret_cast<const char*>(namespaces[2 * i]);
    event += "=" + std::string(reinterpret_cast<const char*>(namespaces[2 * i + 1]));
  }
  for (int i = 0; i < attributeCount; ++i) {
    const xmlChar* const* attribute = attributes + 5 * i;
    event += " " + name(attribute[1], attribute[0]) + "=" +
             std::string(reinterpret_cast<const char*>(attribute[3]),
                         static_cast<std::size_t>(attribute[4] - attribute[3]));
  }
  of(context).events.push_back(event);
}

void onEnd(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  of(context).events.push_back("E");
}

void onText(void* context, const xmlChar* data, int length) { of(context).text(data, length); }

void onError(void* context, xmlErrorPtr error) {
  if (error != nullptr && error->level >= XML_ERR_ERROR) of(context).wellFormed = false;
}

void onDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  of(context).wellFormed = false;  // not followed: the library refuses every one
  xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

Reading read(std::string_view bytes, bool utf8) {
  Reading reading;
  xmlParserCtxtPtr context =
      xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size()));
  if (context == nullptr) wrong("no parser");
  xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOWARNING |
                                 (utf8 ? XML_PARSE_IGNORE_ENC : 0));
  xmlSAXHandler handler;
  std::memset(&handler, 0, sizeof handler);
  handler.initialized = XML_SAX2_MAGIC;
  handler.startElementNs = &onStart;
  handler.endElementNs = &onEnd;
  handler.characters = &onText;
  handler.ignorableWhitespace = &onText;
  handler.cdataBlock = &onText;
  handler.internalSubset = &onDocumentType;
  handler.serror = &onError;
  xmlSAXHandlerPtr own = context->sax;
  context->sax = &handler;
  context->_private = &reading;
  xmlParseDocument(context);
  if (context->wellFormed == 0) reading.wellFormed = false;
  context->sax = own;
  if (context->myDoc != nullptr) xmlFreeDoc(context->myDoc);
  xmlFreeParserCtxt(context);
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  xmlInitParser();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string given;
  try {
    given = std::string(xtal::checkCatalogueText(bytes).utf8());
  } catch (const xtal::CatalogueError&) {
    return 0;  // refused: the reader sees nothing
  }
  for (const char* markup : {"<!--", "<?", "<![CDATA[", "<!DOCTYPE"}) {
    if (given.find(markup) != std::string::npos) wrong("markup handed on to the reader");
  }
  const Reading file = read(bytes, false);
  const Reading text = read(given, true);
  if (file.wellFormed && !text.wellFormed)
    wrong("a well-formed file became one the reader refuses");
  if (!file.wellFormed && text.wellFormed) wrong("a file the reader refuses became one it reads");
  if (file.wellFormed && file.events != text.events) wrong("the reader finds another document");
  return 0;
}
