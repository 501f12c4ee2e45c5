// Shared pieces of the fuzz targets: exact-size host buffers and the outcome
// rules every export call must keep.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "library_doubles.h"
#include "localized_texts.h"
#include "plugin/exports.h"
#include "test_host.h"

namespace hxfuzz {

// A heap block of exactly `bytes` bytes; AddressSanitizer reports any access
// outside it.
class ExactBuffer {
 public:
  explicit ExactBuffer(std::size_t bytes)
      : bytes_(bytes), data_(new std::byte[bytes == 0 ? 1 : bytes]) {}
  std::byte* data() const { return data_.get(); }
  std::size_t size() const { return bytes_; }

 private:
  std::size_t bytes_;
  std::unique_ptr<std::byte[]> data_;
};

// HostFault: an exception of the host's own code (a double's DoubleFault),
// passed on to the caller.
enum class Outcome { Returned, RangeError, OverflowError, NoMemory, HostFault };

// The host fault the last call ended with.
inline DoubleFault& lastHostFault() {
  static DoubleFault fault;
  return fault;
}

// Runs a call and classifies how it ended; any other exception escapes and
// is reported by the fuzzer as a crash.
template <typename Call>
Outcome outcomeOf(Call&& call) {
  try {
    call();
    return Outcome::Returned;
  } catch (const std::range_error&) {
    return Outcome::RangeError;
  } catch (const std::overflow_error&) {
    return Outcome::OverflowError;
  } catch (const std::bad_alloc&) {
    return Outcome::NoMemory;
  } catch (const DoubleFault& fault) {
    lastHostFault() = fault;
    return Outcome::HostFault;
  }
}

// A fault for a double to raise: code, flags and parameters from the input.
inline DoubleFault consumeFault(FuzzedDataProvider& in) {
  DoubleFault fault{};
  fault.code = in.ConsumeIntegral<std::uint32_t>();
  fault.flags = in.ConsumeIntegral<std::uint32_t>();
  fault.parameterCount = in.ConsumeIntegralInRange<std::uint32_t>(0, 15);
  for (std::uint32_t i = 0; i < fault.parameterCount; ++i) {
    fault.parameters[i] = in.ConsumeIntegral<std::uintptr_t>();
  }
  return fault;
}

// Whether the host received the very fault its library raised.
inline bool sameFault(const DoubleFault& got, const DoubleFault& raised) {
  if (got.code != raised.code || got.flags != raised.flags ||
      got.parameterCount != raised.parameterCount) {
    return false;
  }
  return std::equal(raised.parameters, raised.parameters + raised.parameterCount, got.parameters);
}

// The outcome a capacity argument must give where the export writes text.
inline Outcome capacityOutcome(std::int32_t capacity) {
  if (capacity == INT32_MIN) return Outcome::OverflowError;
  return capacity < 1 ? Outcome::RangeError : Outcome::Returned;
}

inline void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "violated: %s\n", what);
    std::abort();
  }
}

inline std::u16string readUnits(const std::byte* buffer, std::size_t count) {
  std::u16string text(count, u'\0');
  std::memcpy(text.data(), buffer, count * sizeof(char16_t));
  return text;
}

// Binds the plug-in through PElectro with a module table in host memory of
// its exact size, one TModuleRow per (name, handle).
inline void bindModules(std::uint64_t hostWnd, const std::vector<hxtest::ModuleRow>& rows,
                        std::uint16_t language = 9) {
  namespace TModuleRow = hxtest::TModuleRow;
  ExactBuffer table(hxtest::kArrayCountSize + TModuleRow::size * rows.size());
  std::memset(table.data(), 0, table.size());
  const auto count = static_cast<std::int64_t>(rows.size());
  std::memcpy(table.data(), &count, sizeof count);
  std::byte* first = table.data() + hxtest::kArrayCountSize;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    hxtest::putModuleRow(first + TModuleRow::size * i, rows[i]);
  }
  PElectro(0, hostWnd, language, &first);
}

