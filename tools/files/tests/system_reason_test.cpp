// The system's words for an error, as FileError and the programs' messages
// give them: no full stop at the end, and a name put in the place Windows'
// texts leave for one.
#include "files/system_reason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace xtal {
namespace {

TEST(SystemReason, GivesTheSystemsWordsWithoutAFullStop) {
#ifdef _WIN32
  const unsigned long notFound = ERROR_FILE_NOT_FOUND;
#else
  const unsigned long notFound = ENOENT;
#endif
  const std::string words = systemReason(notFound);
  ASSERT_FALSE(words.empty());
  EXPECT_NE(words.back(), '.') << words;
  EXPECT_NE(words.back(), '\n') << words;
  EXPECT_EQ(words.find("system error"), std::string::npos) << words;
}

#ifdef _WIN32
// "%1 is not a valid Win32 application.": the place is filled once, with the
// name quoted and its control characters written out, or with "the file".
TEST(SystemReason, FillsThePlaceWindowsLeavesForAName) {
  struct Row {
    const char* name;
    std::string subject;
    std::string expected;
  };
  const Row rows[] = {
      {"a path", "C:\\x\\a.dll", "\"C:\\x\\a.dll\""},
      {"a control character", "a\x1B.dll", "\"a\\x1B.dll\""},
      {"no subject", "", "the file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string words = systemReason(ERROR_BAD_EXE_FORMAT, row.subject);
    EXPECT_NE(words.find(row.expected), std::string::npos) << words;
    EXPECT_EQ(words.find('%'), std::string::npos) << words;
    EXPECT_EQ(words.find('\x1B'), std::string::npos) << words;
  }
}
#endif

}  // namespace
}  // namespace xtal
