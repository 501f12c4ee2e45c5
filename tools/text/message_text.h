// Names and values from outside as messages show them: cut when long, with
// the length said, and with the characters that would act on a terminal
// written out. And the one form of a place in a file: "file:line:column: why".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace xtal {

// Texts longer than this many characters are cut to their first
// kExcerptKept, followed by "... (N characters)".
inline constexpr std::size_t kExcerptLongest = 40;
inline constexpr std::size_t kExcerptKept = 32;

// UTF-8 text, its characters counted (a byte that is not UTF-8 counts as
// one), or UTF-16 text, its units counted and a surrogate pair kept whole.
std::string excerpt(std::string_view text);
std::u16string excerpt(std::u16string_view text);

// UTF-8 text with nothing in it that a terminal or a log would act on: a
// control character (C0, DEL, C1) as \n, \r, \t or \xNN (C1 as \u0080 to
// \u009F), the marks and overrides of text direction and the line and
// paragraph separators as \uNNNN, a byte that is not UTF-8 as \xNN, and a
// backslash or double quote
// as \\ or \", so that the text reads back unambiguously between quotes.
// Printable characters, non-ASCII ones too, stay as they are.
std::string escaped(std::string_view text);

// escaped, but with backslashes and double quotes as they are: for text not
// between quotes, a path ("C:\\data\\a.s2p") or a whole message, which
// then prints nothing a terminal acts on.
std::string controlsEscaped(std::string_view text);

// What a message shows of a name or value: escaped(excerpt(text)).
std::string shown(std::string_view text);

// "file:line:column: why"; "file:line: why" for column 0; "file: why" for
// line 0 (the file as a whole); "why" alone for an empty file name.
std::string positioned(std::string_view file, std::size_t line, std::size_t column,
                       std::string_view why);

}  // namespace xtal
