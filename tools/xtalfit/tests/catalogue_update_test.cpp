// Adding a fitted crystal to a catalogue: the entry in the declared field
// order, the rest of the file byte for byte, the .bak, names refused, and the
// catalogue unchanged whichever step fails.
#include "xtalfit/catalogue/catalogue_update.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/load_catalogue.h"
#include "xtalfit/catalogue/catalogue_document.h"

namespace xtalfit {
namespace {

namespace fs = std::filesystem;

// Each entry is a trap for a plain text search: a name inside a comment, an end tag inside a
// processing instruction, an escaped ampersand and an entry with no end tag of its own. Three
// entries count, so a load after a replacement must still give 3. Only four fields are declared,
// which leaves an addition's nominal frequency no place here.
const char* const kCatalogue =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!-- a test catalogue; <entry name=\"in a comment\"> is no entry -->\n"
    "<catalogue>\n"
    "  <field name=\"R1\" unit=\"ohm\"/>\n"
    "  <field name=\"C1\" unit=\"F\"/>\n"
    "  <field name=\"C0\" unit=\"F\"/>\n"
    "  <field name=\"L1\" unit=\"H\"/>\n"
    "\n"
    "  <entry name=\"8 MHz HC-49\" source=\"AN2867\">\n"
    "    <R1>8</R1> <C1>2.7e-14</C1> <C0>5.57e-12</C0> <L1>0.0147</L1>\n"
    "  </entry>\n"
    "  <entry name=\"A &amp; B\"><?note </entry> ?><R1>1</R1></entry>\n"
    "  <entry name=\"empty\"/>\n"
    "</catalogue>\n";

// Binary mode keeps CR LF as two bytes on Windows, without which the byte for byte comparisons
// would mean nothing. A file that cannot be opened reads as an empty string, so a missing
// catalogue shows up as a difference and not as an exception.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary and closes at the end of the statement, so the bytes are in the file
// before the next call reads it. An existing file is cut to nothing first.
void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Gives each test a folder named after it that holds nothing but a fresh DBXtal.xml, so tests
// neither share a catalogue nor see each other's backups.
class CatalogueUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::path(XTALFIT_TEST_OUTPUT) / "catalogue" / test->name();
    // A .bak left by an earlier run would break the tests that compare the folder's whole content.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    catalogue_ = folder_ / "DBXtal.xml";
    writeFile(catalogue_, kCatalogue);
  }

  // An addition that the catalogue above accepts under any valid new name; tests change single
  // members of the copy they get.
  CatalogueAddition addition(const std::string& name) const {
    CatalogueAddition a;
    a.catalogue = catalogue_.u8string();
    a.name = name;
    // The initializer runs resistance, inductance, motional and then shunt capacitance, which is
    // not the R1, C1, C0, L1 order of the file. The inductance has digits to lose: 0.265110000049
    // must come out as 0.26511, while the nominal 10003950.5 must keep its nine digits, so nine or
    // ten significant digits fit both.
    a.crystal = {42.46, 0.265110000049, 9.551e-16, 8.36e-12};
    a.nominalHz = 10003950.5;
    a.loadCapacitanceF = 0;
    a.source = "xtalfit: fitted to a.s2p";
    return a;
  }

  // Lists folders as well as files, by bare name. Comparing the whole set, and not asking for
  // single names, is what catches a temporary file left behind.
  std::set<std::string> filesInFolder() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.insert(entry.path().filename().u8string());
    }
    return names;
  }

  fs::path folder_;
  fs::path catalogue_;
};

// What addition("fitted") must turn into in kCatalogue: LF line ends like the file's, values in
// the declared order, and no element for the nominal frequency because no field is declared for
// it.
const char* const kNewEntry =
    "  <entry name=\"fitted\"\n"
    "         source=\"xtalfit: fitted to a.s2p\">\n"
    "    <R1>42.46</R1> <C1>9.551e-16</C1> <C0>8.36e-12</C0> <L1>0.26511</L1>\n"
    "  </entry>\n";

