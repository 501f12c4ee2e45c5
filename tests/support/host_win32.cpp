// The test host on Windows (and Wine).
#include <windows.h>

#include <mutex>
#include <string>

#include "test_host.h"

namespace hxtest {
namespace {

std::wstring programFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// The exception handled by unwinding on this thread now, for the filter.
thread_local HandledException* handling = nullptr;

// GCC's own C++ exceptions travel as structured exceptions of this code; they
// are left to the C++ handlers.
constexpr DWORD kGccException = 0x20474343;

}  // namespace
}  // namespace hxtest

// The filter of the region below: keeps what the exception carries and has it
// handled there. Named by the region's scope table, hence its plain name.
extern "C" __attribute__((used)) LONG hxTestHostFilter(EXCEPTION_POINTERS* pointers, void*) {
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  if (record.ExceptionCode == hxtest::kGccException) return EXCEPTION_CONTINUE_SEARCH;
  hxtest::HandledException& seen = *hxtest::handling;
  seen.raised = true;
  seen.code = record.ExceptionCode;
  seen.flags = record.ExceptionFlags;
  seen.parameters.assign(record.ExceptionInformation,
                         record.ExceptionInformation + record.NumberParameters);
  return EXCEPTION_EXECUTE_HANDLER;
}

namespace hxtest {
namespace {

// What __try { call(); } __except (EXCEPTION_EXECUTE_HANDLER) {} would do,
// marked by hand in the function's unwind data for __C_specific_handler (GCC
// has no __try): the region's start, end, filter and the target the system
// unwinds to. Kept in a section of its own, never inlined or cloned, so that
// its labels exist once.
__attribute__((noinline, noclone, section(".text$hx_test_host"))) void callHandlingByUnwinding(
    const std::function<void()>* call) {
  asm volatile(
      ".l_hx_test_start:\n\t"
      ".seh_handler __C_specific_handler, @except\n\t"
      ".seh_handlerdata\n\t"
      ".long 1\n\t"
      ".rva .l_hx_test_start, .l_hx_test_end, hxTestHostFilter, .l_hx_test_end\n\t"
      ".section .text$hx_test_host,\"x\"" ::
          : "memory");
  (*call)();
  asm volatile(
      "nop\n"
      ".l_hx_test_end:\n\t"
      "nop" ::
          : "memory");
}

std::mutex failureMutex;

// Waits for a thread while delivering messages sent to this thread's windows,
// so that a report sent from the worker reaches a ReportRecorder of this thread.
bool waitPumping(HANDLE thread, DWORD timeoutMilliseconds) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMilliseconds;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (timeoutMilliseconds != INFINITE && now >= deadline) return false;
    const DWORD wait =
        timeoutMilliseconds == INFINITE ? INFINITE : static_cast<DWORD>(deadline - now);
    const DWORD result = MsgWaitForMultipleObjects(1, &thread, FALSE, wait, QS_SENDMESSAGE);
    if (result == WAIT_OBJECT_0) return true;
    if (result != WAIT_OBJECT_0 + 1) return false;
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // delivers sent messages
  }
}

LRESULT CALLBACK reportWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* target = reinterpret_cast<ReportRecorder*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (target != nullptr && message >= WM_USER) return target->receive(message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

DWORD WINAPI runCall(void* call) {
  (*static_cast<const std::function<void()>*>(call))();
  return 0;
}

}  // namespace

BuiltLibrary::BuiltLibrary(const std::string& base) {
  const std::wstring path = programFolder() + std::wstring(base.begin(), base.end()) + L".dll";
  handle_ = reinterpret_cast<void*>(LoadLibraryW(path.c_str()));
}

BuiltLibrary::~BuiltLibrary() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

void* BuiltLibrary::symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

HandledException handledByUnwinding(const std::function<void()>& call) {
  HandledException seen;
  HandledException* const outer = handling;
  handling = &seen;
  callHandlingByUnwinding(&call);
  handling = outer;
  return seen;
}

std::uint32_t failureOf(const std::function<void()>& call) {
  std::lock_guard<std::mutex> serial(failureMutex);
  std::uint32_t code = 0;
  const std::function<void()> worker = [&] { code = handledByUnwinding(call).code; };
  HANDLE thread =
      CreateThread(nullptr, 0, runCall, const_cast<std::function<void()>*>(&worker), 0, nullptr);
  waitPumping(thread, INFINITE);
  CloseHandle(thread);
  return code;
}

bool finishesOnOtherThread(const std::function<void()>& call, int timeoutMilliseconds) {
  auto* copy = new std::function<void()>(call);
  HANDLE thread = CreateThread(nullptr, 0, runCall, copy, 0, nullptr);
  const bool finished = waitPumping(thread, static_cast<DWORD>(timeoutMilliseconds));
  CloseHandle(thread);
  if (finished) delete copy;  // a blocked thread keeps its copy
  return finished;
}

GuardedMemory::GuardedMemory(std::size_t bytes) : size_(bytes) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const std::size_t page = info.dwPageSize;
  const std::size_t usable = (bytes + page - 1) / page * page;
  mappingSize_ = usable + page;
  mapping_ = VirtualAlloc(nullptr, mappingSize_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  DWORD previous = 0;
  VirtualProtect(static_cast<std::byte*>(mapping_) + usable, page, PAGE_NOACCESS, &previous);
  data_ = static_cast<std::byte*>(mapping_) + usable - bytes;
}

GuardedMemory::~GuardedMemory() { VirtualFree(mapping_, 0, MEM_RELEASE); }

ReportRecorder::ReportRecorder() {
  static const ATOM windowClass = [] {
    WNDCLASSW description{};
    description.lpfnWndProc = reportWindowProcedure;
    description.hInstance = GetModuleHandleW(nullptr);
    description.lpszClassName = L"HepXtalTestReportWindow";
    return RegisterClassW(&description);
  }();
  (void)windowClass;
  HWND window = CreateWindowExW(0, L"HepXtalTestReportWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  handle_ = reinterpret_cast<std::uint64_t>(window);
}

ReportRecorder::~ReportRecorder() { DestroyWindow(reinterpret_cast<HWND>(handle_)); }

}  // namespace hxtest
