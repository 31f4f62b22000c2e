#include <windows.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/windows_command_line.h"
#include "platform/windows_handle.h"
#include "platform/windows_text.h"

namespace platform {
namespace {

// Every job still running, for end_all_children.
std::mutex jobs_mutex;
std::set<HANDLE>& live_jobs() {
  static std::set<HANDLE> jobs;
  return jobs;
}

// Suspending and resuming a whole process is ntdll's; the documented API
// only has threads, one at a time.
using ProcessCall = LONG(NTAPI*)(HANDLE);
ProcessCall ntdll_call(const char* name) {
  return reinterpret_cast<ProcessCall>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

// The numbers of the processes in `job` at the moment of asking.
std::vector<DWORD> processes_in(HANDLE job) {
  std::vector<unsigned char> buffer;
  // Room for more processes each time the list did not fit.
  for (std::size_t room = 64;; room *= 4) {
    buffer.assign(sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) + room * sizeof(ULONG_PTR), 0);
    auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buffer.data());
    if (QueryInformationJobObject(job, JobObjectBasicProcessIdList, list,
                                  static_cast<DWORD>(buffer.size()), nullptr)) {
      std::vector<DWORD> ids;
      for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i) {
        ids.push_back(static_cast<DWORD>(list->ProcessIdList[i]));
      }
      return ids;
    }
    if (GetLastError() != ERROR_MORE_DATA) {
      return {};
    }
  }
}

// Suspends every process of `job`, each through a handle opened and then
// checked to be the job's: a number from the list may have passed to
// another process by the time it is opened, but not once a handle holds
// it. Adds the handles to `held`. A process that a held one started between
// the listing and its suspension is found by the next round.
void suspend_job(HANDLE job, std::vector<Handle>& held) {
  const ProcessCall suspend = ntdll_call("NtSuspendProcess");
  if (!suspend) {
    return;
  }
  for (bool found = true; found;) {
    found = false;
    for (DWORD id : processes_in(job)) {
      const bool already = std::any_of(held.begin(), held.end(), [id](const Handle& process) {
        return GetProcessId(process.get()) == id;
      });
      if (already) {
        continue;
      }
      Handle process(OpenProcess(PROCESS_SUSPEND_RESUME | PROCESS_QUERY_INFORMATION, FALSE, id));
      BOOL in_job = FALSE;
      if (!process || !IsProcessInJob(process.get(), job, &in_job) || !in_job) {
        continue;  // gone, or no longer the job's process
      }
      suspend(process.get());
      held.push_back(std::move(process));
      found = true;
    }
  }
}

// The attribute list of a start that lets the child inherit `handles` and
// nothing else.
class InheritedHandles {
 public:
  InheritedHandles(HANDLE* handles, std::size_t count) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);  // only asks for the size
    buffer_.resize(size);
    if (!InitializeProcThreadAttributeList(list(), 1, 0, &size)) {
      throw std::runtime_error(last_error_text());
    }
    if (!UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                   count * sizeof(HANDLE), nullptr, nullptr)) {
      const std::string reason = last_error_text();
      DeleteProcThreadAttributeList(list());
      throw std::runtime_error(reason);
    }
  }
  ~InheritedHandles() { DeleteProcThreadAttributeList(list()); }
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;

  LPPROC_THREAD_ATTRIBUTE_LIST list() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
  }

 private:
  std::vector<unsigned char> buffer_;
};

// A pipe whose read end stays with the program and whose write end the
// child inherits.
void make_pipe(Handle& read_end, Handle& write_end, SECURITY_ATTRIBUTES& inherit) {
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) {
    throw std::runtime_error(last_error_text());
  }
  read_end = Handle(read);
  write_end = Handle(write);
  if (!SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0)) {
    throw std::runtime_error(last_error_text());
  }
}

