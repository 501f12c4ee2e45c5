// The catalogue format as load_catalogue.h reads it, on both targets: the
// same rules whichever XML reader is underneath (XmlLite under Wine, libxml2
// natively). Hostile files are loaded under a time limit.
#include "catalogue/load_catalogue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/tests/hostile_catalogues.h"

namespace {

using xtal::Catalogue;
using xtal::CatalogueError;

std::string narrow(const std::u16string& text) { return xtal::utf8FromUtf16(text); }

// One thread that runs the loads, for the whole program: under Wine, a
// thread started and left for each load now and then never finished (a load
// of a few bytes not done after 60 s, in parallel test runs); one thread kept
// for all of them never failed so.
class LoadThread {
 public:
  LoadThread() {
    std::thread([this] { serve(); }).detach();
  }

  // Whether call finished within the limit.
  bool run(const std::function<void()>& call, std::chrono::seconds limit) {
    std::unique_lock<std::mutex> hold(lock_);
    call_ = &call;
    done_ = false;
    wake_.notify_all();
    return finished_.wait_for(hold, limit, [&] { return done_; });
  }

 private:
  void serve() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      wake_.wait(hold, [&] { return call_ != nullptr; });
      const std::function<void()>* call = call_;
      hold.unlock();
      (*call)();
      hold.lock();
      call_ = nullptr;
      done_ = true;
      finished_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_, finished_;
  const std::function<void()>* call_ = nullptr;
  bool done_ = false;
};

// Runs call on the load thread and ends the program with a failure when it
// has not finished after 60 s (a loaded machine included): a loader that does
// not come back is a hang.
void finishInTime(const std::function<void()>& call, const char* what) {
  static LoadThread* const loads = new LoadThread;  // serves until the program ends
  if (!loads->run(call, std::chrono::seconds(60))) {
    std::fprintf(stderr, "loading \"%s\" has not finished after 60 s\n", what);
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
  }
}

// The load of `bytes`: the catalogue, or the error's message.
struct Outcome {
  std::optional<Catalogue> catalogue;
  std::u16string error;
};

Outcome load(const std::string& bytes, const char* what = "a catalogue") {
  Outcome outcome;
  finishInTime(
      [&] {
        try {
          outcome.catalogue = xtal::loadCatalogue(bytes);
        } catch (const CatalogueError& error) {
          outcome.error = error.message();
        }
      },
      what);
  return outcome;
}

void expectParts(const std::u16string& error, const std::vector<std::u16string>& parts) {
  EXPECT_FALSE(error.empty()) << "loaded";
  for (const std::u16string& part : parts)
    EXPECT_NE(error.find(part), std::u16string::npos)
        << "got \"" << narrow(error) << "\", expected it to hold \"" << narrow(part) << "\"";
}

// A small valid catalogue in the sample's format.
std::string catalogueOf(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalogue>\n"
         "  <field name=\"R1\" unit=\"ohm\"/><field name=\"C1\" unit=\"F\"/>\n"
         "  <field name=\"C0\" unit=\"F\"/><field name=\"L1\" unit=\"H\"/>\n" +
         entries + "</catalogue>\n";
}

std::vector<double> valuesOf(const Catalogue& catalogue, std::size_t entry) {
  std::vector<double> values(catalogue.fields().size(), 0.0);
  for (const xtal::CatalogueValue& value : catalogue.entry(entry).values)
    values[value.field] = value.value;
  return values;
}

// The sample declares the four fields the plug-in reads first, in order, and
// gives them in every entry (it may declare more after them).
TEST(Catalogue, SampleLoadsWithItsFieldsInOrder) {
  const Catalogue sample = xtal::loadCatalogueFile("testdata/sample/DBXtal.xml");
  const char16_t* names[] = {u"R1", u"C1", u"C0", u"L1"};
  const char16_t* units[] = {u"ohm", u"F", u"F", u"H"};
  ASSERT_GE(sample.fields().size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sample.fields()[i].name, names[i]);
    EXPECT_EQ(sample.fields()[i].unit, units[i]);
    EXPECT_EQ(sample.fieldNumber(names[i]), i);
  }
  EXPECT_EQ(sample.fieldNumber(u"R2"), std::nullopt);
  ASSERT_EQ(sample.size(), 10u);
  const xtal::CatalogueEntry hc49 = sample.entry(4);
  EXPECT_EQ(hc49.name, u"8 MHz HC-49");
  EXPECT_NE(hc49.source.find(u"AN2867"), std::u16string_view::npos);
  const double expected[] = {8, 2.7e-14, 5.57e-12, 0.0147};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(hc49.values.of(i), expected[i]) << "field " << i;
  for (std::size_t i = 0; i < sample.size(); ++i) {
    for (std::size_t field = 0; field < 4; ++field)
      EXPECT_TRUE(sample.entry(i).values.of(field))
          << narrow(std::u16string(sample.entry(i).name)) << ", field " << field;
  }
}

