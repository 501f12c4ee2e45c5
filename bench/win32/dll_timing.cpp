// Times the product, HepXtal.dll, as a Windows host uses it: loaded with
// LoadLibraryW, its exports found with GetProcAddress, bound to the reference
// catalogue and value-conversion libraries. Each export is timed next to its
// floor, the same library calls and text appends made directly, in
// alternating rounds of one run; so the costs of the Windows build itself
// (critical section, an entry point look-up at every use, the clock) show in
// the ratios. Also: the DLL's size, LoadLibraryW + FreeLibrary a thousand
// times, and those Windows costs one by one.
//
//   dll_timing.exe [seconds per figure, default 0.5]
//
// Files, from this program's folder (bin\ of the build): HepXtal.dll, then
// ..\tools\catalg.dll, ..\tools\numconv.dll and the sample catalogue
// ..\tools\DBXtal.xml (10 entries). Catalogues of 1 000 and 10 000 entries
// are written at each run into ..\bench\catalogues\<entries>\DBXtal.xml.
#include <windows.h>
#include <xmllite.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "component_record.h"
#include "floors.h"
#include "library_doubles.h"
#include "plugin_exports.h"

namespace {

using hxtest::HostArrayMemory;
using hxtest::put;

using LoadDBFn = std::int32_t(const wchar_t* fileName, std::int32_t* fieldCount);
using ReadPCharDBFn = void(std::int32_t recordNo, std::int32_t fieldNo, wchar_t* buffer);
using ReadNumDBFn = void(std::int32_t recordNo, double* values, std::int64_t lastIndex);
using CloseDBFn = void();
using SetCatalogFolderFn = std::int32_t(const wchar_t* folder);
using StrHepToFloatFn = double(const wchar_t* cell);

namespace TCompoRec = hxtest::TCompoRec;
namespace TElemRec = hxtest::TElemRec;

constexpr std::int32_t kLineCapacity = 256;
constexpr std::int32_t kListingCapacity = 300000;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "dll_timing: %s (error %lu)\n", what, GetLastError());
  std::exit(1);
}

// --- The clock and the measurements --------------------------------------------------

double secondsNow() {
  static const double tick = [] {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1.0 / static_cast<double>(frequency.QuadPart);
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * tick;
}

double budget = 0.5;  // seconds of subject calls per figure

template <typename Call>
double timeCalls(long calls, Call&& call) {
  const double start = secondsNow();
  for (long i = 0; i < calls; ++i) call();
  return secondsNow() - start;
}

// Calls in a batch such that one batch takes about 5 ms.
template <typename Call>
long batchFor(Call&& call) {
  const double one = std::max(timeCalls(1, call), 1e-8);
  return std::max(1L, static_cast<long>(0.005 / one));
}

struct Figure {
  double call;   // seconds per call
  double floor;  // seconds per floor call, 0 without a floor
};

// Alternating batches of the floor and of the subject until the subject has
// run for the budget (three rounds at least).
template <typename Floor, typename Subject>
Figure againstFloor(Floor&& floor, Subject&& subject) {
  const long batch = batchFor(subject);
  double floorSeconds = 0, subjectSeconds = 0;
  long rounds = 0;
  while (rounds < 3 || subjectSeconds < budget) {
    floorSeconds += timeCalls(batch, floor);
    subjectSeconds += timeCalls(batch, subject);
    ++rounds;
  }
  const double calls = static_cast<double>(rounds) * static_cast<double>(batch);
  return {subjectSeconds / calls, floorSeconds / calls};
}

template <typename Subject>
Figure alone(Subject&& subject) {
  const long batch = batchFor(subject);
  double subjectSeconds = 0;
  long rounds = 0;
  while (rounds < 3 || subjectSeconds < budget) {
    subjectSeconds += timeCalls(batch, subject);
    ++rounds;
  }
  return {subjectSeconds / (static_cast<double>(rounds) * static_cast<double>(batch)), 0};
}

std::string duration(double seconds) {
  char text[32];
  if (seconds < 1e-6) {
    std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
  } else if (seconds < 1e-3) {
    std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
  } else if (seconds < 1) {
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  }
  return text;
}

// One row of the table: the export's time per call, its floor's, the ratio.
void row(const char* name, const Figure& figure, const char* goal = "") {
  if (figure.floor > 0) {
    std::printf("| %-34s | %11s | %11s | %6.2f | %-10s |\n", name, duration(figure.call).c_str(),
                duration(figure.floor).c_str(), figure.call / figure.floor, goal);
  } else {
    std::printf("| %-34s | %11s | %11s | %6s | %-10s |\n", name, duration(figure.call).c_str(), "",
                "", goal);
  }
  std::fflush(stdout);
}

void ratioRow(const char* name, double ratio, const char* goal) {
  std::printf("| %-34s | %11s | %11s | %6.2f | %-10s |\n", name, "", "", ratio, goal);
  std::fflush(stdout);
}

// --- Files -----------------------------------------------------------------------------

std::wstring ownFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length == MAX_PATH) fail("cannot find the program's own path");
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L'\\'));
}

