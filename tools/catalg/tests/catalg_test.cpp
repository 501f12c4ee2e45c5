// catalg as the plug-in and a host use it: the library loaded by path, text
// and number buffers that end at an inaccessible page, catalogue files in
// folders made for each test. Windows only, as catalg itself.
#include <windows.h>

#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/tests/hostile_catalogues.h"
#include "crystal/crystal.h"
#include "test_host.h"

namespace {

using LoadDBFn = int32_t(const wchar_t*, int32_t*);
using ReadPCharDBFn = void(int32_t, int32_t, wchar_t*);
using ReadNumDBFn = void(int32_t, double*, int64_t);
using CloseDBFn = void();
using SetCatalogFolderFn = int32_t(const wchar_t*);
using LoadErrorDBFn = int32_t(wchar_t*, int32_t);
using ReadTextDBFn = int32_t(int32_t, int32_t, wchar_t*, int32_t);
using NumCountDBFn = int32_t(int32_t);
using FieldNameDBFn = int32_t(int32_t, wchar_t*, int32_t);

constexpr double kUnwritten = -7.25;
constexpr std::size_t kLargestFile =
    16 * 1024 * 1024;  // the format's limit  // what a number buffer holds before a read

std::string narrow(const std::wstring& text) {
  std::string result;
  for (wchar_t unit : text) result.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  return result;
}

std::wstring programFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring file(path, length);
  return file.substr(0, file.find_last_of(L"\\/"));
}

// A folder of its own under the temporary folder, removed with what was
// written into it.
class ScratchFolder {
 public:
  ScratchFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    static int serial = 0;
    path_ = std::wstring(temp) + L"catalg-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++serial);
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~ScratchFolder() {
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
      if (!DeleteFileW(it->c_str())) RemoveDirectoryW(it->c_str());
    }
    RemoveDirectoryW(path_.c_str());
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::wstring& path() const { return path_; }
  std::wstring at(const std::wstring& relative) const { return path_ + L"\\" + relative; }

  std::wstring folder(const std::wstring& relative) {
    CreateDirectoryW(at(relative).c_str(), nullptr);
    created_.push_back(at(relative));
    return at(relative);
  }