TEST_F(CatalogueUpdateTest, AddsTheEntryBeforeTheEndAndKeepsTheOldFile) {
  CatalogueUpdate update = CatalogueUpdate::prepare(addition("fitted"));
  // prepare() must leave the catalogue alone; only commit() may change it, so a caller can drop an
  // update without harm.
  EXPECT_EQ(readFile(catalogue_), kCatalogue) << "changed before commit";
  update.commit();
  std::string expected = kCatalogue;
  // The end tag begins its own line and its text occurs once in kCatalogue, so inserting at the
  // first match gives exactly the expected file.
  expected.insert(expected.find("</catalogue>"), kNewEntry);
  EXPECT_EQ(readFile(catalogue_), expected);
  EXPECT_EQ(readFile(folder_ / "DBXtal.xml.bak"), kCatalogue);
  EXPECT_EQ(filesInFolder(), (std::set<std::string>{"DBXtal.xml", "DBXtal.xml.bak"}));
  // The undeclared nominal frequency is not worth a note; a note is expected for a declared field
  // that gets no value, as the field order test shows.
  EXPECT_TRUE(update.notes().empty());
}

#ifndef _WIN32
// POSIX permissions; Windows keeps a file's access rules in its folder's.
TEST_F(CatalogueUpdateTest, KeepsTheCataloguesPermissions) {
  // Mode 0640 differs from the 0644 that new files commonly get, so a replacement that took
  // default permissions would be noticed.
  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(catalogue_, mode);
  CatalogueUpdate::prepare(addition("fitted")).commit();
  EXPECT_EQ(fs::status(catalogue_).permissions(), mode);
}
#endif

TEST_F(CatalogueUpdateTest, WritesTheDeclaredFieldsInTheirOrder) {
  // The four the plug-in reads by position, then the nominal frequency and
  // load capacitance in another order around one field xtalfit knows nothing
  // of; CR LF line ends.
  std::string text =
      "<catalogue>\r\n"
      "  <field name=\"R1\"/><field name=\"C1\"/><field name=\"C0\"/><field name=\"L1\"/>\r\n"
      "  <field name=\"CL\"/><field name=\"Tc\"/><field name=\"Fnom\"/>\r\n"
      "</catalogue>\r\n";
  writeFile(catalogue_, text);
  CatalogueAddition a = addition("fitted");
  // A load capacitance above 0 gives the declared CL field a value: 18e-12 is expected in the
  // entry as 1.8e-11.
  a.loadCapacitanceF = 18e-12;
  CatalogueUpdate update = CatalogueUpdate::prepare(a);
  update.commit();
  // The expected entry skips Tc but keeps CL before Fnom, as declared, and its lines end in CR LF
  // because the file's do.
  text.insert(text.find("</catalogue>"),
              "  <entry name=\"fitted\"\r\n"
              "         source=\"xtalfit: fitted to a.s2p\">\r\n"
              "    <R1>42.46</R1> <C1>9.551e-16</C1> <C0>8.36e-12</C0> <L1>0.26511</L1> "
              "<CL>1.8e-11</CL> <Fnom>10003950.5</Fnom>\r\n"
              "  </entry>\r\n");
  EXPECT_EQ(readFile(catalogue_), text);
  // Exactly one note, and it must name Tc, the one declared field that the entry leaves out. The
  // size is asserted first because the next line indexes the list.
  ASSERT_EQ(update.notes().size(), 1u);
  EXPECT_NE(update.notes()[0].find("Tc"), std::string::npos) << update.notes()[0];
}

