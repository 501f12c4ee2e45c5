// The test host of the portable build.
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "doubles.h"
#include "test_host.h"

namespace hxtest {
namespace {

// The result keeps its trailing slash. readlink adds no NUL, so the string is built from the
// returned length. If readlink fails the result is empty: npos + 1 wraps to 0.
std::string programFolder() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string folder(path, length > 0 ? static_cast<std::size_t>(length) : 0);
  return folder.substr(0, folder.find_last_of('/') + 1);
}

// Reports go to the recorder constructed last, so a test should keep one alive at a time; with
// none, a report is answered 0.
ReportRecorder* activeWindow = nullptr;

// The window handle of the portable build: a function shaped like SendMessageW.
std::intptr_t reportWindowFunction(std::uint64_t, std::uint32_t message, std::uintptr_t wParam,
                                   std::intptr_t lParam) {
  return activeWindow != nullptr ? activeWindow->receive(message, wParam, lParam) : 0;
}

}  // namespace

BuiltLibrary::BuiltLibrary(const std::string& base) {
  const std::string path = programFolder() + "lib" + base + ".so";
  // RTLD_NOW makes an unresolved function fail here, as a null handle, not at its first call.
  // RTLD_LOCAL keeps the equally named exports of different variants apart.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

BuiltLibrary::~BuiltLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* BuiltLibrary::symbol(const char* name) const { return dlsym(handle_, name); }

// The portable build raises run-time failures as C++ exceptions, and the
// doubles throw their faults.
HandledException handledByUnwinding(const std::function<void()>& call) {
  HandledException seen;
  const auto failed = [&seen](std::uint32_t code) {
    seen.raised = true;
    seen.code = code;
  };
  // Exception types not listed below pass through to the caller; on the thread started by
  // failureOf they would terminate the program.
  try {
    call();
  } catch (const DoubleFault& fault) {
    failed(fault.code);
    seen.flags = fault.flags;
    seen.parameters.assign(fault.parameters, fault.parameters + fault.parameterCount);
  } catch (const std::range_error&) {
    failed(kRangeError);
  } catch (const std::overflow_error&) {
    failed(kOverflowError);
  } catch (const std::bad_alloc&) {
    failed(kNoMemory);
  }
  return seen;
}

std::uint32_t failureOf(const std::function<void()>& call) {
  std::uint32_t code = 0;
  // Capturing locals by reference works because join comes before the return. The code stays 0
  // when nothing was raised.
  std::thread worker([&] { code = handledByUnwinding(call).code; });
  worker.join();
  return code;
}

bool finishesOnOtherThread(const std::function<void()>& call, int timeoutMilliseconds) {
  // Shared with the detached thread, which may still be running after a timeout; `call` is copied
  // for the same reason. Whatever the callable itself refers to must live as long as that thread.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([call, done] {
    call();
    done->set_value();
  }).detach();
  return finished.wait_for(std::chrono::milliseconds(timeoutMilliseconds)) ==
         std::future_status::ready;
}

GuardedMemory::GuardedMemory(std::size_t bytes) : size_(bytes) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Rounds up to whole pages and adds one inaccessible page. With 4096-byte pages, 5000 bytes give
  // 8192 usable and data_ starts at offset 3192, so touching byte 5000 faults at once. The start
  // is therefore aligned only as far as the size allows.
  const std::size_t usable = (bytes + page - 1) / page * page;
  mappingSize_ = usable + page;
  mapping_ =
      mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping_ == MAP_FAILED) throw std::bad_alloc();
  mprotect(static_cast<std::byte*>(mapping_) + usable, page, PROT_NONE);
  data_ = static_cast<std::byte*>(mapping_) + usable - bytes;
}

GuardedMemory::~GuardedMemory() { munmap(mapping_, mappingSize_); }

ReportRecorder::ReportRecorder() {
  activeWindow = this;
  // Every recorder has this same handle value; activeWindow decides which one receives.
  handle_ = reinterpret_cast<std::uint64_t>(&reportWindowFunction);
}

ReportRecorder::~ReportRecorder() { activeWindow = nullptr; }

}  // namespace hxtest