std::wstring parentOf(const std::wstring& folder) {
  return folder.substr(0, folder.find_last_of(L'\\'));
}

void writeFile(const std::wstring& path, const std::string& bytes) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) fail("cannot create a catalogue file");
  DWORD written = 0;
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size();
  CloseHandle(file);
  if (!ok) fail("cannot write a catalogue file");
}

std::string entryName(int entry) { return "HC49U-" + std::to_string(100000 + entry); }

// A folder holding DBXtal.xml with `entries` entries named like part numbers,
// each with the figures of an 8 MHz HC-49 crystal, and with `commented` a
// comment of one line before each.
std::wstring writeCatalogue(const std::wstring& root, int entries, bool commented = false) {
  CreateDirectoryW(root.c_str(), nullptr);
  const std::wstring folder =
      root + L"\\" + std::to_wstring(entries) + (commented ? L"-commented" : L"");
  CreateDirectoryW(folder.c_str(), nullptr);
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalogue>\n"
      "  <field name=\"R1\" unit=\"ohm\"/>\n  <field name=\"C1\" unit=\"F\"/>\n"
      "  <field name=\"C0\" unit=\"F\"/>\n  <field name=\"L1\" unit=\"H\"/>\n";
  for (int entry = 1; entry <= entries; ++entry) {
    if (commented) xml += "  <!-- " + entryName(entry) + ": datasheet figures, typical -->\n";
    xml += "  <entry name=\"" + entryName(entry) +
           "\"><R1>8</R1><C1>2.7e-14</C1><C0>5.57e-12</C0><L1>0.0147</L1></entry>\n";
  }
  xml += "</catalogue>\n";
  writeFile(folder + L"\\DBXtal.xml", xml);
  return folder;
}

std::uint64_t fileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) fail("cannot stat");
  return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

// --- Libraries and host memory ---------------------------------------------------------

HMODULE load(const std::wstring& path) {
  const HMODULE module = LoadLibraryW(path.c_str());
  if (module == nullptr) fail("cannot load a library");
  return module;
}

template <typename Function>
Function* entry(HMODULE module, const char* name) {
  auto* function =
      reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  if (function == nullptr) {
    std::fprintf(stderr, "dll_timing: entry point %s missing\n", name);
    std::exit(1);
  }
  return function;
}

// Writes a UTF-16 text and its NUL at `at`.
void putText(std::byte* at, const std::u16string& text) {
  for (std::size_t i = 0; i <= text.size(); ++i) put(at, 2 * i, i < text.size() ? text[i] : u'\0');
}

struct CatalogueLibrary {
  explicit CatalogueLibrary(HMODULE module)
      : module(module),
        setFolder(entry<SetCatalogFolderFn>(module, "SetCatalogFolder")),
        loadDB(entry<LoadDBFn>(module, "LoadDB")),
        readPCharDB(entry<ReadPCharDBFn>(module, "ReadPCharDB")),
        readNumDB(entry<ReadNumDBFn>(module, "ReadNumDB")),
        closeDB(entry<CloseDBFn>(module, "CloseDB")) {}

  // Switches to the catalogue in `folder` (null: the sample) and answers its
  // entry count.
  int use(const wchar_t* folder) const {
    if (setFolder(folder) != 1) fail("the catalogue folder does not exist");
    std::int32_t fieldCount = 0;
    const int count = loadDB(L"DBXtal.xml", &fieldCount);
    closeDB();
    if (count < 1 || fieldCount < 4) fail("the catalogue did not load");
    return count;
  }

