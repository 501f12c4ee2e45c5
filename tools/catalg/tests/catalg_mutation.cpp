// The real catalg.dll, XmlLite and all, against mutated catalogues: the
// sample, the broken catalogue and every file of the hostile table, with
// bytes flipped, inserted and cut, NULs, byte-order marks, deep nesting, long
// comments, instructions and CDATA sections and many attributes put in, for a
// fixed number of loads (or seconds) from a fixed seed. Every LoadDB must
// answer within the time limit with a catalogue whose names are clean text,
// or with a load error; never hang, never end the process.
//
//   catalg_mutation [--loads N | --seconds S] [--seed K] [--limit-ms L]
//
// The program runs the loads in a child copy of itself, so that a load that
// ends the process is caught and reported like one that hangs. The file that
// did it is kept as mutation-findings\<seed>-<load>.xml next to the program.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/tests/hostile_catalogues.h"

namespace {

// Runs as two processes of one program: the parent starts itself again with --child, waits and
// judges the exit status, while the child does the loading. In each round the child picks a seed
// file, mutates a copy, writes it to the scratch folder, calls LoadDB and checks the answers
// before it closes the catalogue. The input is on disk before LoadDB starts and stays until the
// next round, so the parent can still keep it after the child has died. The two meet in the
// scratch folder, named by the seed, and in the exit status.
constexpr DWORD kHangStatus = 124;

using LoadDBFn = int32_t(const wchar_t*, int32_t*);
using ReadTextDBFn = int32_t(int32_t, int32_t, wchar_t*, int32_t);
using ReadNumDBFn = void(int32_t, double*, int64_t);
using LoadErrorDBFn = int32_t(wchar_t*, int32_t);
using SetCatalogFolderFn = int32_t(const wchar_t*);
using CloseDBFn = void();

struct Options {
  long loads = 3000;
  double seconds = 0;  // when above 0, instead of loads
  std::uint32_t seed = 1;
  DWORD limitMs = 10000;
  bool child = false;
};

// The result has no trailing separator, so callers add their own: C:\t\catalg_mutation.exe gives
// C:\t.
std::wstring programFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring file(path, length);
  return file.substr(0, file.find_last_of(L"\\/"));
}