// The plug-in reads numeric fields 0 to 3 by position as R1, C1, C0, L1: a
// catalogue declaring them otherwise would expand the entry wrongly.
TEST_F(CatalogueUpdateTest, RefusesFieldsThePluginWouldReadWrongly) {
  // The reason is a part of the message. It quotes the first four declared fields, so with Fnom
  // third the text reads R1, C1, Fnom, C0 and stops before L1. With L1 absent the message names
  // the missing field instead of the order.
  const struct {
    const char* name;
    std::vector<const char*> fields;
    const char* reason;  // empty: taken
  } rows[] = {
      {"the plug-in's order", {"R1", "C1", "C0", "L1"}, ""},
      {"with optional fields after", {"R1", "C1", "C0", "L1", "CL", "Fnom"}, ""},
      {"reversed",
       {"L1", "C0", "C1", "R1"},
       "its numeric fields 0 to 3 are declared L1, C0, C1, R1, but the plug-in reads them by "
       "position as R1, C1, C0, L1"},
      {"two swapped", {"R1", "C0", "C1", "L1"}, "declared R1, C0, C1, L1"},
      {"an optional field among them",
       {"R1", "C1", "Fnom", "C0", "L1"},
       "declared R1, C1, Fnom, C0"},
      {"one missing", {"R1", "C1", "C0", "Fnom"}, "declares no L1 field"},
      {"fewer than four", {"R1", "C1", "C0"}, "declares no L1 field"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string text = "<catalogue>\n";
    for (const char* field : row.fields) text += std::string("  <field name=\"") + field + "\"/>\n";
    text += "</catalogue>\n";
    writeFile(catalogue_, text);
    // A row that was taken leaves a backup, and the next refused row expects the catalogue to be
    // alone in the folder.
    fs::remove(folder_ / "DBXtal.xml.bak");
    try {
      CatalogueUpdate::prepare(addition("fitted")).commit();
      // Reached only when nothing was thrown, so a row with a reason fails here, and the catch
      // block below does the reverse for a row without one.
      EXPECT_STREQ(row.reason, "") << "taken";
      // The catalogue began with no entries, so the library must find the new one and nothing
      // else.
      EXPECT_EQ(xtal::loadCatalogueFile(catalogue_).size(), 1u);
    } catch (const CatalogueUpdateError& error) {
      EXPECT_STRNE(row.reason, "") << error.what();
      EXPECT_NE(std::string(error.what()).find(row.reason), std::string::npos) << error.what();
      EXPECT_EQ(readFile(catalogue_), text) << "the catalogue changed";
      EXPECT_EQ(filesInFolder(), std::set<std::string>{"DBXtal.xml"});
    }
  }
}

TEST_F(CatalogueUpdateTest, RefusesAnExistingNameUnlessReplacing) {
  try {
    CatalogueUpdate::prepare(addition("8 MHz HC-49"));
    FAIL() << "an existing name was taken";
  } catch (const CatalogueUpdateError& error) {
    EXPECT_NE(std::string(error.what()).find("is there already (--replace replaces it)"),
              std::string::npos)
        << error.what();
  }
  // A refused name must not cost a backup either: the folder still holds one file.
  EXPECT_EQ(filesInFolder(), std::set<std::string>{"DBXtal.xml"});

  // The names are given decoded: "A & B" has to match the escaped form in the file, and its
  // element must be followed past the end tag in its processing instruction. "empty" replaces an
  // element that has no end tag.
  for (const char* name : {"8 MHz HC-49", "A & B", "empty"}) {
    SCOPED_TRACE(name);
    // Puts the original back, since the pass before has replaced another entry.
    writeFile(catalogue_, kCatalogue);
    CatalogueAddition a = addition(name);
    a.replace = true;
    CatalogueUpdate::prepare(a).commit();
    const xtal::Catalogue loaded = xtal::loadCatalogueFile(catalogue_);
    // Still three: the new element took the old one's place and was not added beside it.
    ASSERT_EQ(loaded.size(), 3u);
    // Counting by source, which no original entry shares, shows that one entry was replaced and no
    // second one touched.
    std::size_t replaced = 0;
    for (std::size_t i = 0; i < loaded.size(); ++i) {
      if (loaded.entry(i).source == u"xtalfit: fitted to a.s2p") ++replaced;
    }
    EXPECT_EQ(replaced, 1u);
    // The others byte for byte: the file differs from the old one only in
    // the replaced element.
    const std::string now = readFile(catalogue_);
    // The first 100 bytes reach past the entry tag inside the leading comment, so a replacement
    // that took that tag for an entry would show here. The last 13 are the end tag and its line
    // feed.
    EXPECT_EQ(now.substr(0, 100), std::string(kCatalogue).substr(0, 100));
    EXPECT_EQ(now.substr(now.size() - 13), "</catalogue>\n");
  }
}

TEST_F(CatalogueUpdateTest, NamesTheHostCannotList) {
  const struct {
    const char* why;
    std::string name;
    const char* reason;
  } rows[] = {
      {"empty", "", "the name is empty"},
      {"listing separator", "a;b", "holds a ';'"},
      {"control character", "a\tb", "control character"},
      {"not UTF-8", "caf\xE9", "not UTF-8"},
      {"too long for the host", std::string(256, 'x'), "256 characters, the host takes 255"},
      {"blank at an end", "x ", "begins or ends with a blank"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    try {
      // No commit() is needed: prepare() itself must refuse the name.
      CatalogueUpdate::prepare(addition(row.name));
      ADD_FAILURE() << "taken";
    } catch (const CatalogueUpdateError& error) {
      EXPECT_NE(std::string(error.what()).find(row.reason), std::string::npos) << error.what();
    }
  }
  // 255 characters and XML's own characters are fine.
  CatalogueUpdate::prepare(addition(std::string(255, 'y')));
  // The name holds each character that XML escapes, and the library must give it back unescaped.
  // The 255-character name above was never committed, so it is not in this file.
  CatalogueUpdate::prepare(addition("<\"A\" & 'B'>")).commit();
  const xtal::Catalogue loaded = xtal::loadCatalogueFile(catalogue_);
  // A new entry goes before the end tag, which makes it the last one loaded.
  EXPECT_EQ(loaded.entry(loaded.size() - 1).name, u"<\"A\" & 'B'>");
}

// The hook is told of each step and can throw in its place. Whatever it throws must reach the
// caller as a CatalogueUpdateError that names the step, so "made to fail" arrives after "cannot",
// the step's name and a colon.
TEST_F(CatalogueUpdateTest, FailureAtEachStepLeavesTheCatalogueUnchanged) {
  for (UpdateStep failing : {UpdateStep::Read, UpdateStep::Load, UpdateStep::CheckName,
                             UpdateStep::Build, UpdateStep::WriteTemporary, UpdateStep::LoadBack,
                             UpdateStep::WriteBackup, UpdateStep::Replace}) {
    SCOPED_TRACE(updateStepName(failing));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    writeFile(catalogue_, kCatalogue);
    std::vector<UpdateStep> seen;
    const auto hook = [&](UpdateStep step) {
      // Recorded before the throw, so the failing step is itself in the list.
      seen.push_back(step);
      if (step == failing) throw std::runtime_error("made to fail");
    };
    try {
      CatalogueUpdate update = CatalogueUpdate::prepare(addition("fitted"), hook);
      update.commit();
      ADD_FAILURE() << "no failure";
    } catch (const CatalogueUpdateError& error) {
      EXPECT_NE(std::string(error.what())
                    .find(std::string("cannot ") + updateStepName(failing) + ": made to fail"),
                std::string::npos)
          << error.what();
    }
    // The failing step is the last one announced: nothing later in the sequence may start after a
    // failure.
    EXPECT_EQ(seen.back(), failing);
    EXPECT_EQ(readFile(catalogue_), kCatalogue);
    // No temporary file is left; the backup, once written, is the old file.
    std::set<std::string> expected = {"DBXtal.xml"};
    // Only a failure at the last step comes after the backup was written; one at WriteBackup must
    // leave no .bak.
    if (failing == UpdateStep::Replace) expected.insert("DBXtal.xml.bak");
    EXPECT_EQ(filesInFolder(), expected);
    if (failing == UpdateStep::Replace) {
      EXPECT_EQ(readFile(folder_ / "DBXtal.xml.bak"), kCatalogue);
    }
  }
}

// The test catalogue with blank lines before its end, 100 bytes short of the
// largest file the catalogue library reads.
std::string nearTheLimit() {
  // The result is the limit less 100 bytes, so the catalogue itself can still be read. The entry
  // for "fitted" takes 151 bytes, which puts the new file 51 bytes over. A much shorter entry
  // would fit and the row that uses this would no longer fail.
  std::string bytes = kCatalogue;
  bytes.insert(bytes.find("</catalogue>"),
               std::string(xtal::kLargestCatalogueFile - 100 - bytes.size(), '\n'));
  return bytes;
}

TEST_F(CatalogueUpdateTest, RealFailuresNameTheCatalogueAndChangeNothing) {
  const struct {
    const char* why;
    std::string bytes;  // the catalogue's; empty: none
    bool backupFolder;  // DBXtal.xml.bak is a folder, which no file can replace
    const char* reason;
  } rows[] = {
      {"no catalogue", "", false, "cannot read"},
      {"not well-formed", "<catalogue>\n  <field name=\"R1\">\n</catalogue>\n", false, "line 3"},
      {"UTF-16", std::string("\xFF\xFE<\0c\0", 6), false, "UTF-16"},
      {"no L1 field",
       "<catalogue><field name=\"R1\"/><field name=\"C1\"/><field name=\"C0\"/></catalogue>", false,
       "declares no L1 field"},
      {"the catalogue in a namespace",
       "<y:catalogue xmlns:y=\"urn:y\"><y:field name=\"R1\"/><y:field name=\"C1\"/>"
       "<y:field name=\"C0\"/><y:field name=\"L1\"/></y:catalogue>",
       false, "a catalogue uses no namespaces"},
      {"the backup cannot be written", kCatalogue, true, "DBXtal.xml.bak"},
      // The new file is refused as it is loaded back: the message names the
      // catalogue, never the temporary file.
      {"the entry takes it past the library's limit", nearTheLimit(), false, "larger than 16 MiB"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    if (!row.bytes.empty()) writeFile(catalogue_, row.bytes);
    // The folder inside keeps the .bak folder from being empty, so it cannot simply be removed as
    // an empty one could.
    if (row.backupFolder) fs::create_directories(folder_ / "DBXtal.xml.bak" / "inside");
    // Taken after the row is set up, so the .bak folder counts as expected content and anything
    // new does not.
    const std::set<std::string> before = filesInFolder();
    try {
      CatalogueUpdate update = CatalogueUpdate::prepare(addition("fitted"));
      update.commit();
      ADD_FAILURE() << "no failure";
    } catch (const CatalogueUpdateError& error) {
      const std::string message = error.what();
      // The message must open in one of two ways and name the catalogue, whichever layer found the
      // fault.
      EXPECT_EQ(message.rfind("catalogue ", 0) == 0 || message.rfind("cannot ", 0) == 0, true)
          << message;
      EXPECT_NE(message.find(row.reason), std::string::npos) << message;
      EXPECT_NE(message.find("DBXtal.xml"), std::string::npos) << message;
      // This is the mark of a temporary file's name, which would mean nothing to the user once
      // that file is gone.
      EXPECT_EQ(message.find(".partial-"), std::string::npos) << message;
    }
    EXPECT_EQ(filesInFolder(), before);
    if (!row.bytes.empty()) {
      EXPECT_EQ(readFile(catalogue_), row.bytes);
    }
  }
}

TEST_F(CatalogueUpdateTest, TakesTheCatalogueFolder) {
  CatalogueAddition a = addition("fitted");
  a.catalogue = folder_.u8string();
  CatalogueUpdate update = CatalogueUpdate::prepare(a);
  // Given a folder, the update finds DBXtal.xml in it and reports that file's path, not the
  // folder's.
  EXPECT_EQ(fs::path(update.path()), catalogue_);
  update.commit();
  EXPECT_EQ(xtal::loadCatalogueFile(catalogue_).size(), 4u);
}

TEST(CatalogueDocument, FindsTheEntriesOutsideCommentsAndSections) {
  const std::string xml =
      "<?xml version=\"1.0\"?><?pi <entry name=\"pi\"/> ?>\r\n<catalogue>\r\n"
      "<!-- <entry name=\"comment\"/> -->\r\n"
      "  <entry source='a > b' name='&#65;&#x42;&lt;&quot;'><![CDATA[</entry>]]><?pi </entry>?>"
      "<!-- </entry> --></entry>\r\n"
      "<entry name=\"tail\"/><entryX/>\r\n"
      "<entry name=\"holds entryX\"><entryX>1</entryX></entry>\r\n"
      "  </catalogue>\r\n";
  // Three entries are expected: the tags in the comment, the CDATA section and the processing
  // instructions do not count, and entryX only begins like an entry. The '>' inside the quoted
  // source must not end the tag.
  const std::optional<CatalogueDocument> text = scanCatalogueDocument(xml);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->lineEnd, "\r\n");
  ASSERT_EQ(text->entries.size(), 3u);
  // The references decode to A (65), B (hex 42), '<' and '"'.
  EXPECT_EQ(text->entries[0].name, "AB<\"");
  // The first entry has its line: indentation and line end go with it.
  const std::string first =
      xml.substr(text->entries[0].begin, text->entries[0].end - text->entries[0].begin);
  EXPECT_EQ(first.substr(0, 8), "  <entry");
  EXPECT_EQ(first.substr(first.size() - 10), "</entry>\r\n");
  EXPECT_EQ(text->entries[1].name, "tail");
  // This entry shares its line with entryX, so its range stops at the tag; taking the line end too
  // would pull in the neighbour.
  EXPECT_EQ(xml.substr(text->entries[1].begin, text->entries[1].end - text->entries[1].begin),
            "<entry name=\"tail\"/>");
  EXPECT_EQ(xml.substr(text->entries[2].begin, text->entries[2].end - text->entries[2].begin),
            "<entry name=\"holds entryX\"><entryX>1</entryX></entry>\r\n");
  // The offset points at the end tag's indentation, two blanks before 12 characters, so an entry
  // inserted there starts on a line of its own.
  EXPECT_EQ(xml.substr(text->closingTag, 14), "  </catalogue>");

  // A scan gives nothing where a construct never ends. The self-closed catalogue is well-formed
  // but has no end tag to insert before, and in the last text the unclosed processing instruction
  // swallows both end tags.
  for (const char* broken :
       {"<catalogue><!-- no end", "<catalogue><entry name='x'>", "<catalogue><entry name='x",
        "<catalogue/>", "<catalogue><entry name='x'><?pi </entry></catalogue>"}) {
    SCOPED_TRACE(broken);
    EXPECT_FALSE(scanCatalogueDocument(broken).has_value());
  }
}

}  // namespace
}  // namespace xtalfit