  HMODULE module;
  SetCatalogFolderFn* setFolder;
  LoadDBFn* loadDB;
  ReadPCharDBFn* readPCharDB;
  ReadNumDBFn* readNumDB;
  CloseDBFn* closeDB;
};

struct Plugin {
  explicit Plugin(HMODULE module)
      : electro(entry<hxtest::PElectroFn>(module, "PElectro")),
        getCompo(entry<hxtest::GetCompoFn>(module, "GetCompo")),
        infoCompo(entry<hxtest::InfoCompoFn>(module, "InfoCompo")),
        printCompo(entry<hxtest::PrintCompoFn>(module, "PrintCompo")),
        getValCompo(entry<hxtest::GetValCompoFn>(module, "GetValCompo")),
        ctlValCompo(entry<hxtest::CtlValCompoFn>(module, "CtlValCompo")),
        makeCompo(entry<hxtest::MakeCompoFn>(module, "MakeCompo")),
        initParCompo(entry<hxtest::InitParCompoFn>(module, "InitParCompo")) {}

  hxtest::PElectroFn* electro;
  hxtest::GetCompoFn* getCompo;
  hxtest::InfoCompoFn* infoCompo;
  hxtest::PrintCompoFn* printCompo;
  hxtest::GetValCompoFn* getValCompo;
  hxtest::CtlValCompoFn* ctlValCompo;
  hxtest::MakeCompoFn* makeCompo;
  hxtest::InitParCompoFn* initParCompo;
};

// PElectro with a module table naming both libraries; no report window.
void bind(const Plugin& plugin, HMODULE catalg, HMODULE numconv) {
  hxtest::ModuleTable table({{u"catalg.dll", reinterpret_cast<std::uint64_t>(catalg)},
                             {u"numconv.dll", reinterpret_cast<std::uint64_t>(numconv)}});
  plugin.electro(0, 0, 9, table.variable());
}

// --- The figures -----------------------------------------------------------------------

void listing(const Plugin& plugin, const CatalogueLibrary& catalg, const wchar_t* label,
             std::vector<wchar_t>& dest) {
  const Figure figure =
      againstFloor([&] { hxbench::listDirectly(catalg, dest.data(), dest.size()); },
                   [&] { plugin.getCompo(dest.data(), kListingCapacity, 9, 0); });
  char name[64];
  std::snprintf(name, sizeof name, "GetCompo, %ls entries", label);
  row(name, figure, "<= 1.3");
}

void entryText(const Plugin& plugin, const CatalogueLibrary& catalg, const wchar_t* label,
               int entries) {
  HostArrayMemory components(TCompoRec::size, 1);
  put(components.record(0), TCompoRec::catalogIndex, static_cast<std::uint16_t>(entries - 1));
  wchar_t dest[kLineCapacity];
  const Figure figure = againstFloor(
      [&] { hxbench::entryTextDirectly(catalg, entries, dest, kLineCapacity); },
      [&] { plugin.infoCompo(0, 0, 0, components.variable(), 0, 0, dest, kLineCapacity, 9); });
  char name[64];
  std::snprintf(name, sizeof name, "InfoCompo, %ls entries", label);
  row(name, figure);
}

void printLine(const Plugin& plugin, const wchar_t* label, int entries,
               std::vector<wchar_t>& listingBuffer) {
  wchar_t line[kLineCapacity];
  double numberA = 0, numberB = 0;
  std::uint8_t done = 0;
  const Figure figure = againstFloor(
      [&] { plugin.getCompo(listingBuffer.data(), kListingCapacity, 9, 0); },
      [&] { plugin.printCompo(0, line, kLineCapacity, entries, 9, 0, &numberA, &numberB, &done); });
  const std::string expected = entryName(entries);
  if (done != 0 || std::wstring(line) != std::wstring(expected.begin(), expected.end())) {
    fail("PrintCompo did not print the last entry's line");
  }
  char name[64];
  std::snprintf(name, sizeof name, "PrintCompo line / GetCompo, %ls", label);
  row(name, figure, "<= 1.3");
}

