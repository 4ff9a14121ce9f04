/*
 * Starts this same program again as a child process and talks to it through two pipes, its
 * standard input and output. startHelper builds the command line, the job and the pipes, creates
 * the child suspended, puts it in the job and only then lets it run; Win32Helper then owns the
 * process, the job and this side's pipe ends. One thread may wait in receive while another calls
 * end: ending the process breaks the pipe and so frees the reader.
 */
#include "scanner/platform/HelperProcess.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "scanner/Problems.h"
#include "files/win32/SystemReason.h"

namespace {

constexpr DWORD stackOverflow = 0xC00000FD;  // STATUS_STACK_OVERFLOW
constexpr DWORD firstException = 0xC0000000;

std::wstring wide(const std::string& utf8) {
  // MultiByteToWideChar fails on a length of 0, so empty text is answered first.
  if (utf8.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &text[0], length);
  return text;
}

// One argument as the C runtime's parsing of a command line gives it back: quoted, its quotes and
// the backslashes before them doubled.
std::wstring quoted(const std::wstring& argument) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: a run of n there becomes 2n + 1, the last one
    // escaping the quote, so \" is written \\\". Elsewhere the run stays as it is.
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

class Win32Helper : public HelperProcess {
public:
  Win32Helper(HANDLE process, HANDLE job, HANDLE toHelper, HANDLE fromHelper)
      : process_(process), job_(job), toHelper_(toHelper), fromHelper_(fromHelper) {}
  // The wait follows the termination, which only starts the process's end; the process handle must
  // stay open until the wait is over.
  ~Win32Helper() override {
    end();
    CloseHandle(toHelper_);
    CloseHandle(fromHelper_);
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
    CloseHandle(job_);
  }

  // Repeats until the pipe has taken all bytes; false once the helper's end is gone, with part
  // perhaps already sent.
  bool send(std::string_view bytes) override {
    for (size_t sent = 0; sent < bytes.size();) {
      DWORD wrote = 0;
      if (!WriteFile(toHelper_, bytes.data() + sent, static_cast<DWORD>(bytes.size() - sent), &wrote, nullptr) || wrote == 0)
        return false;
      sent += wrote;
    }
    return true;
  }

  // 0 stands for the end: a broken pipe fails the read.
  size_t receive(char* into, size_t capacity) override {
    DWORD got = 0;
    if (!ReadFile(fromHelper_, into, static_cast<DWORD>(capacity), &got, nullptr)) return 0;
    return got;
  }

  void end() override {
    // The handle keeps the process's id from being another's until it is closed.
    if (!ended_.exchange(true)) TerminateProcess(process_, ERROR_PROCESS_ABORTED);
  }

  // Waits without limit, so a caller whose helper may still be running calls end first. The stack
  // overflow is tested first because its code also lies above firstException.
  std::string howItEnded() override {
    WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    if (code == stackOverflow) return problemText(Problem::readerStackOverflow);
    if (code >= firstException) {
      char text[32];
      std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
      return problemText(Problem::readerException, text);
    }
    return problemText(Problem::readerExitStatus, code);
  }

  // Never waits: -1 while the helper still runs, and for an exception's code, which is no status
  // it chose.
  int exitStatus() const override {
    DWORD code = 0;
    if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0 || !GetExitCodeProcess(process_, &code)) return -1;
    return code < firstException ? static_cast<int>(code) : -1;
  }

private:
  HANDLE process_, job_, toHelper_, fromHelper_;
  std::atomic<bool> ended_{false};
};

// Inheritable handles reach every process started while they are open: one start at a time, so
// that no helper holds another's pipe and keeps it from breaking when that one ends.
std::mutex startingOne;

}  // namespace

std::unique_ptr<HelperProcess> startHelper(const std::vector<std::string>& arguments, int64_t memoryLimit,
                                           std::string& reason) {
  wchar_t program[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, program, sizeof program / sizeof *program);
  // A path that does not fit is cut and the returned length is the buffer's size, hence the >=
  // test.
  if (length == 0 || length >= sizeof program / sizeof *program) {
    reason = systemReason(GetLastError());
    return nullptr;
  }
  std::wstring commandLine = quoted(program);
  for (const std::string& argument : arguments) commandLine += L" " + quoted(wide(argument));

  // A job of its own: the helper's memory bounded, and the helper ended with the job's last
  // handle, so with this process however that ends.
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) {
    reason = systemReason(GetLastError());
    return nullptr;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                            JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
  limits.ProcessMemoryLimit = static_cast<SIZE_T>(memoryLimit);
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

  std::lock_guard<std::mutex> one(startingOne);
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE requestsRead = nullptr, requestsWrite = nullptr, repliesRead = nullptr, repliesWrite = nullptr, errors = nullptr;
  const auto closeAll = [&] {
    for (HANDLE handle : {requestsRead, requestsWrite, repliesRead, repliesWrite, errors})
      if (handle != nullptr) CloseHandle(handle);
  };
  const HANDLE ownErrors = GetStdHandle(STD_ERROR_HANDLE);
  if (!CreatePipe(&requestsRead, &requestsWrite, &inherited, 0) || !CreatePipe(&repliesRead, &repliesWrite, &inherited, 0)) {
    reason = systemReason(GetLastError());
    closeAll();
    CloseHandle(job);
    return nullptr;
  }
  // The helper must not inherit this side's ends: holding the writing end of its own input, it
  // would never see that input end.
  SetHandleInformation(requestsWrite, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(repliesRead, HANDLE_FLAG_INHERIT, 0);
  if (ownErrors != nullptr && ownErrors != INVALID_HANDLE_VALUE)
    DuplicateHandle(GetCurrentProcess(), ownErrors, GetCurrentProcess(), &errors, 0, TRUE, DUPLICATE_SAME_ACCESS);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = requestsRead;
  startup.hStdOutput = repliesWrite;
  startup.hStdError = errors;
  PROCESS_INFORMATION started{};
  // Suspended until it is in its job; a group of its own, so that the console's Ctrl+C is the run's.
  if (!CreateProcessW(program, &commandLine[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP,
                      nullptr, nullptr, &startup, &started)) {
    reason = systemReason(GetLastError());
    closeAll();
    CloseHandle(job);
    return nullptr;
  }
  if (!AssignProcessToJobObject(job, started.hProcess)) {
    reason = systemReason(GetLastError());
    TerminateProcess(started.hProcess, ERROR_PROCESS_ABORTED);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    closeAll();
    CloseHandle(job);
    return nullptr;
  }
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
  // The helper has its own copies now. While this process held the replies' writing end, a read
  // would not fail when the helper ends.
  CloseHandle(requestsRead);
  CloseHandle(repliesWrite);
  if (errors != nullptr) CloseHandle(errors);
  return std::make_unique<Win32Helper>(started.hProcess, job, requestsWrite, repliesRead);
}
