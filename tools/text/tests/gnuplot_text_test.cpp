#include "text/gnuplot_text.h"

#include <gtest/gtest.h>

namespace xtal {
namespace {

// A gnuplot script reads one command a line: a title must stay on its line
// and inside its quotes, whatever the entry's name holds.
TEST(GnuplotText, QuotesSoThatTheStringEndsWhereItShould) {
  struct Case {
    const char* name;
    std::string text, quoted;
    bool control;
  } cases[] = {
      {"plain", "8 MHz HC-49", "'8 MHz HC-49'", false},
      {"empty", "", "''", false},
      {"a quote, written twice", "it's", "'it''s'", false},
      {"quotes only", "''", "''''''", false},
      {"a line break, which would start a command", "a\nsystem 'x'", "'a?system ''x'''", true},
      {"a carriage return and a tab", "a\r\tb", "'a??b'", true},
      {"DEL", std::string("a\x7f"), "'a?'", true},
      {"UTF-8 as it is",
       "\xc2\xb5"
       "F \xce\xa9",
       "'\xc2\xb5"
       "F \xce\xa9'",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gnuplotQuoted(c.text), c.quoted);
    EXPECT_EQ(holdsControlCharacter(c.text), c.control);
  }
}

}  // namespace
}  // namespace xtal
