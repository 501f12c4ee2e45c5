// The test host on Windows (and Wine).
#include <windows.h>

#include <atomic>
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

// The worker thread whose run-time failures end it with their status code.
std::atomic<DWORD> failureWorker{0};
std::mutex failureMutex;

bool isRunTimeFailure(DWORD code) {
  return code == kRangeError || code == kOverflowError || code == kNoMemory;
}

// MinGW's catch (...) does not see structured exceptions, so the failure is
// taken here, before any frame handler, and ends the worker thread. GCC's own
// C++ exceptions pass through this handler too and are left alone.
LONG CALLBACK endWorkerOnFailure(EXCEPTION_POINTERS* info) {
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  if (isRunTimeFailure(code) && GetCurrentThreadId() == failureWorker.load()) ExitThread(code);
  return EXCEPTION_CONTINUE_SEARCH;
}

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

std::uint32_t failureOf(const std::function<void()>& call) {
  static PVOID handler = AddVectoredExceptionHandler(1, endWorkerOnFailure);
  (void)handler;
  std::lock_guard<std::mutex> serial(failureMutex);
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, runCall, const_cast<std::function<void()>*>(&call),
                               CREATE_SUSPENDED, &id);
  failureWorker = id;
  ResumeThread(thread);
  waitPumping(thread, INFINITE);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  failureWorker = 0;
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