// One instance on entry 2 of the sample catalogue at 10 %, all 20 cells
// holding numbers, as in the portable benchmark.
Figure elements(const Plugin& plugin, const CatalogueLibrary& catalg,
                StrHepToFloatFn* strHepToFloat, const char* name = "InitParCompo, sample catalogue",
                const char* goal = "<= 1.3") {
  HostArrayMemory components(TCompoRec::size, 1);
  std::byte* record = components.record(0);
  put(record, TCompoRec::catalogIndex, std::uint16_t{1});
  for (std::size_t cell = 0; cell < TCompoRec::paramText.count; ++cell) {
    putText(record + TCompoRec::paramText.unit(cell).offset, cell == 0 ? u"10" : u"1.5e-3");
  }
  HostArrayMemory records(TElemRec::size, 4);
  std::uint16_t elementIndex = 0, idCounter = 0;
  std::vector<double> values;
  const Figure figure = againstFloor(
      [&] {
        const double sum = hxbench::elementValuesDirectly<wchar_t>(
            catalg, strHepToFloat, record + TCompoRec::paramText.offset,
            TCompoRec::paramText.unitSize, 2, values);
        values[0] += sum;
      },
      [&] {
        elementIndex = 0;
        idCounter = 0;
        plugin.initParCompo(0, 0, &elementIndex, components.variable(), records.variable(), 0,
                            &idCounter, 0, 9, nullptr, 0);
      });
  if (elementIndex != 3 || idCounter != 4) fail("InitParCompo did not write its four elements");
  row(name, figure, goal);
  return figure;
}

void parameters(const Plugin& plugin) {
  wchar_t dest[kLineCapacity];
  row("GetValCompo",
      againstFloor([&] { hxbench::descriptorDirectly(dest, kLineCapacity); },
                   [&] { plugin.getValCompo(dest, kLineCapacity, 0, 9); }),
      "<= 2");
  wchar_t text[kLineCapacity] = L"10;";
  row("CtlValCompo, \"10;\"", alone([&] { plugin.ctlValCompo(text, kLineCapacity, 0, 9); }),
      "< 1 us");
  if (std::wstring(text) != L"10;") fail("CtlValCompo changed a valid text");
}

void newInstance(const Plugin& plugin) {
  HostArrayMemory components(TCompoRec::size, 1);
  std::byte* record = components.record(0);
  row("MakeCompo",
      againstFloor(
          [&] {
            hxtest::putSymbolGeometry(record);
            hxtest::putKindName(record);
          },
          [&] { plugin.makeCompo(0, 0, components.variable(), 0, 0, 0, 9); }),
      "<= 2");
}

// What the Windows build adds at every use, one by one: an entry point
// look-up, the lock, a clock reading, one text of its own string table (the
// English parameter name).
void windowsCosts(HMODULE catalg, HMODULE pluginModule) {
  row("GetProcAddress (catalg)", alone([&] {
        if (GetProcAddress(catalg, "CloseDB") == nullptr) fail("CloseDB missing");
      }));
  CRITICAL_SECTION lock;
  InitializeCriticalSection(&lock);
  row("Enter+LeaveCriticalSection", alone([&] {
        EnterCriticalSection(&lock);
        LeaveCriticalSection(&lock);
      }));
  DeleteCriticalSection(&lock);
  row("QueryPerformanceCounter", alone([] {
        LARGE_INTEGER ticks;
        QueryPerformanceCounter(&ticks);
      }));
  row("LoadStringW (HepXtal.dll)", alone([&] {
        const wchar_t* text = nullptr;
        if (LoadStringW(pluginModule, 9002, reinterpret_cast<LPWSTR>(&text), 0) <= 0) {
          fail("string 9002 missing");
        }
      }));
}

// --- The catalogue library ----------------------------------------------------------
// catalg.dll keeps catalogues in memory; catalg_uncached.dll, the same library
// keeping none, reads the file at every LoadDB as the library did before. Both
// in one run, each against its floor: the same library calls made directly,
// or for LoadDB the one system call it makes, GetFileAttributesExW.

// A catalogue written less than 2 s before a load is read again at every
// load (the stamp of a file so new may not tell two versions apart): the
// figures start once the catalogues just written are older.
void settleCatalogues() { Sleep(2500); }