TEST(Catalogue, HostileCataloguesAreAnsweredInTime) {
  for (const xtaltest::HostileCatalogue& row : xtaltest::hostileCatalogues()) {
    SCOPED_TRACE(row.what);
    const Outcome outcome = load(row.bytes, row.what);
    if (row.firstName) {
      ASSERT_TRUE(outcome.catalogue) << narrow(outcome.error);
      ASSERT_EQ(outcome.catalogue->size(), 1u);
      EXPECT_EQ(outcome.catalogue->entry(0).name, *row.firstName);
    } else {
      expectParts(outcome.error, row.reason);
    }
  }
}

TEST(Catalogue, CommentsInstructionsAndSectionsAcrossTheReadersBuffers) {
  for (const xtaltest::BoundaryCatalogue& row : xtaltest::boundaryCatalogues()) {
    SCOPED_TRACE(row.what);
    const Outcome outcome = load(row.bytes, row.what.c_str());
    if (!outcome.catalogue) {
      ADD_FAILURE() << narrow(outcome.error);
      continue;
    }
    const Catalogue& catalogue = *outcome.catalogue;
    EXPECT_EQ(catalogue.size(), row.entries);
    if (catalogue.size() == 0) continue;
    const xtal::CatalogueEntry last = catalogue.entry(catalogue.size() - 1);
    EXPECT_EQ(narrow(std::u16string(last.name)), "e" + std::to_string(row.entries - 1));
    EXPECT_EQ(last.values.of(0), row.lastValue);
  }
}

struct Malformed {
  const char* what;
  std::string bytes;
  std::vector<std::u16string> reason;  // parts of the error
};