// A text of up to maxUnits units: from `alphabet` most of the time, otherwise
// any unit but NUL.
inline std::u16string consumeUnits(FuzzedDataProvider& in, std::size_t maxUnits,
                                   std::u16string_view alphabet) {
  const std::size_t length = in.ConsumeIntegralInRange<std::size_t>(0, maxUnits);
  std::u16string text;
  while (text.size() < length && in.remaining_bytes() > 0) {
    const std::uint8_t pick = in.ConsumeIntegral<std::uint8_t>();
    if (pick < 0xE0) {
      text += alphabet[pick % alphabet.size()];
    } else {
      text += static_cast<char16_t>(in.ConsumeIntegralInRange<std::uint16_t>(1, 0xFFFF));
    }
  }
  return text;
}

// A host array in a block of its exact size: the signed 64-bit record count,
// then `count` records of `recordSize` bytes, each byte `fill`. The array
// variable holds the address of record 0, or null for an empty array.
class ExactArray {
 public:
  ExactArray(std::size_t recordSize, std::size_t count, std::uint8_t fill, bool null = false)
      : recordSize_(recordSize), block_(hxtest::kArrayCountSize + recordSize * count) {
    std::memset(block_.data(), fill, block_.size());
    const auto stored = static_cast<std::int64_t>(count);
    std::memcpy(block_.data(), &stored, hxtest::kArrayCountSize);
    first_ = null ? nullptr : block_.data() + hxtest::kArrayCountSize;
  }
  ExactArray(const ExactArray&) = delete;
  ExactArray& operator=(const ExactArray&) = delete;

  // The address of the array variable, as a host hands it over.
  void* variable() { return &first_; }
  std::byte* record(std::size_t i) const {
    return block_.data() + hxtest::kArrayCountSize + recordSize_ * i;
  }
  // The whole block, count included.
  std::vector<std::byte> bytes() const {
    return std::vector<std::byte>(block_.data(), block_.data() + block_.size());
  }
  // Whether the block holds these bytes (one memcmp: a byte-wise comparison
  // would be traced at every byte by the fuzzer).
  bool holds(const std::vector<std::byte>& expected) const {
    return expected.size() == block_.size() &&
           std::memcmp(expected.data(), block_.data(), block_.size()) == 0;
  }

 private:
  std::size_t recordSize_;
  ExactBuffer block_;
  std::byte* first_;
};

// The symbol geometry PointCompo writes: 16 x 16, two pins, pin 0 at (8, 0)
// and pin 1 at (8, 15), both in state 0.
inline void putSymbolGeometry(std::byte* record) {
  namespace TCompoRec = hxtest::TCompoRec;
  hxtest::put<std::uint16_t>(record, TCompoRec::symbolWidth, 16);
  hxtest::put<std::uint16_t>(record, TCompoRec::symbolHeight, 16);
  hxtest::put<std::uint16_t>(record, TCompoRec::pinCount, 2);
  const std::uint16_t pinY[] = {0, 15};
  for (std::size_t pin = 0; pin < 2; ++pin) {
    std::byte* at = record + TCompoRec::pins + TCompoRec::pinSize * pin;
    hxtest::put<std::uint16_t>(at, TCompoRec::pinX, 8);
    hxtest::put<std::uint16_t>(at, TCompoRec::pinY, pinY[pin]);
    hxtest::put<std::uint8_t>(at, TCompoRec::pinState, 0);
  }
}

// The kind name MakeCompo and ChangeCompo write: "Xtal" and six NUL units.
inline void putKindName(std::byte* record) {
  namespace TCompoRec = hxtest::TCompoRec;
  constexpr char16_t kKindName[] = u"Xtal";
  for (std::size_t i = 0; i < TCompoRec::kindName.count; ++i) {
    hxtest::put(record, TCompoRec::kindName.unit(i), i < 4 ? kKindName[i] : u'\0');
  }
}

// The reports the window received since it was last cleared: none for
// number 0, otherwise exactly one, ending with that number.
inline void requireReport(const hxtest::ReportRecorder& window, int number) {
  const std::vector<std::u16string> reports = window.reports();
  if (number == 0) {
    require(reports.empty(), "unexpected report");
    return;
  }
  const std::string text = " " + std::to_string(number);
  const std::u16string tail(text.begin(), text.end());
  require(reports.size() == 1 && reports[0].size() > tail.size() &&
              reports[0].compare(reports[0].size() - tail.size(), tail.size(), tail) == 0,
          "not exactly the one report of its number");
}