  // The file's creation and last-write times set to `ticks` (FILETIME units).
  void setTimes(const std::wstring& relative, std::uint64_t ticks) {
    HANDLE file = CreateFileW(at(relative).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << narrow(at(relative));
    const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    EXPECT_TRUE(SetFileTime(file, &time, nullptr, &time));
    CloseHandle(file);
  }

  void write(const std::wstring& relative, const std::string& bytes) {
    HANDLE file = CreateFileW(at(relative).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << narrow(at(relative));
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    remember(at(relative));
  }

  // A name whose file the test made some other way, to remove with the rest.
  void remember(const std::wstring& path) {
    if (std::find(created_.begin(), created_.end(), path) == created_.end())
      created_.push_back(path);
  }

 private:
  std::wstring path_;
  std::vector<std::wstring> created_;
};

// A small valid catalogue in the sample's format.
std::string catalogueOf(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalogue>\n"
         "  <field name=\"R1\" unit=\"ohm\"/><field name=\"C1\" unit=\"F\"/>\n"
         "  <field name=\"C0\" unit=\"F\"/><field name=\"L1\" unit=\"H\"/>\n" +
         entries + "</catalogue>\n";
}

const std::string kOneEntry =
    catalogueOf("<entry name=\"Scratch\"><R1>1</R1><C1>2</C1><C0>3</C0><L1>4</L1></entry>\n");

class CatalgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library_.loaded()) << "catalg did not load";
    loadDB = library_.function<LoadDBFn>("LoadDB");
    readPCharDB = library_.function<ReadPCharDBFn>("ReadPCharDB");
    readNumDB = library_.function<ReadNumDBFn>("ReadNumDB");
    closeDB = library_.function<CloseDBFn>("CloseDB");
    setCatalogFolder = library_.function<SetCatalogFolderFn>("SetCatalogFolder");
    loadErrorDB = library_.function<LoadErrorDBFn>("LoadErrorDB");
    readTextDB = library_.function<ReadTextDBFn>("ReadTextDB");
    numCountDB = library_.function<NumCountDBFn>("NumCountDB");
    fieldNameDB = library_.function<FieldNameDBFn>("FieldNameDB");
    for (void* entry : {reinterpret_cast<void*>(loadDB), reinterpret_cast<void*>(readPCharDB),
                        reinterpret_cast<void*>(readNumDB), reinterpret_cast<void*>(closeDB),
                        reinterpret_cast<void*>(setCatalogFolder),
                        reinterpret_cast<void*>(loadErrorDB), reinterpret_cast<void*>(readTextDB),
                        reinterpret_cast<void*>(numCountDB), reinterpret_cast<void*>(fieldNameDB)})
      ASSERT_NE(entry, nullptr);
  }

  struct Loaded {
    int32_t count;
    int32_t fieldCount;
  };
  Loaded load(const wchar_t* fileName = L"DBXtal.xml") const {
    int32_t fieldCount = -99;  // the plug-in does not preset it
    const int32_t count = loadDB(fileName, &fieldCount);
    return {count, fieldCount};
  }

  std::wstring loadError() const {
    std::wstring text(static_cast<std::size_t>(loadErrorDB(nullptr, 0)) + 1, L'#');
    loadErrorDB(text.data(), static_cast<int32_t>(text.size()));
    text.pop_back();
    return text;
  }

  // ReadPCharDB into a guarded buffer of exactly 256 units.
  std::wstring readName(int32_t record, int32_t field = 1) const {
    hxtest::GuardedText buffer(256);
    readPCharDB(record, field, static_cast<wchar_t*>(buffer.data()));
    const std::u16string text = buffer.text();
    EXPECT_LT(text.size(), 256u) << "no NUL written";
    return std::wstring(text.begin(), text.end());
  }

  // ReadNumDB into a guarded buffer of exactly lastIndex + 1 numbers.
  std::vector<double> readNumbers(int32_t record, int64_t lastIndex) const {
    const auto count = static_cast<std::size_t>(lastIndex + 1);
    hxtest::GuardedMemory memory(count * sizeof(double));
    for (std::size_t i = 0; i < count; ++i) hxtest::put(memory.data(), 8 * i, kUnwritten);
    readNumDB(record, reinterpret_cast<double*>(memory.data()), lastIndex);
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = hxtest::get<double>(memory.data(), 8 * i);
    return values;
  }

  void expectNothingOpen() const {
    EXPECT_EQ(readName(1), L"");
    EXPECT_EQ(readNumbers(1, 3), std::vector<double>(4, 0.0));
    EXPECT_EQ(numCountDB(1), 0);
  }

  hxtest::BuiltLibrary library_{"catalg"};
  LoadDBFn* loadDB = nullptr;
  ReadPCharDBFn* readPCharDB = nullptr;
  ReadNumDBFn* readNumDB = nullptr;
  CloseDBFn* closeDB = nullptr;
  SetCatalogFolderFn* setCatalogFolder = nullptr;
  LoadErrorDBFn* loadErrorDB = nullptr;
  ReadTextDBFn* readTextDB = nullptr;
  NumCountDBFn* numCountDB = nullptr;
  FieldNameDBFn* fieldNameDB = nullptr;
};

struct SampleEntry {
  const wchar_t* name;
  double nominalHz;
  double r1, c1, c0, l1;
};

// The sample catalogue's entries with their datasheet figures.
const SampleEntry kSample[] = {
    {L"32.768 kHz tuning fork (cylinder 3x8)", 32768, 35000, 3.5e-15, 1.6e-12, 6741.866},
    {L"32.768 kHz tuning fork (SMD 3215)", 32768, 70000, 4.4e-15, 1.2e-12, 5361.52},
    {L"77.5 kHz time-signal receiver", 77500, 17000, 1.35e-15, 1.25e-12, 3123.943},
    {L"1 MHz extensional mode", 1e6, 5000, 1.2e-15, 1e-12, 21.1086},
    {L"8 MHz HC-49", 8e6, 8, 2.7e-14, 5.57e-12, 0.0147},
    {L"10 MHz HC-49", 1e7, 8.5, 2.49e-14, 3.2e-12, 0.0102},
    {L"20 MHz measured", 2e7, 6.36, 2.604e-14, 4.79e-12, 0.0024279},
    {L"27.12 MHz SMD 2016", 2.712e7, 25, 1.54e-15, 6e-13, 0.0223635},
    {L"32 MHz SMD 2016", 3.2e7, 20, 1.89e-15, 6e-13, 0.01308816},
    {L"24 MHz third overtone", 2.4e7, 24, 3e-15, 5.57e-12, 0.01465874},
};

