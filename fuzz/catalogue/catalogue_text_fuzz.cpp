// The checked text of a catalogue file: whatever bytes come, either a clean
// UTF-8 text that XML allows character by character, whose places stand for
// the right places of the file, or a refusal with a place inside the file.
// Checked against a reference decoder written for it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "catalogue/catalogue_text.h"
#include "catalogue/text_places.h"

namespace {

// The characters XML allows.
bool allowed(std::uint32_t code) {
  // The gaps leave out the other control characters, the surrogates 0xD800 to 0xDFFF, and 0xFFFE
  // and 0xFFFF.
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// Reference: strict UTF-8 of allowed characters only, by the table of
// well-formed byte sequences (Unicode, table 3-7).
bool cleanUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Past the end this yields 0x100, which lies outside every range tested below, so a sequence
    // cut short is refused without a length check of its own.
    const auto b = [&](std::size_t k) {
      return i + k < text.size() ? static_cast<unsigned>(static_cast<unsigned char>(text[i + k]))
                                 : 0x100u;
    };
    const auto in = [](unsigned byte, unsigned low, unsigned high) {
      return byte >= low && byte <= high;
    };
    std::uint32_t code = 0;
    std::size_t length = 0;
    if (b(0) <= 0x7F) {
      code = b(0), length = 1;
    } else if (in(b(0), 0xC2, 0xDF) && in(b(1), 0x80, 0xBF)) {
      // For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
      code = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F), length = 2;
    } else if ((b(0) == 0xE0 && in(b(1), 0xA0, 0xBF)) ||
               (in(b(0), 0xE1, 0xEC) && in(b(1), 0x80, 0xBF)) ||
               (b(0) == 0xED && in(b(1), 0x80, 0x9F)) ||
               (in(b(0), 0xEE, 0xEF) && in(b(1), 0x80, 0xBF))) {
      // The second byte's range has already ruled out overlong forms (after E0) and surrogates
      // (after ED), so the third may be any continuation byte.
      if (!in(b(2), 0x80, 0xBF)) return false;
      code = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F), length = 3;
    } else if ((b(0) == 0xF0 && in(b(1), 0x90, 0xBF)) ||
               (in(b(0), 0xF1, 0xF3) && in(b(1), 0x80, 0xBF)) ||
               (b(0) == 0xF4 && in(b(1), 0x80, 0x8F))) {
      if (!in(b(2), 0x80, 0xBF) || !in(b(3), 0x80, 0xBF)) return false;
      code = ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
      length = 4;
    } else {
      return false;
    }
    if (!allowed(code)) return false;
    i += length;
  }
  return true;
}

// CR LF counts once, at its LF, and a lone CR counts too: "a\r\nb\rc" has 3 lines, an empty text
// 1.
std::size_t lines(std::string_view text) {
  std::size_t count = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
      ++count;
  }
  return count;
}

// Aborting, not throwing, keeps a failed check out of the catch below and makes libFuzzer report
// the input.
[[noreturn]] void wrong(const char* what) {
  std::fprintf(stderr, "catalogue_text: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool looksUtf16 = bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF" ||
                          bytes.substr(0, 4) == std::string_view("<\0?\0", 4) ||
                          bytes.substr(0, 4) == std::string_view("\0<\0?", 4);
  std::string_view body = bytes;
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  try {
    const xtal::CatalogueText text = xtal::checkCatalogueText(bytes);
    const std::string_view utf8 = text.utf8();
    if (!cleanUtf8(utf8)) wrong("accepted text is not clean UTF-8");
    if (utf8.find('\r') != std::string_view::npos) wrong("a carriage return is left");
    if (utf8.find_first_not_of(" \t\n") == std::string_view::npos) wrong("no document accepted");
    if (!looksUtf16 && !cleanUtf8(body)) wrong("invalid UTF-8 accepted");
    // What was accepted is accepted again as it is.
    const xtal::CatalogueText again = xtal::checkCatalogueText(utf8);
    if (again.utf8() != utf8) wrong("the checked text changes when checked again");
    // Each tag of the text is where the file has it: its "<" is found again
    // at the place in the file that its place in the text stands for.
    if (!looksUtf16) {
      std::size_t tags = 0;
      for (std::size_t at = utf8.find('<'); at != std::string_view::npos && tags < 64;
           at = utf8.find('<', at + 1), ++tags) {
        const xtal::TextPosition inFile = text.inFile(xtal::placeOf(utf8, at));
        const std::size_t offset = xtal::offsetOf(body, inFile);
        if (offset >= body.size() || body[offset] != '<')
          wrong("a tag placed elsewhere in the file");
      }
    }
  } catch (const xtal::CatalogueError& error) {
    const xtal::TextPosition at = error.position();
    if (error.reason().empty() || error.reason().size() > 200) wrong("a reason empty or too long");
    if (at.line > 0 && at.column == 0) wrong("a line without a column");
    const std::size_t most = looksUtf16 ? size / 2 + 1 : size + 1;
    if (at.line > lines(bytes) + 1 || at.column > most) wrong("a place beyond the file");
  }
  return 0;
}