// XmlLite from the system folder reading `bytes` node by node and nothing
// more: what reading a catalogue costs at least with it.
class XmlLiteFloor {
 public:
  XmlLiteFloor() {
    const HMODULE module = LoadLibraryExW(L"xmllite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    create_ = module == nullptr ? nullptr
                                : reinterpret_cast<CreateFn*>(reinterpret_cast<void*>(
                                      GetProcAddress(module, "CreateXmlReader")));
    if (create_ == nullptr) fail("xmllite.dll is not available");
  }

  long nodes(const std::string& bytes) const {
    MemoryStream stream(bytes);
    IXmlReader* reader = nullptr;
    if (FAILED(create_(__uuidof(IXmlReader), reinterpret_cast<void**>(&reader), nullptr)))
      fail("no XmlLite reader");
    reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
    reader->SetInput(&stream);
    long count = 0;
    XmlNodeType node;
    while (reader->Read(&node) == S_OK) ++count;
    reader->Release();
    return count;
  }

 private:
  using CreateFn = HRESULT WINAPI(REFIID, void**, IMalloc*);

  // Pieces of 4 KiB, as catalg.dll reads them.
  class MemoryStream final : public ISequentialStream {
   public:
    explicit MemoryStream(const std::string& bytes) : bytes_(bytes) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
      *object = id == __uuidof(IUnknown) || id == __uuidof(ISequentialStream) ? this : nullptr;
      return *object != nullptr ? S_OK : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG wanted, ULONG* read) override {
      const std::size_t count = std::min<std::size_t>({wanted, 4096, bytes_.size() - at_});
      std::memcpy(buffer, bytes_.data() + at_, count);
      at_ += count;
      if (read != nullptr) *read = static_cast<ULONG>(count);
      return count < wanted ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }

   private:
    const std::string& bytes_;
    std::size_t at_ = 0;
  };

  CreateFn* create_ = nullptr;
};

std::string readFile(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) fail("cannot open a catalogue file");
  std::string bytes(static_cast<std::size_t>(fileSize(path)), '\0');
  DWORD read = 0;
  const bool ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
                  read == bytes.size();
  CloseHandle(file);
  if (!ok) fail("cannot read a catalogue file");
  return bytes;
}

void speedUpRow(const char* name, const Figure& before, const Figure& after, const char* goal) {
  ratioRow(name, before.call / after.call, goal);
}