TEST_F(CatalgTest, SampleLoadsFromTheLibraryFolder) {
  const Loaded loaded = load();
  ASSERT_EQ(loaded.count, 10) << narrow(loadError());
  EXPECT_EQ(loaded.fieldCount, 6);
  EXPECT_EQ(loadError(), L"");

  const wchar_t* fieldNames[] = {L"R1", L"C1", L"C0", L"L1", L"Fnom", L"CL", L""};
  for (int32_t field = 0; field < 7; ++field) {
    wchar_t name[8] = L"#";
    fieldNameDB(field, name, 8);
    EXPECT_STREQ(name, fieldNames[field]) << "field " << field;
  }

  for (int32_t record = 1; record <= 10; ++record) {
    const SampleEntry& expected = kSample[record - 1];
    SCOPED_TRACE(narrow(expected.name));
    EXPECT_EQ(readName(record), expected.name);
    EXPECT_EQ(readNumbers(record, 3),
              (std::vector<double>{expected.r1, expected.c1, expected.c0, expected.l1}));
    EXPECT_EQ(numCountDB(record), 6);
    EXPECT_GT(readTextDB(record, 2, nullptr, 0), 0) << "no source";
    // The figures belong together: the series resonance is the nominal one.
    const double fs = xtal::seriesResonanceHz({expected.r1, expected.l1, expected.c1, expected.c0});
    EXPECT_NEAR(fs / expected.nominalHz, 1, 0.005) << "fs " << fs;
  }
}

