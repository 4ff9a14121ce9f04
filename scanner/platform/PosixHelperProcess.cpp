#include "scanner/platform/HelperProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "scanner/Problems.h"
#include "scanner/platform/HelperSide.h"

extern char** environ;

namespace {

// Where limitOwnMemory cannot bound a helper, the sanitizer ends it beyond its limit, counted as
// resident memory with room for the sanitizer's own: its shadow and its quarantine of freed blocks.
constexpr int64_t sanitizerRoom = 4;
std::vector<std::string> environmentFor(int64_t memoryLimit) {
  std::vector<std::string> environment;
  std::string sanitizerOptions;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "ASAN_OPTIONS=", 13) == 0)
      sanitizerOptions = *entry + 13;
    else
      environment.emplace_back(*entry);
  }
  if (addressSanitized) {
    if (!sanitizerOptions.empty()) sanitizerOptions += ':';
    sanitizerOptions += "hard_rss_limit_mb=" + std::to_string(sanitizerRoom * (memoryLimit >> 20));
  }
  if (!sanitizerOptions.empty()) environment.push_back("ASAN_OPTIONS=" + sanitizerOptions);
  return environment;
}

// This program's own file, by its name, so that the helpers show under the program's name (started
// from /proc/self/exe, they would show as "exe").
std::string ownProgram() {
  static const std::string program = [] {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    return length > 0 && static_cast<size_t>(length) < sizeof path ? std::string(path, static_cast<size_t>(length))
                                                                   : std::string("/proc/self/exe");
  }();
  return program;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(&text[0]);
  pointers.push_back(nullptr);
  return pointers;
}

class PosixHelper : public HelperProcess {
public:
  PosixHelper(pid_t pid, int socket) : pid_(pid), socket_(socket) {}
  ~PosixHelper() override {
    end();
    close(socket_);
    reap();
  }

  bool send(std::string_view bytes) override {
    // MSG_NOSIGNAL: a helper that has ended is a failed send, not a SIGPIPE that ends the run.
    for (size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  size_t receive(char* into, size_t capacity) override {
    for (;;) {
      const ssize_t n = recv(socket_, into, capacity, 0);
      if (n < 0 && errno == EINTR) continue;
      return n < 0 ? 0 : static_cast<size_t>(n);
    }
  }

  void end() override {
    // Until it is reaped its process id cannot be another's.
    if (!reaped_.load()) kill(pid_, SIGKILL);
  }

  std::string howItEnded() override {
    reap();
    if (WIFSIGNALED(status_)) {
      const int signal = WTERMSIG(status_);
      return problemText(Problem::readerSignal, signal, strsignal(signal));
    }
    const int code = WEXITSTATUS(status_);
    return code == helperStackOverflow ? problemText(Problem::readerStackOverflow) : problemText(Problem::readerExitStatus, code);
  }

  int exitStatus() const override { return reaped_.load() && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

private:
  void reap() {
    if (reaped_.load()) return;
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    reaped_.store(true);
  }

  pid_t pid_;
  int socket_;
  int status_ = 0;
  std::atomic<bool> reaped_{false};
};

}  // namespace

std::unique_ptr<HelperProcess> startHelper(const std::vector<std::string>& arguments, int64_t memoryLimit,
                                           std::string& reason) {
  // One socket for both ways, so that a send to a helper that has ended fails without a signal.
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  std::vector<std::string> argumentTexts{"retuscan-scan"};
  argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment = environmentFor(memoryLimit);
  std::vector<char*> argv = pointersTo(argumentTexts), envp = pointersTo(environment);
  pid_t pid = 0;
  int failed = posix_spawn(&pid, ownProgram().c_str(), &actions, nullptr, argv.data(), envp.data());
  // Its file replaced since it started (a new build): the kernel still has the old one.
  if (failed == ENOENT) failed = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (failed != 0) {
    close(ends[0]);
    reason = std::strerror(failed);
    return nullptr;
  }
  return std::make_unique<PosixHelper>(pid, ends[0]);
}
