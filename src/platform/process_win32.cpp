#include <windows.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/windows_command_line.h"
#include "platform/windows_text.h"

namespace platform {
namespace {

// Every job still running, for end_all_children.
std::mutex jobs_mutex;
std::set<HANDLE>& live_jobs() {
  static std::set<HANDLE> jobs;
  return jobs;
}

std::string last_error_text() {
  const DWORD code = GetLastError();
  wchar_t* text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = text ? narrow(text) : "error " + std::to_string(code);
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == '.' || message.back() == ' ')) {
    message.pop_back();
  }
  return message;
}

// Suspending and resuming a whole process is ntdll's; the documented API
// only has threads, one at a time.
using ProcessCall = LONG(NTAPI*)(HANDLE);
ProcessCall ntdll_call(const char* name) {
  return reinterpret_cast<ProcessCall>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

// Calls `call` on each process of `job`.
void for_each_in_job(HANDLE job, ProcessCall call) {
  if (!call) {
    return;
  }
  std::vector<unsigned char> buffer(sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) +
                                    256 * sizeof(ULONG_PTR));
  auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buffer.data());
  if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, list,
                                 static_cast<DWORD>(buffer.size()), nullptr)) {
    return;
  }
  for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i) {
    HANDLE process =
        OpenProcess(PROCESS_SUSPEND_RESUME, FALSE, static_cast<DWORD>(list->ProcessIdList[i]));
    if (process) {
      call(process);
      CloseHandle(process);
    }
  }
}

void close_handle(void*& handle) {
  if (handle) {
    CloseHandle(handle);
    handle = nullptr;
  }
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::filesystem::path& folder) {
  if (argv.empty()) {
    throw StartFailed("no program to start");
  }
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0) ||
      !CreatePipe(&err_read, &err_write, &inherit, 0)) {
    throw StartFailed("cannot start " + argv[0] + ": " + last_error_text());
  }
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE null_input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, OPEN_EXISTING, 0, nullptr);
  stdout_ = out_read;
  stderr_ = err_read;

  // Only the three standard handles are inherited, never whatever else the
  // program has open.
  HANDLE inherited[3] = {null_input, out_write, err_write};
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> attributes(size);
  auto* attribute_list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  InitializeProcThreadAttributeList(attribute_list, 1, 0, &size);
  UpdateProcThreadAttribute(attribute_list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                            sizeof inherited, nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null_input;
  startup.StartupInfo.hStdOutput = out_write;
  startup.StartupInfo.hStdError = err_write;

  // The job ends every process in it when its last handle closes, which is
  // also when the program ends, however it ends.
  job_ = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);

  std::wstring program = widen(argv[0]);
  std::wstring command_line;
  std::wstring working_folder = folder.wstring();
  PROCESS_INFORMATION started{};
  bool ok = false;
  std::string reason;
  try {
    command_line = widen(windows_command_line(argv));
    // Started suspended, so it is in the job before it can start anything.
    ok = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT |
                            EXTENDED_STARTUPINFO_PRESENT,
                        nullptr, working_folder.empty() ? nullptr : working_folder.c_str(),
                        &startup.StartupInfo, &started);
    if (!ok) {
      reason = last_error_text();
    }
  } catch (const std::exception& e) {
    reason = e.what();
  }
  DeleteProcThreadAttributeList(attribute_list);
  CloseHandle(null_input);
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (!ok) {
    close_pipes();
    close_handle(job_);
    throw StartFailed("cannot start " + argv[0] + ": " + reason);
  }
  AssignProcessToJobObject(job_, started.hProcess);
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
  process_ = started.hProcess;
  pid_ = started.dwProcessId;
  std::lock_guard<std::mutex> lock(jobs_mutex);
  live_jobs().insert(job_);
}

void ChildProcess::suspend() {
  if (!reaped_) {
    for_each_in_job(job_, ntdll_call("NtSuspendProcess"));
  }
}

void ChildProcess::resume() {
  if (!reaped_) {
    for_each_in_job(job_, ntdll_call("NtResumeProcess"));
  }
}

void ChildProcess::end_group() {
  if (!reaped_) {
    TerminateJobObject(job_, 1);
  }
}

bool ChildProcess::has_ended() {
  return reaped_ || WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;
}

ExitStatus ChildProcess::wait() {
  if (reaped_) {
    return status_;
  }
  WaitForSingleObject(process_, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  status_ = ExitStatus{ExitStatus::How::exited, static_cast<int>(code)};
  // Whatever the child left running in its job goes with it.
  TerminateJobObject(job_, 1);
  {
    std::lock_guard<std::mutex> lock(jobs_mutex);
    live_jobs().erase(job_);
  }
  close_handle(process_);
  close_handle(job_);
  close_pipes();
  reaped_ = true;
  return status_;
}

void ChildProcess::close_pipes() {
  close_handle(stdout_);
  close_handle(stderr_);
}

void end_all_children() {
  std::lock_guard<std::mutex> lock(jobs_mutex);
  for (HANDLE job : live_jobs()) {
    TerminateJobObject(job, 1);
  }
}

}  // namespace platform