TEST_F(CatalgTest, ReadsOutsideTheCatalogueAnswerNothing) {
  expectNothingOpen();  // before any LoadDB
  ASSERT_EQ(load().count, 10);
  const struct {
    int32_t record, field;
  } outside[] = {{0, 1}, {-1, 1}, {11, 1}, {INT32_MIN, 1}, {INT32_MAX, 1},
                 {1, 0}, {1, 3},  {1, -1}, {1, INT32_MAX}, {1, INT32_MIN}};
  for (const auto& at : outside) {
    SCOPED_TRACE("record " + std::to_string(at.record) + ", field " + std::to_string(at.field));
    EXPECT_EQ(readName(at.record, at.field), L"");
    EXPECT_EQ(readTextDB(at.record, at.field, nullptr, 0), 0);
  }
  for (int32_t record : {0, -1, 11, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE("record " + std::to_string(record));
    EXPECT_EQ(readNumbers(record, 3), std::vector<double>(4, 0.0));
    EXPECT_EQ(numCountDB(record), 0);
  }
  closeDB();
  expectNothingOpen();
  closeDB();  // closing twice is harmless
}

TEST_F(CatalgTest, ReadNumDBFillsExactlyUpToLastIndex) {
  ASSERT_EQ(load().count, 10);
  // Record 5 is 8 MHz HC-49. Each buffer ends at a guard page right after
  // element lastIndex.
  EXPECT_EQ(readNumbers(5, 0), (std::vector<double>{8}));
  EXPECT_EQ(readNumbers(5, 1), (std::vector<double>{8, 2.7e-14}));
  EXPECT_EQ(readNumbers(5, 3), (std::vector<double>{8, 2.7e-14, 5.57e-12, 0.0147}));
  EXPECT_EQ(readNumbers(5, 6),
            (std::vector<double>{8, 2.7e-14, 5.57e-12, 0.0147, 8e6, 4.02e-12, 0}));

  // lastIndex -1 (an empty array) or below: nothing is written.
  readNumDB(5, nullptr, -1);
  hxtest::GuardedMemory one(sizeof(double));
  hxtest::put(one.data(), 0, kUnwritten);
  for (int64_t lastIndex : {int64_t{-1}, int64_t{-2}, std::numeric_limits<int64_t>::min()}) {
    readNumDB(5, reinterpret_cast<double*>(one.data()), lastIndex);
    EXPECT_EQ(hxtest::get<double>(one.data(), 0), kUnwritten) << "lastIndex " << lastIndex;
  }
  readNumDB(5, nullptr, 3);  // no array: nothing to write into
}

TEST_F(CatalgTest, TextIsCutToItsBuffer) {
  ASSERT_EQ(setCatalogFolder((programFolder() + L"\\testdata\\broken").c_str()), 1);
  ASSERT_EQ(load().count, 5) << narrow(loadError());
  const int32_t longName = 5;
  ASSERT_EQ(readTextDB(longName, 1, nullptr, 0), 300);
  std::wstring full(301, L'#');
  readTextDB(longName, 1, full.data(), 301);
  full.pop_back();

  // ReadPCharDB: 255 units and the NUL, the last unit of a 256-unit buffer.
  hxtest::GuardedText fixed(256);
  readPCharDB(longName, 1, static_cast<wchar_t*>(fixed.data()));
  EXPECT_EQ(fixed.unit(255), u'\0');
  const std::u16string cut = fixed.text();
  EXPECT_EQ(std::wstring(cut.begin(), cut.end()), full.substr(0, 255));

  for (int32_t capacity : {1, 2, 10}) {
    SCOPED_TRACE("capacity " + std::to_string(capacity));
    hxtest::GuardedText small(static_cast<std::size_t>(capacity));
    EXPECT_EQ(readTextDB(longName, 1, static_cast<wchar_t*>(small.data()), capacity), 300);
    EXPECT_EQ(small.unit(static_cast<std::size_t>(capacity) - 1), u'\0');
    const std::u16string got = small.text();
    EXPECT_EQ(std::wstring(got.begin(), got.end()), full.substr(0, capacity - 1));
  }
  hxtest::GuardedText untouched(4);
  for (int32_t capacity : {0, -1, INT32_MIN}) {
    EXPECT_EQ(readTextDB(longName, 1, static_cast<wchar_t*>(untouched.data()), capacity), 300);
    EXPECT_EQ(untouched.unit(0), u'#') << "capacity " << capacity;
  }
}

TEST_F(CatalgTest, BrokenCatalogueLoadsWithEachFaultVisible) {
  ASSERT_EQ(setCatalogFolder((programFolder() + L"\\testdata\\broken").c_str()), 1);
  const Loaded loaded = load();
  ASSERT_EQ(loaded.count, 5) << narrow(loadError());
  EXPECT_EQ(loaded.fieldCount, 4);
  const std::vector<double> clean{8, 2.7e-14, 5.57e-12, 0.0147};

  EXPECT_EQ(readName(1), L"8 MHz HC-49");
  EXPECT_EQ(numCountDB(1), 4);
  EXPECT_EQ(readNumbers(1, 3), clean);

  EXPECT_EQ(numCountDB(2), 3) << "the entry without L1";
  EXPECT_EQ(readNumbers(2, 3), (std::vector<double>{8, 2.7e-14, 5.57e-12, 0}));

  EXPECT_EQ(numCountDB(3), 4);
  EXPECT_EQ(readNumbers(3, 3), (std::vector<double>{8, 2.7e-14, 0, 0.0147}));

  EXPECT_EQ(readName(4), L"8 MHz; HC-49");
  EXPECT_EQ(readNumbers(4, 3), clean);

  EXPECT_EQ(readTextDB(5, 1, nullptr, 0), 300);
  EXPECT_EQ(readNumbers(5, 3), clean);
}

TEST_F(CatalgTest, OnlyABareFileNameOpens) {
  // A valid catalogue in the folder, above it and below it: a name that
  // reached either of the others would load.
  ScratchFolder scratch;
  const std::wstring inner = scratch.folder(L"inner");
  scratch.folder(L"inner\\sub");
  for (const wchar_t* where : {L"DBXtal.xml", L"inner\\DBXtal.xml", L"inner\\sub\\DBXtal.xml"})
    scratch.write(where, kOneEntry);
  ASSERT_EQ(setCatalogFolder(inner.c_str()), 1);
  ASSERT_EQ(load().count, 1) << narrow(loadError());

  const std::wstring absolute = inner + L"\\DBXtal.xml";
  const std::wstring tooLong(300, L'a');
  const wchar_t* names[] = {
      L"",
      L".",
      L"..",
      L"...",
      L"..\\DBXtal.xml",
      L"../DBXtal.xml",
      L"sub\\DBXtal.xml",
      L"sub/DBXtal.xml",
      L"C:DBXtal.xml",
      absolute.c_str(),
      L"\\DBXtal.xml",
      L"\\\\?\\C:\\DBXtal.xml",
      L"\\\\server\\share\\DBXtal.xml",
      L"DBXtal.xml:stream",
      L"DBXtal.xml.",
      L"DBXtal.xml ",
      L"NUL",
      L"nul.xml",
      L"CON",
      L"COM1",
      L"LPT9.txt",
      L"COM\u00B9",
      L"com\u00B2",
      L"LPT\u00B3.xml",
      L"CONOUT$",
      L"DB*.xml",
      L"DBXtal?.xml",
      L"DB\tXtal.xml",
      L"DB\"Xtal.xml",
      L"DB<Xtal>.xml",
      L"DB|Xtal.xml",
      tooLong.c_str(),
  };
  for (const wchar_t* name : names) {
    SCOPED_TRACE(narrow(name));
    ASSERT_EQ(load().count, 1);  // something open, which the refusal must close
    const Loaded refused = load(name);
    EXPECT_EQ(refused.count, 0);
    EXPECT_EQ(refused.fieldCount, 0);
    EXPECT_NE(loadError().find(L"not a plain file name"), std::wstring::npos)
        << narrow(loadError());
    expectNothingOpen();
  }

  const Loaded none = load(nullptr);
  EXPECT_EQ(none.count, 0);
  EXPECT_EQ(none.fieldCount, 0);
  EXPECT_NE(loadError(), L"");
  EXPECT_EQ(loadDB(nullptr, nullptr), 0);
  EXPECT_EQ(loadDB(L"DBXtal.xml", nullptr), 1);  // no field count wanted
}

TEST_F(CatalgTest, HostChoosesTheCatalogueFolder) {
  ScratchFolder scratch;
  scratch.write(L"DBXtal.xml", kOneEntry);
  scratch.write(L"other.xml", catalogueOf(""));

  EXPECT_EQ(setCatalogFolder(scratch.path().c_str()), 1);
  EXPECT_EQ(load().count, 1);
  EXPECT_EQ(readName(1), L"Scratch");
  EXPECT_EQ(load(L"other.xml").count, 0);  // any bare name, empty catalogue
  EXPECT_EQ(loadError(), L"");

  EXPECT_EQ(setCatalogFolder((scratch.path() + L"\\").c_str()), 1);  // trailing separator
  EXPECT_EQ(load().count, 1);

  for (const wchar_t* byDefault : {static_cast<const wchar_t*>(nullptr), L""}) {
    EXPECT_EQ(setCatalogFolder(byDefault), 1);
    EXPECT_EQ(load().count, 10) << "the sample next to catalg.dll";
  }

  // A relative folder is taken against the current directory of the call.
  wchar_t current[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, current);
  const std::wstring parent = scratch.path().substr(0, scratch.path().find_last_of(L'\\'));
  const std::wstring relative = scratch.path().substr(parent.size() + 1);
  ASSERT_TRUE(SetCurrentDirectoryW(parent.c_str()));
  EXPECT_EQ(setCatalogFolder(relative.c_str()), 1);
  SetCurrentDirectoryW(current);
  EXPECT_EQ(load().count, 1) << narrow(loadError());

  // A folder that is not there fails at LoadDB as well, with the reason.
  const std::wstring missing = scratch.at(L"missing");
  EXPECT_EQ(setCatalogFolder(missing.c_str()), 0);
  const Loaded notThere = load();
  EXPECT_EQ(notThere.count, 0);
  EXPECT_EQ(notThere.fieldCount, 0);
  EXPECT_NE(loadError().find(L"\"" + missing + L"\" does not exist"), std::wstring::npos)
      << narrow(loadError());

  EXPECT_EQ(setCatalogFolder(scratch.at(L"DBXtal.xml").c_str()), 0);
  EXPECT_EQ(load().count, 0);
  EXPECT_NE(loadError().find(L"is not a folder"), std::wstring::npos) << narrow(loadError());
}

// Files that cannot be read, or hold no catalogue, open nothing and say why,
// naming the file. (What the format refuses inside a file is tested with the
// format, tools/catalogue/tests.)
TEST_F(CatalgTest, UnreadableOrMalformedCatalogueOpensNothing) {
  const struct {
    const char* what;
    std::optional<std::string> bytes;  // written as DBXtal.xml; none: no file
    std::vector<std::wstring> reason;  // parts of the load error besides the file name
  } files[] = {
      {"missing file", std::nullopt, {L"cannot open"}},
      {"empty file", std::string(), {L"empty"}},
      {"not XML", "R1;C1;C0;L1\n8;27f;5.57p;14.7m\n", {L"line 1"}},
      {"value not a number",
       catalogueOf("<entry name=\"X\">\n<C1>abc</C1></entry>\n"),
       {L"line 6, column 2", L"\"X\"", L"C1", L"\"abc\" is not a number"}},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.what);
    ScratchFolder scratch;
    if (file.bytes) scratch.write(L"DBXtal.xml", *file.bytes);
    ASSERT_EQ(setCatalogFolder(nullptr), 1);
    ASSERT_EQ(load().count, 10);  // the sample open, which the failure must close
    ASSERT_EQ(setCatalogFolder(scratch.path().c_str()), 1);

    const Loaded failed = load();
    EXPECT_EQ(failed.count, 0);
    EXPECT_EQ(failed.fieldCount, 0);
    const std::wstring error = loadError();
    EXPECT_EQ(error.rfind(L"\"" + scratch.at(L"DBXtal.xml") + L"\": ", 0), 0u) << narrow(error);
    for (const std::wstring& part : file.reason)
      EXPECT_NE(error.find(part), std::wstring::npos)
          << "got \"" << narrow(error) << "\", expected it to hold \"" << narrow(part) << "\"";
    expectNothingOpen();
  }

  ScratchFolder scratch;
  scratch.folder(L"DBXtal.xml");  // a folder where the file should be
  ASSERT_EQ(setCatalogFolder(scratch.path().c_str()), 1);
  EXPECT_EQ(load().count, 0);
  EXPECT_NE(loadError().find(L"cannot open"), std::wstring::npos) << narrow(loadError());
}