// The host window the targets bind the plug-in to, for its reports.
inline hxtest::ReportRecorder& reportWindow() {
  static hxtest::ReportRecorder instance;
  return instance;
}

// The catalogue double `variant` for one input: empty when the input starts,
// and emptied again, with the report window, when it ends. An input frees so
// what it made the doubles keep (records, the call log, reports): libFuzzer
// runs an input that ends with more allocations than frees a second time, and
// then looks for leaks, which made some targets half as fast.
class InputCatalogue {
 public:
  explicit InputCatalogue(const std::string& variant)
      : catalogue_(hxtest::CatalogueDouble::get(variant)) {
    catalogue_.reset();
  }
  ~InputCatalogue() {
    catalogue_.reset();
    reportWindow().clear();
  }
  InputCatalogue(const InputCatalogue&) = delete;
  InputCatalogue& operator=(const InputCatalogue&) = delete;

  hxtest::CatalogueDouble& get() const { return catalogue_; }

 private:
  hxtest::CatalogueDouble& catalogue_;
};

// Perhaps a fault of the host's own, from the input, that the complete
// catalogue double (variant "catalg") raises at one of `entryPoints`; and
// what the plug-in must leave of the bracket then. A fault ends the call and
// reaches the host as raised, once the catalogue is closed; CloseDB's own
// fault does so only when no run-time error is ending the call already.
class CatalogueFault {
 public:
  CatalogueFault(FuzzedDataProvider& in, hxtest::CatalogueDouble& catalogue,
                 const std::string& variant, const std::array<const char*, 3>& entryPoints)
      : at_(variant == "catalg" && in.ConsumeBool() ? in.PickValueInArray(entryPoints) : ""),
        fault_(consumeFault(in)),
        hasCloseDB_(variant != "catalg_without_CloseDB") {
    if (*at_ != '\0') catalogue.raiseAt(at_, fault_);
  }

  bool raises(const char* entryPoint) const { return std::strcmp(at_, entryPoint) == 0; }
  const DoubleFault& fault() const { return fault_; }

  // Opening the catalogue: LoadDB's line of the call log; false when it
  // raises.
  bool opens(std::string& log) const {
    log = raises("LoadDB") ? "LoadDB(DBXtal.xml) raised\n" : "LoadDB(DBXtal.xml)\n";
    return !raises("LoadDB");
  }
  // What closing the opened catalogue adds to the call log.
  std::string closing() const {
    if (!hasCloseDB_) return "";
    return raises("CloseDB") ? "CloseDB() raised\n" : "CloseDB()\n";
  }
  // Whether the double is left open once the catalogue was opened.
  bool leftOpen() const { return !hasCloseDB_ || raises("CloseDB"); }

  // Whether the call log is the expected one. After a fault of LoadDB,
  // closing what may not have opened is harmless.
  bool logMatches(const std::string& calls, const std::string& expected) const {
    return calls == expected || (raises("LoadDB") && calls == expected + "CloseDB()\n");
  }

 private:
  const char* at_;
  DoubleFault fault_;
  bool hasCloseDB_;
};

// The catalogue heading a host sees for `language`: the language's own, the
// English one for a language without texts.
inline const std::u16string& headingIn(std::uint16_t language) {
  const hxtest::LocalizedTexts* english = nullptr;
  for (const hxtest::LocalizedTexts& texts : hxtest::kLocalizedTexts) {
    if (texts.language == language) return texts.heading;
    if (texts.language == 9) english = &texts;
  }
  return english->heading;
}

// Writes a value into host memory of its exact size and reads it back.
template <typename T>
void store(ExactBuffer& at, T value) {
  std::memcpy(at.data(), &value, sizeof value);
}
template <typename T>
T load(const ExactBuffer& at) {
  T value;
  std::memcpy(&value, at.data(), sizeof value);
  return value;
}

}  // namespace hxfuzz
