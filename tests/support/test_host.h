// The test suites' side of the boundary: they act as a host. They load the
// plug-in by path, find exports by name and hand over memory built as raw
// bytes at the offsets of the host's record layouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host_records/host_records.h"

namespace hxtest {

// The host's record layouts: the one table outside the plug-in.
using namespace xtal::records;

// Run-time failures as a Windows host receives them.
constexpr std::uint32_t kRangeError = 0xC000008C;
constexpr std::uint32_t kOverflowError = 0xC0000095;
constexpr std::uint32_t kNoMemory = 0xC0000017;

// A library of the build, loaded from the folder of the test program.
class BuiltLibrary {
 public:
  // base "HepXtal" loads HepXtal.dll or libHepXtal.so.
  explicit BuiltLibrary(const std::string& base);
  ~BuiltLibrary();
  BuiltLibrary(const BuiltLibrary&) = delete;
  BuiltLibrary& operator=(const BuiltLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  std::uint64_t handle() const { return reinterpret_cast<std::uint64_t>(handle_); }
  void* symbol(const char* name) const;

  template <typename Function>
  Function* function(const char* name) const {
    return reinterpret_cast<Function*>(symbol(name));
  }

 private:
  void* handle_ = nullptr;
};

// What a host that handles exceptions by unwinding saw of one.
struct HandledException {
  bool raised = false;
  std::uint32_t code = 0;
  std::uint32_t flags = 0;
  std::vector<std::uintptr_t> parameters;
};

// Runs call as a host that handles every exception by unwinding to here: on
// Windows a frame-based handler, as __try/__except(EXCEPTION_EXECUTE_HANDLER)
// would be; in the portable build catch clauses that know the plug-in's
// run-time failures (as their status codes) and the doubles' faults. The
// frames of `call` should hold nothing that needs a destructor: under Wine an
// unwinding structured exception runs none.
HandledException handledByUnwinding(const std::function<void()>& call);

// Runs call on a worker thread, handling by unwinding, and answers the status
// code of what it raised (kRangeError, kOverflowError, kNoMemory), or 0 when
// it returned normally.
std::uint32_t failureOf(const std::function<void()>& call);

// Runs call on another thread; false when it has not finished in time (a lock
// left held, for instance).
bool finishesOnOtherThread(const std::function<void()>& call, int timeoutMilliseconds = 10000);

// Memory whose last byte is followed by an inaccessible page, so that any
// access past the end faults.
class GuardedMemory {
 public:
  explicit GuardedMemory(std::size_t bytes);
  ~GuardedMemory();
  GuardedMemory(const GuardedMemory&) = delete;
  GuardedMemory& operator=(const GuardedMemory&) = delete;

  std::byte* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void* mapping_ = nullptr;
  std::size_t mappingSize_ = 0;
  std::byte* data_ = nullptr;
  std::size_t size_ = 0;
};

// A UTF-16 host text buffer of `capacity` units that ends at a guard page.
class GuardedText {
 public:
  explicit GuardedText(std::size_t capacity, char16_t fill = u'#');
  void* data() const { return memory_.data(); }
  std::int32_t capacity() const { return static_cast<std::int32_t>(capacity_); }
  void set(const std::u16string& text);  // text with its NUL, when it fits
  // The units up to the first NUL, or all units when there is none.
  std::u16string text() const;
  char16_t unit(std::size_t i) const { return get<char16_t>(memory_.data(), 2 * i); }

 private:
  GuardedMemory memory_;
  std::size_t capacity_;
};

// A host array: the array variable, and a guarded block holding the 64-bit
// count and then `count` records of `recordSize` bytes.
class HostArrayMemory {
 public:
  HostArrayMemory(std::size_t recordSize, std::int64_t count, std::byte fill = std::byte{0});
  // The address of the array variable, as handed to the plug-in.
  void* variable() { return &first_; }
  std::byte* record(std::size_t i) const {
    return static_cast<std::byte*>(first_) + recordSize_ * i;
  }
  // Makes the variable hold null: an empty array.
  void setNull() { first_ = nullptr; }
  void setCount(std::int64_t count) { put(memory_.data(), 0, count); }

 private:
  GuardedMemory memory_;
  std::size_t recordSize_;
  void* first_;
};

// The report messages a host window receives, and the size of its buffer.
constexpr std::uint32_t kReportFirstNotice = 1028;
constexpr std::uint32_t kReportBufferRequest = 1029;
constexpr std::uint32_t kReportSecondNotice = 1030;
constexpr std::size_t kReportBufferUnits = 10000;

// A host window for error reports. It answers the buffer request (1029) with
// a buffer of its own (10000 units, ending at a guard page) and logs every
// message it receives, with the text the buffer holds at each notice.
// On Windows it is a message-only window of the thread that creates it, and
// waits in failureOf / finishesOnOtherThread keep its messages flowing; on
// the portable build its handle is the address of a function. One at a time.
class ReportRecorder {
 public:
  struct Message {
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    std::u16string text;  // the buffer's text at 1028 and 1030
  };

  ReportRecorder();
  ~ReportRecorder();
  ReportRecorder(const ReportRecorder&) = delete;
  ReportRecorder& operator=(const ReportRecorder&) = delete;

  std::uint64_t handle() const { return handle_; }
  std::uintptr_t bufferAddress() const { return reinterpret_cast<std::uintptr_t>(buffer_.data()); }
  const std::vector<Message>& messages() const { return messages_; }
  // The texts of the reports received: the buffer's text at each 1028.
  std::vector<std::u16string> reports() const;
  void clear() { messages_.clear(); }

  // Answer 1029 with 0: no buffer.
  void giveNoBuffer() { giveBuffer_ = false; }

  // Called on each message, after it is logged; a test may call back into
  // the plug-in from here.
  std::function<void(std::uint32_t message)> onMessage;

  // Handles one message; answers what the window answers.
  std::intptr_t receive(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

 private:
  std::uint64_t handle_ = 0;
  GuardedMemory buffer_{kReportBufferUnits * sizeof(char16_t)};
  bool giveBuffer_ = true;
  std::vector<Message> messages_;
};

// UTF-16 text for failure messages, as UTF-8.
std::string utf8(const std::u16string& text);

}  // namespace hxtest