// Every hostile file is answered within a time limit, with the row's name or
// load error. A load that does not finish ends the program: the stuck thread
// holds the library's lock.
TEST_F(CatalgTest, HostileCataloguesAreAnsweredInTime) {
  ScratchFolder scratch;
  ASSERT_EQ(setCatalogFolder(scratch.path().c_str()), 1);
  for (const xtaltest::HostileCatalogue& row : xtaltest::hostileCatalogues()) {
    SCOPED_TRACE(row.what);
    scratch.write(L"DBXtal.xml", row.bytes);
    Loaded loaded{};
    if (!hxtest::finishesOnOtherThread([&] { loaded = load(); }, 60000)) {
      std::fprintf(stderr, "LoadDB of \"%s\" has not finished after 60 s\n", row.what);
      std::fflush(stderr);
      std::_Exit(EXIT_FAILURE);
    }
    const std::wstring error = loadError();
    if (row.firstName) {
      EXPECT_EQ(loaded.count, 1) << narrow(error);
      const std::wstring expected(row.firstName->begin(), row.firstName->end());
      EXPECT_EQ(readName(1), expected);
    } else {
      EXPECT_EQ(loaded.count, 0) << "loaded, first name \"" << narrow(readName(1)) << "\"";
      for (const std::u16string& part : row.reason) {
        const std::wstring wanted(part.begin(), part.end());
        EXPECT_NE(error.find(wanted), std::wstring::npos)
            << "got \"" << narrow(error) << "\", expected it to hold \"" << narrow(wanted) << "\"";
      }
    }
  }
}