TEST(Catalogue, MalformedCataloguesAreRefusedWhereTheFaultIs) {
  const std::string entryStart = "<entry name=\"X\">";
  const std::string longName(5000, 'n');
  const Malformed files[] = {
      {"empty file", std::string(), {u"empty"}},
      {"not XML", "R1;C1;C0;L1\n8;27f;5.57p;14.7m\n", {u"line 1"}},
      {"cut short", catalogueOf("").substr(0, 120), {u"line 4"}},
      {"mismatched tags", "<catalogue>\n</catalog>\n", {u"line 2", u"end tag does not match"}},
      {"two roots", "<catalogue/>\n<catalogue/>\n", {u"line 2"}},
      {"wrong root", "<crystals/>", {u"line 1, column 2", u"<crystals>", u"<catalogue>"}},
      {"no root", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n", {u"no <catalogue> element"}},
      {"document type",
       "<!DOCTYPE catalogue [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>\n"
       "<catalogue><entry name=\"&b;\"/></catalogue>",
       {u"line 1", u"document type declaration"}},
      {"undeclared entity", "<catalogue><entry name=\"&b;\"/></catalogue>", {u"undeclared entity"}},
      {"attribute given twice", "<catalogue a=\"1\" a=\"2\"/>", {u"attribute is given twice"}},
      {"entry without a name", catalogueOf("<entry><R1>1</R1></entry>\n"), {u"line 5", u"name"}},
      {"entry with an empty name", catalogueOf("<entry name=\"\"/>\n"), {u"without a name"}},
      {"undeclared field",
       catalogueOf(entryStart + "<R2>1</R2></entry>\n"),
       {u"line 5", u"<R2>", u"not a field"}},
      {"value not a number",
       catalogueOf(entryStart + "\n<C1>abc</C1></entry>\n"),
       {u"line 6, column 2", u"\"X\"", u"C1", u"\"abc\" is not a number"}},
      {"scale factor in a value",
       catalogueOf(entryStart + "<C1>27f</C1></entry>\n"),
       {u"\"27f\" is not a number"}},
      {"decimal comma", catalogueOf(entryStart + "<R1>8,5</R1></entry>\n"), {u"\"8,5\""}},
      {"infinite value", catalogueOf(entryStart + "<R1>inf</R1></entry>\n"), {u"\"inf\""}},
      {"value beyond a double",
       catalogueOf(entryStart + "<L1>1e400</L1></entry>\n"),
       {u"\"1e400\""}},
      {"empty value", catalogueOf(entryStart + "<R1/></entry>\n"), {u"R1 has no value"}},
      {"blank value", catalogueOf(entryStart + "<R1> </R1></entry>\n"), {u"R1 has no value"}},
      {"value given twice",
       catalogueOf(entryStart + "<R1>1</R1><R1>2</R1></entry>\n"),
       {u"R1 is given twice"}},
      {"element inside a value",
       catalogueOf(entryStart + "<R1><b>1</b></R1></entry>\n"),
       {u"R1 holds an element"}},
      {"text inside an entry", catalogueOf(entryStart + "8</entry>\n"), {u"text inside <entry>"}},
      {"field declared twice",
       "<catalogue><field name=\"R1\"/><field name=\"R1\"/></catalogue>",
       {u"\"R1\" is declared twice"}},
      {"field after an entry",
       "<catalogue><field name=\"R1\"/><entry name=\"X\"/><field name=\"C1\"/></catalogue>",
       {u"<field> after the first <entry>"}},
      {"field without a name",
       "<catalogue><field unit=\"F\"/></catalogue>",
       {u"<field> without a name"}},
      {"field with content",
       "<catalogue><field name=\"R1\">ohm</field></catalogue>",
       {u"<field> holds no content"}},
      {"unknown element",
       catalogueOf("<crystal name=\"X\"/>\n"),
       {u"line 5, column 2", u"<crystal>"}},
      {"text inside the catalogue", catalogueOf("8 MHz\n"), {u"text inside <catalogue>"}},
      {"a fault after CR LF line ends",
       "<catalogue>\r\n<field name=\"R1\"/>\r\n<entry "
       "name=\"e\">\r\n<R1>x</R1></entry></catalogue>",
       {u"line 4, column 2", u"\"x\" is not a number"}},
      {"a fault after CR line ends",
       "<catalogue>\r<field name=\"R1\"/>\r<entry name=\"e\">\r<R1>x</R1></entry></catalogue>",
       {u"line 4, column 2"}},
      // XmlLite counts a character above U+FFFF as two columns, libxml2 as one.
      {"a fault after a reference above U+FFFF on its line",
       "<catalogue><field name=\"R1\"/>\n<entry name=\"&#x1F600;\"><R1>x</R1></entry></catalogue>",
#ifdef _WIN32
       {u"line 2, column 27"}},
#else
       {u"line 2, column 26"}},
#endif
      {"an encoding name echoed in part",
       "<?xml version=\"1.0\" encoding=\"" + std::string(400, 'x') + "\"?><catalogue/>",
       {u"line 1, column 31", u"is not supported"}},
      {"a name echoed in part",
       catalogueOf("<entry name=\"" + longName + "\">8</entry>\n"),
       {u"\"nnnnnnnnnn", u"... (5000 characters)\""}},
  };
  for (const Malformed& file : files) {
    SCOPED_TRACE(file.what);
    const Outcome outcome = load(file.bytes, file.what);
    expectParts(outcome.error, file.reason);
    EXPECT_LT(outcome.error.size(), 300u) << narrow(outcome.error);
  }
}

// `content` on line 2 of a catalogue.
std::string onLine2(const std::string& content) {
  return "<catalogue>\n" + content + "\n</catalogue>\n";
}