// LoadDB + CloseDB of the sample, InitParCompo on it, GetCompo and the print
// lines of 10 000 entries, with each library; then the first read of a
// catalogue of 100 000 entries against XmlLite reading it alone, and of the
// same with a comment before each entry against the first read without.
void catalogueFigures(const Plugin& plugin, const CatalogueLibrary& cached, HMODULE numconv,
                      StrHepToFloatFn* strHepToFloat, const std::wstring& tools,
                      const std::wstring& folder10000, const std::wstring& catalogues,
                      std::vector<wchar_t>& listingBuffer) {
  const CatalogueLibrary uncached(load(tools + L"\\catalg_uncached.dll"));
  const std::wstring sample = tools + L"\\DBXtal.xml";
  const std::wstring folder100000 = writeCatalogue(catalogues, 100000);
  const std::wstring commented100000 = writeCatalogue(catalogues, 100000, true);
  settleCatalogues();

  std::printf(
      "\nThe catalogue library: catalg.dll keeps catalogues in memory, "
      "catalg_uncached.dll reads the file at every LoadDB\n\n");
  std::printf("| %-34s | %11s | %11s | %6s | %-10s |\n", "", "per call", "floor", "ratio", "goal");
  std::printf(
      "|------------------------------------|-------------|-------------|--------|------------|\n");

  WIN32_FILE_ATTRIBUTE_DATA attributes;
  const auto loadAndClose = [](const CatalogueLibrary& library) {
    std::int32_t fieldCount = 0;
    if (library.loadDB(L"DBXtal.xml", &fieldCount) < 1) fail("a catalogue did not load");
    library.closeDB();
  };
  cached.use(nullptr);
  uncached.use(nullptr);
  const Figure loadCached = againstFloor(
      [&] { GetFileAttributesExW(sample.c_str(), GetFileExInfoStandard, &attributes); },
      [&] { loadAndClose(cached); });
  row("LoadDB+CloseDB, sample", loadCached, "<= 10 us");
  const Figure loadUncached = alone([&] { loadAndClose(uncached); });
  row("  uncached", loadUncached);
  speedUpRow("  uncached / cached", loadUncached, loadCached, "");

  const Figure initCached =
      elements(plugin, cached, strHepToFloat, "InitParCompo, sample", "<= 15 us");
  bind(plugin, uncached.module, numconv);
  const Figure initUncached = elements(plugin, uncached, strHepToFloat, "  uncached", "");
  speedUpRow("  uncached / cached", initUncached, initCached, ">= 50");
  std::printf("| %-34s | %11s | %11s | %6s | %-10s |\n", "  the plug-in's share, cached",
              duration(initCached.call - initCached.floor).c_str(), "", "", "");

  cached.use(folder10000.c_str());
  uncached.use(folder10000.c_str());
  Figure listings[2], prints[2];
  wchar_t line[kLineCapacity];
  double numberA = 0, numberB = 0;
  std::uint8_t done = 0;
  for (int u = 0; u < 2; ++u) {
    const CatalogueLibrary& library = u == 0 ? cached : uncached;
    bind(plugin, library.module, numconv);
    listings[u] = againstFloor(
        [&] { hxbench::listDirectly(library, listingBuffer.data(), listingBuffer.size()); },
        [&] { plugin.getCompo(listingBuffer.data(), kListingCapacity, 9, 0); });
    // The print of a listing is one PrintCompo per line, 10 002 of them,
    // each a whole listing: the line in the middle, times 10 002.
    const Figure perLine = againstFloor(
        [&] { hxbench::listDirectly(library, listingBuffer.data(), listingBuffer.size()); },
        [&] { plugin.printCompo(0, line, kLineCapacity, 5000, 9, 0, &numberA, &numberB, &done); });
    prints[u] = {perLine.call * 10002, perLine.floor * 10002};
  }
  bind(plugin, cached.module, numconv);
  row("GetCompo, 10 000 entries", listings[0], "<= 3 ms");
  row("  uncached", listings[1]);
  speedUpRow("  uncached / cached", listings[1], listings[0], "");
  row("print of 10 000 entries", prints[0], "<= 30 s");
  row("  uncached", prints[1]);
  speedUpRow("  uncached / cached", prints[1], prints[0], "");

  // The first read: LoadDB of a catalogue not yet in memory, 100 000 entries
  // against the 10 of the sample; per entry beyond the sample's cost.
  const XmlLiteFloor xmlLite;
  const std::string sampleBytes = readFile(sample);
  const std::string largeBytes = readFile(folder100000 + L"\\DBXtal.xml");
  uncached.use(nullptr);
  const Figure firstSample =
      againstFloor([&] { xmlLite.nodes(readFile(sample)); }, [&] { loadAndClose(uncached); });
  uncached.use(folder100000.c_str());
  const Figure firstLarge =
      againstFloor([&] { xmlLite.nodes(readFile(folder100000 + L"\\DBXtal.xml")); },
                   [&] { loadAndClose(uncached); });
  const double entries = 100000 - 10;
  const Figure perEntry = {(firstLarge.call - firstSample.call) / entries,
                           (firstLarge.floor - firstSample.floor) / entries};
  row("first read, sample", firstSample);
  row("first read, 100 000 entries", firstLarge);
  row("  per entry beyond the sample", perEntry, "<= 0.5 us");
  std::printf("| %-34s | %11s | %11s | %6s | %-10s |\n", "  the library's own, per entry",
              duration(perEntry.call - perEntry.floor).c_str(), "", "", "");
  // The same entries with a comment before each, against the file without.
  const Figure commented = againstFloor(
      [&] {
        uncached.setFolder(folder100000.c_str());
        loadAndClose(uncached);
      },
      [&] {
        uncached.setFolder(commented100000.c_str());
        loadAndClose(uncached);
      });
  row("  with a comment before each", commented);
  if (xmlLite.nodes(largeBytes) < 100000 || xmlLite.nodes(sampleBytes) < 10)
    fail("XmlLite did not read a catalogue");
  cached.use(nullptr);
}