// Comments, processing instructions and CDATA sections across XmlLite's
// buffer boundaries: every entry is there, with its value.
TEST_F(CatalgTest, CommentsInstructionsAndSectionsAcrossTheReadersBuffers) {
  ScratchFolder scratch;
  ASSERT_EQ(setCatalogFolder(scratch.path().c_str()), 1);
  for (const xtaltest::BoundaryCatalogue& row : xtaltest::boundaryCatalogues()) {
    SCOPED_TRACE(row.what);
    scratch.write(L"DBXtal.xml", row.bytes);
    const Loaded loaded = load();
    EXPECT_EQ(loaded.count, static_cast<int32_t>(row.entries)) << narrow(loadError());
    if (loaded.count <= 0) continue;
    EXPECT_EQ(readName(loaded.count), L"e" + std::to_wstring(loaded.count - 1));
    EXPECT_EQ(readNumbers(loaded.count, 0), std::vector<double>{row.lastValue});
  }
}

std::uint64_t ticksNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
}

constexpr std::uint64_t kTicksPerSecond = 10000000;

// `link` in the scratch folder made a symbolic link to `target` (relative to
// the folder): by CreateSymbolicLinkW where the system makes one, else by the
// system's own ln, which Wine runs. False when neither can.
bool makeLink(ScratchFolder& scratch, const std::wstring& link, const std::wstring& target) {
  const std::wstring path = scratch.at(link);
  std::wstring windowsTarget = target;
  std::replace(windowsTarget.begin(), windowsTarget.end(), L'/', L'\\');
  if (CreateSymbolicLinkW(path.c_str(), windowsTarget.c_str(), 0) &&
      GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    scratch.remember(path);
    return true;
  }
  std::wstring unixLink = link;
  std::replace(unixLink.begin(), unixLink.end(), L'\\', L'/');
  std::wstring command = L"ln -s " + target + L" " + unixLink;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(L"Z:\\bin\\ln", command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      scratch.path().c_str(), &startup, &process))
    return false;
  WaitForSingleObject(process.hProcess, 10000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  scratch.remember(path);
  // Wine starts a program of the system on its own; its end is not waited for.
  for (int wait = 0; wait < 100; ++wait) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    Sleep(50);
  }
  return false;
}