// Binary mode keeps CR LF pairs and other bytes as they are. A file that does not open gives an
// empty string, which mutate accepts.
std::string readFile(const std::wstring& path) {
  std::ifstream file(path.c_str(), std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

bool writeFile(const std::wstring& path, const std::string& bytes) {
  // CREATE_ALWAYS empties an existing file first, so a short input keeps no tail of a longer one
  // before it. The share mode of 0 means the handle must be closed before LoadDB can open the
  // file.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size();
  CloseHandle(file);
  return ok;
}

// The files mutated: the sample, the broken catalogue, the hostile table.
std::vector<std::string> seedFiles(const std::wstring& folder) {
  std::vector<std::string> seeds{readFile(folder + L"\\DBXtal.xml"),
                                 readFile(folder + L"\\testdata\\broken\\DBXtal.xml")};
  for (const xtaltest::HostileCatalogue& row : xtaltest::hostileCatalogues()) {
    // The limit bounds what a round has to copy, write and parse; a row of 99999 bytes is taken,
    // one of 100000 is not.
    if (row.bytes.size() < 100000) seeds.push_back(row.bytes);
  }
  return seeds;
}

// One to four changes of the kinds that have tripped XML readers.
std::string mutate(std::string bytes, std::mt19937& random) {
  const auto below = [&](std::size_t n) {
    return n == 0 ? std::size_t{0} : std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  static const char* const tokens[] = {"\xEF\xBB\xBF",
                                       "\xFF\xFE",
                                       "\xFE\xFF",
                                       "<?xml version=\"1.0\"?>",
                                       "<![CDATA[",
                                       "]]>",
                                       "<!--",
                                       "-->",
                                       "--",
                                       "<?pi ",
                                       "?>",
                                       "<?xml-stylesheet?>",
                                       " xmlns:x=\"urn:x\"",
                                       "x:",
                                       "&#x1F600;",
                                       "&#0;",
                                       "&#xD800;",
                                       "&amp;",
                                       "&",
                                       "<",
                                       ">",
                                       "</entry>",
                                       "<entry name=\"x\">",
                                       "<!DOCTYPE catalogue>",
                                       "encoding=\"UTF-16\"",
                                       "\xC0\xAF",
                                       "\xED\xA0\x80",
                                       "\xF4\x90\x80\x80",
                                       "\r",
                                       "\r\n",
                                       "\"",
                                       "'"};
  const int changes = below(2) == 0 ? 1 : 1 + static_cast<int>(below(4));
  for (int change = 0; change < changes; ++change) {
    const std::size_t at = below(bytes.size() + 1);
    switch (below(11)) {
      case 0:  // a bit flipped
        if (!bytes.empty()) bytes[below(bytes.size())] ^= static_cast<char>(1 << below(8));
        break;
      case 1:  // random bytes put in
        for (std::size_t n = 1 + below(8); n > 0; --n)
          bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       static_cast<char>(below(256)));
        break;
      case 2:  // a stretch taken out
        bytes.erase(at, 1 + below(64));
        break;
      case 3:  // cut short
        bytes.resize(at);
        break;
      case 4:  // a NUL
        bytes.insert(at, 1, '\0');
        break;
      case 5:  // a token that XML readers treat specially
        bytes.insert(at, tokens[below(std::size(tokens))]);
        break;
      case 6: {  // deep nesting
        std::string nest;
        for (std::size_t n = 1 + below(2000); n > 0; --n)
          nest += below(2) ? "<a>" : "<entry name=\"n\">";
        bytes.insert(at, nest);
        break;
      }
      case 7:  // a stretch copied elsewhere
        if (!bytes.empty()) {
          const std::size_t from = below(bytes.size());
          bytes.insert(at, bytes.substr(from, 1 + below(200)));
        }
        break;
      case 8: {  // a comment, instruction or CDATA section of up to 400 KiB, ended or not
        static const char* const shapes[][2] = {
            {"<!--", "-->"}, {"<?pi ", "?>"}, {"<![CDATA[", "]]>"}};
        const auto& shape = shapes[below(std::size(shapes))];
        bytes.insert(
            at, shape[0] + std::string(below(400 * 1024), 'x') + (below(4) != 0 ? shape[1] : ""));
        break;
      }
      case 9: {  // an entry with up to 2 000 attributes, some given twice
        const std::size_t entry = bytes.find("<entry ", below(bytes.size() + 1));
        if (entry == std::string::npos) break;
        std::string attributes;
        for (std::size_t n = 1 + below(2000), k = 0; k < n; ++k)
          attributes += " a" + std::to_string(below(n + 1)) + "=\"1\"";
        bytes.insert(entry + 6, attributes);
        break;
      }
      default:  // the start written as UTF-16 of either order
        if (below(2) == 0) {
          std::string wide = below(2) ? "\xFF\xFE" : "";
          for (char c : bytes.substr(0, 4096)) wide += std::string{c, '\0'};
          bytes = wide;
        } else {
          std::string wide = "\xFE\xFF";
          for (char c : bytes.substr(0, 4096)) wide += std::string{'\0', c};
          bytes = wide;
        }
        break;
    }
  }
  return bytes;
}

// Accepts UTF-16 without NULs in which surrogates come in pairs, high before low: D83D DE00
// passes, D83D alone or at the end fails. Length 0 passes, so the caller tests for an empty name
// itself.
bool cleanText(const wchar_t* text, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    const wchar_t unit = text[i];
    if (unit == 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 >= length || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      // Steps over the low half, which the next turn would otherwise reject as unpaired.
      ++i;
    }
  }
  return true;
}

// Function is a function type that GetProcAddress cannot check, so the aliases above must match
// the library's exports exactly.
template <typename Function>
Function* entry(HMODULE library, const char* name) {
  auto* function =
      reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  if (function == nullptr) {
    std::fprintf(stderr, "catalg_mutation: catalg.dll lacks %s\n", name);
    std::exit(2);
  }
  return function;
}

// The loads themselves, in the child. A watchdog ends the process with
// kHangStatus when one load takes longer than the limit.
int runLoads(const Options& options, const std::wstring& folder, const std::wstring& scratch) {
  const HMODULE library = LoadLibraryW((folder + L"\\catalg.dll").c_str());
  if (library == nullptr) {
    std::fprintf(stderr, "catalg_mutation: catalg.dll does not load\n");
    return 2;
  }
  auto* loadDB = entry<LoadDBFn>(library, "LoadDB");
  auto* readTextDB = entry<ReadTextDBFn>(library, "ReadTextDB");
  auto* readNumDB = entry<ReadNumDBFn>(library, "ReadNumDB");
  auto* loadErrorDB = entry<LoadErrorDBFn>(library, "LoadErrorDB");
  auto* closeDB = entry<CloseDBFn>(library, "CloseDB");
  // Must come before the first LoadDB, which is given a bare file name and looks for it in this
  // folder.
  if (entry<SetCatalogFolderFn>(library, "SetCatalogFolder")(scratch.c_str()) != 1) return 2;

  std::atomic<ULONGLONG> loadStarted{0};  // 0: no load running
  std::atomic<bool> finished{false};
  std::thread watchdog([&] {
    while (!finished) {
      // Read once into a local: a second read could find 0 after the test, and the time since 0
      // would look like a hang.
      const ULONGLONG started = loadStarted;
      if (started != 0 && GetTickCount64() - started > options.limitMs) {
        std::fprintf(stderr, "catalg_mutation: a LoadDB has not answered after %lu ms\n",
                     options.limitMs);
        std::fflush(stderr);
        // Ends the process although another thread is stuck inside the library. No buffers are
        // flushed on this path, hence the fflush before it.
        TerminateProcess(GetCurrentProcess(), kHangStatus);
      }
      Sleep(20);
    }
  });

  const std::vector<std::string> seeds = seedFiles(folder);
  // One generator serves the whole run, so the input of a load depends on all draws before it.
  // Repeating a load means running from the start with the same seed and seed files.
  std::mt19937 random(options.seed);
  const ULONGLONG start = GetTickCount64();
  long loads = 0, catalogues = 0, errors = 0, wrong = 0;
  std::vector<wchar_t> text(1 << 16);
  // The time is looked at only between loads, so the last load may run past the seconds asked for.
  for (; options.seconds > 0 ? GetTickCount64() - start < options.seconds * 1000
                             : loads < options.loads;
       ++loads) {
    // mutate takes its text by value, so the seeds stay intact and changes do not pile up from
    // load to load.
    const std::string bytes = mutate(
        seeds[std::uniform_int_distribution<std::size_t>(0, seeds.size() - 1)(random)], random);
    if (!writeFile(scratch + L"\\DBXtal.xml", bytes)) {
      std::fprintf(stderr, "catalg_mutation: cannot write the input\n");
      return 2;
    }
    // A negative start value exposes a LoadDB that never writes the field count, through the check
    // below.
    int32_t fieldCount = -1;
    loadStarted = GetTickCount64();
    const int32_t count = loadDB(L"DBXtal.xml", &fieldCount);
    // Cleared at once, so that reading the answers and preparing the next file do not count
    // towards the limit.
    loadStarted = 0;
    const int32_t errorLength = loadErrorDB(text.data(), static_cast<int32_t>(text.size()));
    if (count > 0) {
      ++catalogues;
      // Records count from 1, and field 1 is the name. Only the first 100 are read, which bounds
      // the work for a large catalogue.
      for (int32_t record = 1; record <= count && record <= 100; ++record) {
        const int32_t length =
            readTextDB(record, 1, text.data(), static_cast<int32_t>(text.size()));
        // The length returned is that of the full text even when the buffer cut it, so the check
        // stops at the 65535 units that fit before the NUL.
        if (length == 0 || !cleanText(text.data(), std::min<int32_t>(length, 65535))) ++wrong;
        double values[8];
        // The last argument is the highest index, not a count: 7 fills all 8 numbers. Their values
        // are not judged.
        readNumDB(record, values, 7);
      }
      // A catalogue and a load error exclude each other: 3 records with an error text count as
      // wrong.
      if (errorLength != 0) ++wrong;
    } else if (errorLength > 0) {
      ++errors;
    } else {
      ++catalogues;  // a well-formed catalogue without entries
    }
    // Also catches a negative count, which the branches above file under errors or empty
    // catalogues. A field count of 256 passes, 257 does not.
    if (count < 0 || fieldCount < 0 || fieldCount > 256) ++wrong;
    if (wrong > 0) {
      std::fprintf(stderr, "catalg_mutation: load %ld answered what no catalogue holds\n", loads);
      // The flag must be set before the join, or the watchdog would loop for ever; the join must
      // come before the return, since destroying a thread still joinable ends the process.
      finished = true;
      watchdog.join();
      return 1;
    }
    closeDB();
  }
  finished = true;
  watchdog.join();
  std::printf(
      "catalg_mutation: %ld loads in %.1f s from seed %u: %ld catalogues, %ld load errors; "
      "no hang, no ended process, every answer a catalogue or a load error\n",
      loads, static_cast<double>(GetTickCount64() - start) / 1000, options.seed, catalogues,
      errors);
  return 0;
}

// An option that lacks its value falls through to the usage text. Taking the value advances i, so
// it is not read as an option; a repeated option overrides the earlier one.
Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool hasValue = i + 1 < argc;
    if (argument == "--loads" && hasValue) {
      options.loads = std::atol(argv[++i]);
    } else if (argument == "--seconds" && hasValue) {
      options.seconds = std::atof(argv[++i]);
    } else if (argument == "--seed" && hasValue) {
      options.seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (argument == "--limit-ms" && hasValue) {
      options.limitMs = static_cast<DWORD>(std::strtoul(argv[++i], nullptr, 10));
    } else if (argument == "--child") {
      options.child = true;
    } else {
      std::fprintf(stderr,
                   "usage: catalg_mutation [--loads N | --seconds S] [--seed K] [--limit-ms L]\n");
      std::exit(2);
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  const std::wstring folder = programFolder();
  // Both processes work out the same path from the seed, so runs going on at the same time need
  // different seeds.
  const std::wstring scratch = folder + L"\\mutation-" + std::to_wstring(options.seed);
  // The result is not looked at because the folder normally exists already when the child gets
  // here.
  CreateDirectoryW(scratch.c_str(), nullptr);
  if (options.child) return runLoads(options, folder, scratch);

  // The child gets the parent's whole command line, and so the same seed, length and limit.
  // CreateProcessW may write into this buffer, so it has to be a modifiable string.
  std::wstring command = GetCommandLineW();
  command += L" --child";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "catalg_mutation: cannot start the loads (error %lu)\n", GetLastError());
    return 2;
  }
  // No time limit here: a stuck load is ended by the child's own watchdog.
  WaitForSingleObject(process.hProcess, INFINITE);
  // Starts as a failure, so a status that cannot be read does not pass for success. It is asked
  // for only after the wait, as a running process has no final status.
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (status == 0) {
    // The file goes first, because RemoveDirectoryW removes only an empty folder.
    DeleteFileW((scratch + L"\\DBXtal.xml").c_str());
    RemoveDirectoryW(scratch.c_str());
    return 0;
  }
  // The input of the last load is still in the scratch folder.
  const std::wstring findings = folder + L"\\mutation-findings";
  CreateDirectoryW(findings.c_str(), nullptr);
  // The second number is the system's tick count in milliseconds, so repeated runs of one seed
  // keep separate files: seed 7 at tick 5000 gives 7-5000.xml.
  const std::wstring kept = findings + L"\\" + std::to_wstring(options.seed) + L"-" +
                            std::to_wstring(GetTickCount64()) + L".xml";
  CopyFileW((scratch + L"\\DBXtal.xml").c_str(), kept.c_str(), FALSE);
  // A crash leaves its exception code as the status, such as 3221225477 for an access violation,
  // and gets the last wording.
  const char* what = status == kHangStatus ? "stopped at a load that did not answer"
                     : status == 1         ? "stopped at a wrong answer"
                                           : "ended with the process";
  std::fprintf(stderr, "catalg_mutation: the loads %s (status %lu); the last input is %ls\n", what,
               status, kept.c_str());
  return 1;
}