// The library reads the markup around the elements itself, before the XML
// reader: what XML does not allow there is refused where it stands, and a
// fault after what it took out is still named where it is in the file.
TEST(Catalogue, MarkupIsReadAsXmlHasIt) {
  // Each reader names an end tag that does not match where it noticed it.
#ifdef _WIN32
  const std::u16string endTagNoticed = u"line 1, column 67:";
#else
  const std::u16string endTagNoticed = u"line 1, column 70:";
#endif
  const Malformed files[] = {
      {"a comment holding --", onLine2("<!-- a -- b -->"), {u"line 2, column 8:", u"\"--\""}},
      {"a comment ending in --->", onLine2("<!-- a --->"), {u"line 2, column 8:", u"\"--\""}},
      {"a comment that does not end", onLine2("<!-- a"), {u"line 2, column 1:", u"comment"}},
      {"an instruction without a name", onLine2("<? x?>"), {u"line 2, column 3:", u"no name"}},
      {"an instruction named from a digit", onLine2("<?1a?>"), {u"line 2, column 3:", u"no name"}},
      {"an instruction named with a colon",
       onLine2("<?a:b?>"),
       {u"line 2, column 3:", u"no namespaces: \"a:b\""}},
      {"an instruction's name run into its text",
       onLine2("<?a\"b\"?>"),
       {u"line 2, column 4:", u"not followed by a space"}},
      {"an XML declaration after a comment",
       "<!-- c --><?xml version=\"1.0\"?><catalogue/>",
       {u"line 1, column 11:", u"only at the start"}},
      {"an XML declaration in capitals",
       "<?XML version=\"1.0\"?><catalogue/>",
       {u"line 1, column 1:", u"small letters"}},
      {"an XML declaration without a version",
       "<?xml encoding=\"UTF-8\"?><catalogue/>",
       {u"line 1, column 7:", u"version"}},
      {"XML version 2.0",
       "<?xml version=\"2.0\"?><catalogue/>",
       {u"line 1, column 16:", u"XML version \"2.0\" is not supported"}},
      {"XML version 1.", "<?xml version=\"1.\"?><catalogue/>", {u"\"1.\" is not supported"}},
      {"standalone neither yes nor no",
       "<?xml version=\"1.0\" standalone=\"maybe\"?><catalogue/>",
       {u"line 1, column 33:", u"XML declaration is not well-formed"}},
      {"an attribute of its own in the XML declaration",
       "<?xml version=\"1.0\" note=\"x\"?><catalogue/>",
       {u"line 1, column 21:", u"XML declaration is not well-formed"}},
      {"the XML declaration cut short",
       "<?xml version=\"1.0\"",
       {u"line 1, column 1:", u"ends inside the XML declaration"}},
      {"a markup declaration", onLine2("<!ELEMENT x ANY>"), {u"line 2, column 1:", u"\"<!\""}},
      {"a CDATA section before the root",
       "<![CDATA[ ]]><catalogue/>",
       {u"line 1, column 1:", u"outside the root element"}},
      {"a CDATA section after the root",
       "<catalogue/>\n<![CDATA[x]]>",
       {u"line 2, column 1:", u"outside the root element"}},
      {"& beginning no reference",
       onLine2("<entry name=\"A & B\"/>"),
       {u"line 2, column 16:", u"&amp;"}},
      {"a character reference without ;",
       onLine2("<field name=\"R1\"/><entry name=\"e\"><R1>&#56</R1></entry>"),
       {u"line 2, column 39:", u"no reference"}},
      {"< in an attribute's value",
       onLine2("<entry name=\"a<b\"/>"),
       {u"line 2, column 15:", u"\"<\""}},
      {"a tag not closed", onLine2("<entry name=\"a\"x/>"), {u"line 2, column 16:", u"not closed"}},
      {"an attribute without =", onLine2("<entry name/>"), {u"line 2, column 12:", u"no \"=\""}},
      {"an attribute not quoted",
       onLine2("<entry name=a/>"),
       {u"line 2, column 13:", u"not quoted"}},
      {"the file ending inside a tag",
       "<catalogue>\n<entry name=\"a\"",
       {u"line 2, column 1:", u"ends inside a tag"}},
      {"< beginning no tag", onLine2("< entry/>"), {u"line 2, column 1:", u"begins no tag"}},
      {"an end tag without a name", "<catalogue></>", {u"line 1, column 12:", u"no name"}},
      // Faults after what the library took out or rewrote.
      {"a fault after the XML declaration on its line",
       "<?xml version=\"1.0\"?><x/>",
       {u"line 1, column 23:", u"<x>"}},
      {"a fault after a comment of two lines",
       "<catalogue>\n<!-- a\nb --><x/></catalogue>",
       {u"line 3, column 7:", u"<x>"}},
      {"a fault after a CDATA section holding markup",
       "<catalogue><field name=\"R1\"/><entry "
       "name=\"e\"><R1><![CDATA[<&>]]></R2></entry></catalogue>",
       {endTagNoticed, u"end tag does not match"}},
      {"a fault after CR LF line ends and an instruction",
       "<catalogue>\r\n<?pi a\r\nb?>\r\n<x/></catalogue>",
       {u"line 4, column 2:", u"<x>"}},
      {"a fault in UTF-16 after its declaration",
       xtaltest::utf16le(
           u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<catalogue><x/></catalogue>"),
       {u"line 2, column 13:", u"<x>"}},
  };
  for (const Malformed& file : files) {
    SCOPED_TRACE(file.what);
    expectParts(load(file.bytes, file.what).error, file.reason);
  }
}

// What the XML reader is given in place of the file's text.
TEST(Catalogue, ReaderIsGivenTheDocumentWithoutTheMarkupAroundIt) {
  const struct {
    const char* what;
    std::string file;
    std::string given;
  } rows[] = {
      {"nothing to rewrite", "<catalogue>\n<x a='1'>&amp;</x></catalogue>",
       "<catalogue>\n<x a='1'>&amp;</x></catalogue>"},
      {"the declaration and whitespace before the root",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n \n<catalogue/>", "<catalogue/>"},
      {"comments and instructions, joining the text around them",
       "<!-- a --><?pi b?><catalogue>1<!---->2<?pi?>3</catalogue><!-- c -->",
       "<catalogue>123</catalogue>"},
      {"a CDATA section as character data", "<catalogue><![CDATA[<x>&amp;]]]></catalogue>",
       "<catalogue>&lt;x&gt;&amp;amp;]</catalogue>"},
      {"]]> joined by taking a comment out", "<c>]]<!---->>]<!---->]>]<![CDATA[]]]>></c>",
       "<c>]]&gt;]]&gt;]]&gt;</c>"},
      {"references above U+FFFF, but not in a comment or section",
       "<c a='&#x1F600;'>&#128512;<!--&#x1F600;--><![CDATA[&#x1F600;]]></c>",
       "<c a='\xF0\x9F\x98\x80'>\xF0\x9F\x98\x80&amp;#x1F600;</c>"},
      {"line ends", "<c>\r\n\r<!-- \r -->\r\n</c>", "<c>\n\n\n</c>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    try {
      EXPECT_EQ(xtal::checkCatalogueText(row.file).utf8(), row.given);
    } catch (const CatalogueError& error) {
      ADD_FAILURE() << error.what();
    }
  }
}

// A checker's load: every value that is not a number is gathered with its
// place, its entry and its field, the entry keeps its other values, and the
// load goes on; a fault of the document still ends it, after what came before
// was gathered.
TEST(Catalogue, UnreadValuesAreGatheredAndTheLoadGoesOn) {
  const std::string bytes = catalogueOf(
      "<entry name=\"A\"><R1>8</R1><C1>20f</C1><C0>5e-12</C0><L1>0.01</L1></entry>\n"
      "<entry name=\"B\"><R1/><C1>2.7e-14</C1></entry>\n"
      "<entry name=\"C\"><R1>8,5</R1>\n<L1>x</L1></entry>\n");
  std::vector<xtal::UnreadValue> unread;
  std::optional<Catalogue> catalogue;
  finishInTime([&] { catalogue = xtal::loadCatalogue(bytes, &unread); }, "unread values");
  ASSERT_EQ(catalogue->size(), 3u);
  struct Expected {
    std::size_t entry, field;
    std::vector<std::u16string> parts;
  };
  const Expected expected[] = {
      {0, 1, {u"line 5, column 28", u"entry \"A\": C1 \"20f\" is not a number"}},
      {1, 0, {u"line 6, column 18", u"entry \"B\": R1 has no value"}},
      {2, 0, {u"line 7, column 18", u"entry \"C\": R1 \"8,5\" is not a number"}},
      {2, 3, {u"line 8, column 2", u"entry \"C\": L1 \"x\" is not a number"}},
  };
  ASSERT_EQ(unread.size(), std::size(expected));
  for (std::size_t i = 0; i < unread.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(unread[i].entry, expected[i].entry);
    EXPECT_EQ(unread[i].field, expected[i].field);
    expectParts(unread[i].error.message(), expected[i].parts);
  }
  EXPECT_EQ(valuesOf(*catalogue, 0), (std::vector<double>{8, 0, 5e-12, 0.01}));
  EXPECT_EQ(valuesOf(*catalogue, 1), (std::vector<double>{0, 2.7e-14, 0, 0}));
  EXPECT_EQ(catalogue->entry(2).values.size(), 0u);

  std::vector<xtal::UnreadValue> before;
  EXPECT_THROW(xtal::loadCatalogue(
                   catalogueOf("<entry name=\"A\"><R1>x</R1></entry>\n<crystal/>\n"), &before),
               CatalogueError);
  ASSERT_EQ(before.size(), 1u);
  expectParts(before[0].error.message(), {u"line 5, column 18", u"\"x\" is not a number"});
}

// The places of values gathered by a checker's load are found in one pass
// over the text, after comments taken out before each of them.
TEST(Catalogue, UnreadValuesArePlacedWhereTheFileHasThem) {
  std::string entries;
  for (int i = 0; i < 2000; ++i) entries += "<!-- c\n -->\n<entry name=\"e\"><R1>x</R1></entry>\n";
  std::vector<xtal::UnreadValue> unread;
  finishInTime([&] { xtal::loadCatalogue(catalogueOf(entries), &unread); }, "unread values");
  ASSERT_EQ(unread.size(), 2000u);
  for (const std::size_t i :
       {std::size_t{0}, std::size_t{1}, std::size_t{999}, std::size_t{1999}}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(unread[i].error.position().line, 7 + 3 * i);
    EXPECT_EQ(unread[i].error.position().column, 18u);
  }
}

TEST(Catalogue, ReadsWhatXmlAllows) {
  // Fields by name in any order, comments, CDATA, character references and
  // whitespace around values; unknown attributes are left alone.
  const Outcome mixed =
      load(catalogueOf("<!-- first -->\n<entry name=\"A &amp; B &#x3A9;\" note=\"x\">\n"
                       "  <L1>\n 4e-3 \n</L1><!-- c --><C0><![CDATA[3.5e-12]]></C0>\n"
                       "  <R1>+12</R1><C1>-.5</C1>\n</entry>\n<entry name=\"Empty\"/>\n"));
  ASSERT_TRUE(mixed.catalogue) << narrow(mixed.error);
  ASSERT_EQ(mixed.catalogue->size(), 2u);
  EXPECT_EQ(mixed.catalogue->entry(0).name, u"A & B \u03A9");
  EXPECT_EQ(valuesOf(*mixed.catalogue, 0), (std::vector<double>{12, -0.5, 3.5e-12, 4e-3}));
  EXPECT_EQ(mixed.catalogue->entry(0).source, u"");
  EXPECT_EQ(mixed.catalogue->entry(1).values.size(), 0u);

  // UTF-16 with a byte-order mark and a declaration that says so.
  const Outcome utf16 = load(
      xtaltest::utf16le(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>"
                        u"<catalogue><field name=\"R1\"/>"
                        u"<entry name=\"Quarz 8\u00A0MHz \u00B5\"><R1>8</R1></entry></catalogue>"));
  ASSERT_TRUE(utf16.catalogue) << narrow(utf16.error);
  EXPECT_EQ(utf16.catalogue->entry(0).name, u"Quarz 8\u00A0MHz \u00B5");
  EXPECT_EQ(valuesOf(*utf16.catalogue, 0), (std::vector<double>{8}));

  // Fields beyond the four: the two a fitted entry may add.
  const Outcome six = load(
      "<catalogue><field name=\"R1\"/><field name=\"C1\"/><field name=\"C0\"/><field name=\"L1\"/>"
      "<field name=\"Fnom\" unit=\"Hz\"/><field name=\"CL\" unit=\"F\"/>"
      "<entry name=\"fitted\"><CL>1.8e-11</CL><R1>7</R1><Fnom>1e7</Fnom></entry></catalogue>");
  ASSERT_TRUE(six.catalogue) << narrow(six.error);
  EXPECT_EQ(valuesOf(*six.catalogue, 0), (std::vector<double>{7, 0, 0, 0, 1e7, 1.8e-11}));
  EXPECT_EQ(six.catalogue->entry(0).values.of(5), 1.8e-11);
  EXPECT_EQ(six.catalogue->entry(0).values.of(1), std::nullopt);

  // Comments, instructions and sections among the values, and the
  // declaration's other forms.
  const Outcome around = load(
      "<?xml version='1.1' standalone='yes' ?>\n<?xml-stylesheet href=\"a\"?>\n"
      "<catalogue><field name=\"R1\"/><field name=\"C1\"/> <![CDATA[ \n ]]>\n"
      "<!-- &#0; <entry name=\"in a comment\"/> -->\n"
      "<entry name=\"e\"><R1>1<!-- -->2<?pi?>3</R1><C1><![CDATA[1]]>&#50;<![CDATA[e-1]]></C1>"
      "</entry></catalogue>");
  ASSERT_TRUE(around.catalogue) << narrow(around.error);
  ASSERT_EQ(around.catalogue->size(), 1u);
  EXPECT_EQ(valuesOf(*around.catalogue, 0), (std::vector<double>{123, 1.2}));

  const Outcome empty = load("<catalogue/>");
  ASSERT_TRUE(empty.catalogue) << narrow(empty.error);
  EXPECT_EQ(empty.catalogue->size(), 0u);
  EXPECT_EQ(empty.catalogue->fields().size(), 0u);
}

// A catalogue declaring `fields` fields F0, F1, ... and `entries` entries.
std::string declaring(std::size_t fields, const std::string& entries) {
  std::string xml = "<catalogue>\n";
  for (std::size_t i = 0; i < fields; ++i) xml += "<field name=\"F" + std::to_string(i) + "\"/>\n";
  return xml + entries + "</catalogue>\n";
}

TEST(Catalogue, KeepsToItsLimits) {
  // All 256 fields in one entry, given in reverse order.
  std::string all = "<entry name=\"all\">";
  for (std::size_t i = 256; i-- > 0;)
    all += "<F" + std::to_string(i) + ">" + std::to_string(i) + "</F" + std::to_string(i) + ">";
  const Outcome most = load(declaring(256, all + "</entry>\n"));
  ASSERT_TRUE(most.catalogue) << narrow(most.error);
  const std::vector<double> values = valuesOf(*most.catalogue, 0);
  for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ(values[i], static_cast<double>(i));

  // Memory grows with the values given, not with the fields declared.
  std::string emptyEntries;
  while (emptyEntries.size() < 4 * 1024 * 1024) emptyEntries += "<entry name=\"e\"/>\n";
  const std::string sparse = declaring(256, emptyEntries);
  const Outcome loaded = load(sparse);
  ASSERT_TRUE(loaded.catalogue) << narrow(loaded.error);
  EXPECT_LE(loaded.catalogue->memoryBytes(), 2 * sparse.size())
      << loaded.catalogue->size() << " entries of no value";

  expectParts(load(std::string(xtal::kLargestCatalogueFile + 1, ' ')).error,
              {u"larger than 16 MiB"});
}

TEST(Catalogue, FileErrorsNameTheFile) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("catalogue-test-" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(folder);
  const auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(folder / name, std::ios::binary) << bytes;
    return folder / name;
  };
  const struct {
    const char* what;
    std::filesystem::path path;
    std::vector<std::u16string> reason;
  } files[] = {
      {"missing", folder / "missing.xml", {u"cannot open"}},
      {"a folder", folder, {u"not a file"}},
      {"empty", write("empty.xml", ""), {u"the file is empty"}},
      {"malformed",
       write("bad.xml", "<catalogue>\n<x/></catalogue>"),
       {u"line 2, column 2", u"<x>"}},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.what);
    try {
      xtal::loadCatalogueFile(file.path);
      ADD_FAILURE() << "loaded";
    } catch (const CatalogueError& error) {
      EXPECT_EQ(error.file(), file.path.u16string());
      EXPECT_EQ(error.message().rfind(u"\"" + file.path.u16string() + u"\": ", 0), 0u)
          << narrow(error.message());
      expectParts(error.message(), file.reason);
      EXPECT_STREQ(error.what(), narrow(error.message()).c_str());
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