// A link in the catalogue folder is not followed out of it.
TEST_F(CatalgTest, LinksOutOfTheFolderAreRefused) {
  ScratchFolder scratch;
  const std::wstring folder = scratch.folder(L"catalogues");
  scratch.folder(L"outside");
  scratch.write(L"outside\\DBXtal.xml", kOneEntry);
  scratch.write(L"catalogues\\inside.xml", kOneEntry);
  if (!makeLink(scratch, L"catalogues\\link.xml", L"../outside/DBXtal.xml"))
    GTEST_SKIP() << "no symbolic link can be made here";
  ASSERT_EQ(setCatalogFolder(folder.c_str()), 1);
  ASSERT_EQ(load(L"inside.xml").count, 1) << narrow(loadError());

  const Loaded refused = load(L"link.xml");
  EXPECT_EQ(refused.count, 0);
  EXPECT_EQ(refused.fieldCount, 0);
  const std::wstring error = loadError();
  EXPECT_EQ(error.rfind(L"\"" + folder + L"\\link.xml\": ", 0), 0u) << narrow(error);
  EXPECT_TRUE(error.find(L"leads outside the catalogue folder") != std::wstring::npos ||
              error.find(L"is a link") != std::wstring::npos)
      << narrow(error);
  expectNothingOpen();
}

// A value of 15 MiB that is not a number is named by an excerpt.
TEST_F(CatalgTest, LongTextIsEchoedInPart) {
  ScratchFolder scratch;
  const std::string value(15 * 1024 * 1024, '7');
  scratch.write(L"DBXtal.xml", catalogueOf("<entry name=\"X\"><C1>" + value + "x</C1></entry>\n"));
  ASSERT_EQ(setCatalogFolder(scratch.path().c_str()), 1);
  EXPECT_EQ(load().count, 0);
  const std::wstring error = loadError();
  EXPECT_LT(error.size(), 400u) << narrow(error.substr(0, 400));
  EXPECT_NE(error.find(L"line 5"), std::wstring::npos) << narrow(error.substr(0, 400));
  EXPECT_NE(error.find(L"\"77777777"), std::wstring::npos) << narrow(error.substr(0, 400));
  EXPECT_NE(
      error.find(L"(" + std::to_wstring(value.size() + 1) + L" characters)\" is not a number"),
      std::wstring::npos)
      << narrow(error.substr(0, 400));
}

std::size_t privateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                       sizeof counters);
  return std::max(counters.PrivateUsage, counters.PagefileUsage);
}

// Entries that give no values take no room for the fields they leave out:
// 100 fields and a million empty entries once took 1.6 GiB.
TEST_F(CatalgTest, MemoryFollowsTheFileNotTheFieldsDeclared) {
  ScratchFolder scratch;
  std::string xml = "<catalogue>\n";
  for (int field = 0; field < 100; ++field)
    xml += "<field name=\"F" + std::to_string(field) + "\"/>";
  xml += "\n";
  const std::string entry = "<entry name=\"e\"/>\n";
  const std::size_t entries = (kLargestFile - xml.size() - 20) / entry.size();
  xml.reserve(kLargestFile);
  for (std::size_t i = 0; i < entries; ++i) xml += entry;
  xml += "</catalogue>\n";
  scratch.write(L"DBXtal.xml", xml);
  ASSERT_EQ(setCatalogFolder(scratch.path().c_str()), 1);

  const std::size_t before = privateBytes();
  const Loaded loaded = load();
  const std::size_t after = privateBytes();
  EXPECT_EQ(static_cast<std::size_t>(loaded.count), entries) << narrow(loadError());
  EXPECT_EQ(loaded.fieldCount, 100);
  EXPECT_LT(after - std::min(before, after), 4 * xml.size())
      << "private bytes grew from " << before << " to " << after << " for a file of " << xml.size();
  closeDB();
}