// A job that ends every process in it when its last handle closes, which is
// also when the program ends, however it ends.
Handle make_job() {
  Handle job(CreateJobObjectW(nullptr, nullptr));
  if (!job) {
    throw std::runtime_error(last_error_text());
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                               sizeof limits)) {
    throw std::runtime_error(last_error_text());
  }
  return job;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::filesystem::path& folder) {
  if (argv.empty()) {
    throw StartFailed("no program to start");
  }
  // Each failure below throws with the system's reason; what was made so
  // far is closed by its owner on the way out.
  try {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    Handle out_write, err_write;
    make_pipe(stdout_, out_write, inherit);
    make_pipe(stderr_, err_write, inherit);
    const Handle null_input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inherit, OPEN_EXISTING, 0, nullptr));
    if (!null_input) {
      throw std::runtime_error(last_error_text());
    }
    // Only the three standard handles are inherited, never whatever else
    // the program has open.
    HANDLE inherited[3] = {null_input.get(), out_write.get(), err_write.get()};
    InheritedHandles attributes(inherited, 3);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = null_input.get();
    startup.StartupInfo.hStdOutput = out_write.get();
    startup.StartupInfo.hStdError = err_write.get();
    startup.lpAttributeList = attributes.list();
    job_ = make_job();

    const std::wstring program = widen(argv[0]);
    std::wstring command_line = widen(windows_command_line(argv));
    const std::wstring working_folder = folder.wstring();
    PROCESS_INFORMATION started{};
    // Started suspended, so it is in the job before it can start anything.
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT |
                            EXTENDED_STARTUPINFO_PRESENT,
                        nullptr, working_folder.empty() ? nullptr : working_folder.c_str(),
                        &startup.StartupInfo, &started)) {
      throw std::runtime_error(last_error_text());
    }
    Handle process(started.hProcess);
    const Handle thread(started.hThread);
    if (!AssignProcessToJobObject(job_.get(), process.get())) {
      const std::string reason = last_error_text();
      TerminateProcess(process.get(), 1);  // not in the job, so ended here
      throw std::runtime_error(reason);
    }
    if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
      throw std::runtime_error(last_error_text());  // the job ends it as it closes
    }
    process_ = std::move(process);
    pid_ = started.dwProcessId;
  } catch (const std::exception& failure) {
    throw StartFailed("cannot start " + argv[0] + ": " + failure.what());
  }
  std::lock_guard<std::mutex> lock(jobs_mutex);
  live_jobs().insert(job_.get());
}

void ChildProcess::suspend() {
  if (!reaped_) {
    suspend_job(job_.get(), suspended_);
  }
}

// Resumes exactly the processes that suspend() stopped, through the handles
// it kept.
void ChildProcess::resume() {
  const ProcessCall resume = ntdll_call("NtResumeProcess");
  for (const Handle& process : suspended_) {
    if (resume) {
      resume(process.get());
    }
  }
  suspended_.clear();
}

void ChildProcess::end_group() {
  if (!reaped_) {
    TerminateJobObject(job_.get(), 1);
  }
}

bool ChildProcess::has_ended() {
  return reaped_ || WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0;
}

ExitStatus ChildProcess::wait() {
  if (reaped_) {
    return status_;
  }
  WaitForSingleObject(process_.get(), INFINITE);
  DWORD code = 0;
  // An exit code that cannot be read is no success.
  if (!GetExitCodeProcess(process_.get(), &code)) {
    code = static_cast<DWORD>(-1);
  }
  status_ = ExitStatus{ExitStatus::How::exited, static_cast<int>(code)};
  // Whatever the child left running in its job goes with it.
  TerminateJobObject(job_.get(), 1);
  {
    std::lock_guard<std::mutex> lock(jobs_mutex);
    live_jobs().erase(job_.get());
  }
  process_.reset();
  job_.reset();
  close_pipes();
  reaped_ = true;
  return status_;
}

void ChildProcess::close_pipes() {
  stdout_.reset();
  stderr_.reset();
}

void end_all_children() {
  std::lock_guard<std::mutex> lock(jobs_mutex);
  for (HANDLE job : live_jobs()) {
    TerminateJobObject(job, 1);
  }
}

}  // namespace platform
