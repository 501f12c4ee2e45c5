// A programmable catalogue library with a call log.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "doubles.h"
#include "raise_fault.h"

namespace {

// Element i of `records` answers for record number i + 1. Records may hold different numbers of
// values: LoadDB reports the longest and ReadNumDB pads the shorter ones with 0.
struct Record {
  std::u16string name;
  std::vector<double> values;
};

// Guards all the state below. It is not recursive, so an entry point must call raiseIfArmed before
// taking its own guard.
std::mutex mutex;
std::vector<Record> records;
// While this is false LoadDB counts the records itself and ignores the two answers below, which is
// why a reset need not clear them.
bool countsSet = false;
std::int32_t recordCountAnswer = 0;
std::int32_t fieldCountAnswer = 0;
bool open = false;
std::string log;
std::map<std::string, DoubleFault> armed;  // by entry point

[[maybe_unused]] std::string narrow(const char16_t* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text)
    out += *text < 0x80 ? static_cast<char>(*text) : '?';
  return out;
}

// Takes no lock: the caller must already hold `mutex`.
void logCall(const std::string& line) { log += line + "\n"; }

// Raises the fault armed for entry point `name`, once, after logging the
// call; the lock is released first, since a structured exception may unwind
// this frame without running its destructors.
void raiseIfArmed(const char* name, const std::string& call) {
  std::optional<DoubleFault> fault;
  {
    std::lock_guard<std::mutex> guard(mutex);
    const auto found = armed.find(name);
    if (found == armed.end()) return;
    fault = found->second;
    // Disarmed before raising, so the next call of the same entry point answers normally.
    armed.erase(found);
    logCall(call + " raised");
  }
  raiseFault(*fault);
}

}  // namespace

extern "C" {

void CatalgReset() {
  std::lock_guard<std::mutex> guard(mutex);
  records.clear();
  countsSet = false;
  open = false;
  log.clear();
  armed.clear();
}

void CatalgRaiseAt(const char* name, const DoubleFault* fault) {
  std::lock_guard<std::mutex> guard(mutex);
  if (fault == nullptr) {
    armed.erase(name);
  } else {
    armed[name] = *fault;
  }
}

void CatalgAddRecord(const char16_t* name, const double* values, std::int32_t count) {
  std::lock_guard<std::mutex> guard(mutex);
  // Copies the name and the values, so the caller's buffers need not outlive the call.
  records.push_back({name, std::vector<double>(values, values + count)});
}

void CatalgSetCounts(std::int32_t recordCount, std::int32_t fieldCount) {
  std::lock_guard<std::mutex> guard(mutex);
  countsSet = true;
  recordCountAnswer = recordCount;
  fieldCountAnswer = fieldCount;
}

std::size_t CatalgLog(char* out, std::size_t capacity) {
  std::lock_guard<std::mutex> guard(mutex);
  if (capacity > 0) {
    // Keeps one byte for the NUL: a 10-byte log and a capacity of 4 give 3 bytes copied and 10
    // returned. With capacity 0 nothing is written, so `out` may be null when only the length is
    // wanted.
    const std::size_t count = std::min(log.size(), capacity - 1);
    std::memcpy(out, log.data(), count);
    out[count] = 0;
  }
  return log.size();
}

void CatalgClearLog() {
  std::lock_guard<std::mutex> guard(mutex);
  log.clear();
}

std::int32_t CatalgIsOpen() {
  std::lock_guard<std::mutex> guard(mutex);
  return open ? 1 : 0;
}

#ifndef WITHOUT_LoadDB
std::int32_t LoadDB(const char16_t* fileName, std::int32_t* fieldCount) {
  // A raised call ends here, leaving `open` and *fieldCount untouched.
  raiseIfArmed("LoadDB", "LoadDB(" + narrow(fileName) + ")");
  std::lock_guard<std::mutex> guard(mutex);
  logCall("LoadDB(" + narrow(fileName) + ")");
  open = true;
  if (countsSet) {
    *fieldCount = fieldCountAnswer;
    return recordCountAnswer;
  }
  // Records with 3 and 5 values give a field count of 5; with no records both counts are 0.
  std::size_t fields = 0;
  for (const Record& record : records) fields = std::max(fields, record.values.size());
  *fieldCount = static_cast<std::int32_t>(fields);
  return static_cast<std::int32_t>(records.size());
}
#endif

#ifndef WITHOUT_ReadPCharDB
// Writes at most 255 units and a NUL, as the library's contract says.
void ReadPCharDB(std::int32_t recordNo, std::int32_t fieldNo, char16_t* buffer) {
  raiseIfArmed("ReadPCharDB",
               "ReadPCharDB(" + std::to_string(recordNo) + "," + std::to_string(fieldNo) + ")");
  std::lock_guard<std::mutex> guard(mutex);
  logCall("ReadPCharDB(" + std::to_string(recordNo) + "," + std::to_string(fieldNo) + ")");
  std::u16string name;
  // The sign is tested first, because a negative number cast to size_t would be huge. A record out
  // of range, or a field other than 1, leaves the name empty and the buffer gets just a NUL.
  if (recordNo >= 1 && static_cast<std::size_t>(recordNo) <= records.size() && fieldNo == 1) {
    name = records[static_cast<std::size_t>(recordNo) - 1].name.substr(0, 255);
  }
  std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(char16_t));
}
#endif

#ifndef WITHOUT_ReadNumDB
// Fills values[0..lastIndex]; fields the record lacks are 0.
void ReadNumDB(std::int32_t recordNo, double* values, std::int64_t lastIndex) {
  raiseIfArmed("ReadNumDB", "ReadNumDB(" + std::to_string(recordNo) + ")");
  std::lock_guard<std::mutex> guard(mutex);
  logCall("ReadNumDB(" + std::to_string(recordNo) + "," + (values ? "values" : "null") + "," +
          std::to_string(lastIndex) + ")");
  const Record* record = nullptr;
  if (recordNo >= 1 && static_cast<std::size_t>(recordNo) <= records.size()) {
    record = &records[static_cast<std::size_t>(recordNo) - 1];
  }
  // The bound is inclusive: lastIndex 3 writes four values, and a record with two values gives
  // those two, then 0, 0. A negative lastIndex or a null array writes nothing, though the call is
  // still logged.
  for (std::int64_t i = 0; values != nullptr && i <= lastIndex; ++i) {
    const auto index = static_cast<std::size_t>(i);
    values[index] = record != nullptr && index < record->values.size() ? record->values[index] : 0;
  }
}
#endif

#ifndef WITHOUT_CloseDB
void CloseDB() {
  raiseIfArmed("CloseDB", "CloseDB()");
  std::lock_guard<std::mutex> guard(mutex);
  logCall("CloseDB()");
  open = false;
}
#endif

}  // extern "C"