// Catalogues stay in memory between loads; an edit, a replacement by
// rename and a removal are each seen by the next LoadDB.
TEST_F(CatalgTest, ChangesBetweenLoadsAreSeen) {
  ScratchFolder scratch;
  ASSERT_EQ(setCatalogFolder(scratch.path().c_str()), 1);
  const std::uint64_t longAgo = ticksNow() - 3600 * kTicksPerSecond;
  const auto named = [](const std::string& name) {
    return catalogueOf("<entry name=\"" + name + "\"><R1>1</R1></entry>\n");
  };
  scratch.write(L"DBXtal.xml", named("first"));
  scratch.setTimes(L"DBXtal.xml", longAgo);
  ASSERT_EQ(load().count, 1) << narrow(loadError());
  EXPECT_EQ(readName(1), L"first");
  closeDB();

  // Unchanged, it is not read again: a load succeeds while no one may open the file.
  {
    const HANDLE locked = CreateFileW(scratch.at(L"DBXtal.xml").c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    EXPECT_EQ(load().count, 1) << narrow(loadError());
    EXPECT_EQ(readName(1), L"first");
    CloseHandle(locked);
  }

  // Edited in place: the same size, a later write time.
  scratch.write(L"DBXtal.xml", named("edit1"));
  scratch.setTimes(L"DBXtal.xml", longAgo + kTicksPerSecond);
  ASSERT_EQ(load().count, 1) << narrow(loadError());
  EXPECT_EQ(readName(1), L"edit1");

  // Edited in place to another size, with the time put back as it was.
  scratch.write(L"DBXtal.xml", named("edited, longer"));
  scratch.setTimes(L"DBXtal.xml", longAgo + kTicksPerSecond);
  ASSERT_EQ(load().count, 1) << narrow(loadError());
  EXPECT_EQ(readName(1), L"edited, longer");

  // Replaced by renaming another file over it.
  scratch.write(L"next.xml", named("renamed"));
  scratch.setTimes(L"next.xml", longAgo + 2 * kTicksPerSecond);
  ASSERT_TRUE(MoveFileExW(scratch.at(L"next.xml").c_str(), scratch.at(L"DBXtal.xml").c_str(),
                          MOVEFILE_REPLACE_EXISTING));
  ASSERT_EQ(load().count, 1) << narrow(loadError());
  EXPECT_EQ(readName(1), L"renamed");

  // Written twice within moments, with size and times the same both times:
  // a file written so recently is read again at every load.
  const std::uint64_t justNow = ticksNow();
  scratch.write(L"DBXtal.xml", named("quick1"));
  scratch.setTimes(L"DBXtal.xml", justNow);
  ASSERT_EQ(load().count, 1) << narrow(loadError());
  EXPECT_EQ(readName(1), L"quick1");
  scratch.write(L"DBXtal.xml", named("quick2"));
  scratch.setTimes(L"DBXtal.xml", justNow);
  ASSERT_EQ(load().count, 1) << narrow(loadError());
  EXPECT_EQ(readName(1), L"quick2");

  // Removed.
  ASSERT_TRUE(DeleteFileW(scratch.at(L"DBXtal.xml").c_str()));
  EXPECT_EQ(load().count, 0);
  EXPECT_NE(loadError().find(L"cannot open"), std::wstring::npos) << narrow(loadError());
  expectNothingOpen();
}

// Host threads call the library at once, with no lock of their own, while
// the catalogues change: every answer is one that some catalogue gives, and
// every call returns.
TEST_F(CatalgTest, ThreadsCallAtOnceWhileFilesChange) {
  ScratchFolder scratch;
  ASSERT_EQ(setCatalogFolder(scratch.path().c_str()), 1);
  const std::uint64_t longAgo = ticksNow() - 3600 * kTicksPerSecond;
  const std::wstring names[] = {L"a.xml", L"b.xml", L"c.xml"};
  for (int i = 0; i < 3; ++i) {
    scratch.write(names[i], catalogueOf("<entry name=\"" + std::string(1, char('a' + i)) +
                                        "\"><R1>" + std::to_string(i + 1) + "</R1></entry>\n"));
    scratch.setTimes(names[i], longAgo);
  }
  std::atomic<int> wrong{0};
  const auto work = [&](int thread) {
    for (int round = 0; round < 300; ++round) {
      const int i = (round + thread) % 3;
      int32_t fieldCount = 0;
      const int32_t count = loadDB(names[i].c_str(), &fieldCount);
      if (count != 0 && count != 1) ++wrong;
      wchar_t name[256] = L"#";
      readPCharDB(1, 1, name);
      const std::wstring got(name);
      if (got != L"" && got != L"a" && got != L"b" && got != L"c") ++wrong;
      double values[4] = {-1, -1, -1, -1};
      readNumDB(1, values, 3);
      if (values[0] != 0 && values[0] != 1 && values[0] != 2 && values[0] != 3) ++wrong;
      if (round % 50 == 0 && thread == 0) {
        // A new version of c.xml, once settled only by its changed times.
        scratch.write(L"c.xml", catalogueOf("<entry name=\"c\"><R1>3</R1></entry>\n"));
        scratch.setTimes(L"c.xml",
                         longAgo + static_cast<std::uint64_t>(round + 1) * kTicksPerSecond);
      }
      closeDB();
    }
  };
  ASSERT_TRUE(hxtest::finishesOnOtherThread(
      [&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) threads.emplace_back(work, t);
        for (std::thread& thread : threads) thread.join();
      },
      60000))
      << "the threads did not finish: a lock is left held";
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