const char* wineVersion() {
  using WineGetVersionFn = const char*();
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto* version = reinterpret_cast<WineGetVersionFn*>(
      ntdll != nullptr ? reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version"))
                       : nullptr);
  return version != nullptr ? version() : "none (Windows)";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) budget = std::atof(argv[1]);
  if (budget <= 0) {
    std::fprintf(stderr, "usage: dll_timing [seconds per figure]\n");
    return 2;
  }
  const std::wstring here = ownFolder();
  const std::wstring build = parentOf(here);
  const std::wstring pluginPath = here + L"\\HepXtal.dll";
  const std::wstring tools = build + L"\\tools";

  std::printf("HepXtal.dll timed under Wine %s, %.2f s of calls per figure\n\n", wineVersion(),
              budget);
  std::printf("| %-34s | %11s | %11s | %6s | %-10s |\n", "", "per call", "floor", "ratio", "goal");
  std::printf(
      "|------------------------------------|-------------|-------------|--------|------------|\n");

  // Load times first, while nothing else holds the libraries: every
  // LoadLibraryW maps the file and runs its start-up code. The reference
  // libraries, built with the same tool chain and runtime, show what any such
  // DLL costs.
  std::printf("| %-34s | %11s | %11s | %6s | %-10s |\n", "DLL size",
              (std::to_string(fileSize(pluginPath)) + " B").c_str(), "", "", "<= 150 KiB");
  for (const auto& [label, path] : {std::pair{"LoadLibraryW+FreeLibrary x1000", pluginPath},
                                    std::pair{"  the same, numconv.dll", tools + L"\\numconv.dll"},
                                    std::pair{"  the same, catalg.dll", tools + L"\\catalg.dll"}}) {
    const double seconds = timeCalls(1000, [&] { FreeLibrary(load(path)); });
    std::printf("| %-34s | %11s | %11s | %6s | %-10s |\n", label, duration(seconds).c_str(), "", "",
                "");
  }

  const HMODULE catalgModule = load(tools + L"\\catalg.dll");
  const HMODULE numconvModule = load(tools + L"\\numconv.dll");
  const CatalogueLibrary catalg(catalgModule);
  auto* strHepToFloat = entry<StrHepToFloatFn>(numconvModule, "StrHepToFloat");
  const HMODULE pluginModule = load(pluginPath);
  const Plugin plugin(pluginModule);
  bind(plugin, catalgModule, numconvModule);

  const std::wstring catalogues = build + L"\\bench";
  CreateDirectoryW(catalogues.c_str(), nullptr);
  const std::wstring folder1000 = writeCatalogue(catalogues + L"\\catalogues", 1000);
  const std::wstring folder10000 = writeCatalogue(catalogues + L"\\catalogues", 10000);
  std::vector<wchar_t> listingBuffer(kListingCapacity);
  settleCatalogues();

  for (const auto& [folder, entries, label] :
       {std::tuple{&folder1000, 1000, L"1 000"}, std::tuple{&folder10000, 10000, L"10 000"}}) {
    if (catalg.use(folder->c_str()) != entries) fail("a generated catalogue did not load");
    listing(plugin, catalg, label, listingBuffer);
    entryText(plugin, catalg, label, entries);
    printLine(plugin, label, entries, listingBuffer);
  }
  // Both sizes in alternation, the folder switched before each listing.
  const Figure scaling = againstFloor(
      [&] {
        catalg.setFolder(folder1000.c_str());
        plugin.getCompo(listingBuffer.data(), kListingCapacity, 9, 0);
      },
      [&] {
        catalg.setFolder(folder10000.c_str());
        plugin.getCompo(listingBuffer.data(), kListingCapacity, 9, 0);
      });
  ratioRow("GetCompo 10 000 / 1 000", scaling.call / scaling.floor, "<= 11");

  catalg.use(nullptr);
  elements(plugin, catalg, strHepToFloat);
  parameters(plugin);
  newInstance(plugin);
  windowsCosts(catalgModule, pluginModule);
  catalogueFigures(plugin, catalg, numconvModule, strHepToFloat, tools, folder10000,
                   catalogues + L"\\catalogues", listingBuffer);
  return 0;
}
