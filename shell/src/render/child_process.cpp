/*
 * Starts a program directly through posix_spawn, collects one of its output streams over a pipe
 * and reaps it. spawn_child returns the pid with the pipe's read end; the caller drains that with
 * read_some and then calls wait_child. Draining comes first because a child whose pipe is full
 * blocks in its write and never exits. Failures come back as the system's error text.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace sw {

namespace {

// Owns the attribute object for one spawn. Copying is deleted because two copies would destroy the
// same object twice.
struct SpawnAttributes {
  posix_spawnattr_t attr;
  SpawnAttributes() {
    posix_spawnattr_init(&attr);
    // The child starts with no blocked signals and default actions for the
    // ones a host program commonly ignores or catches.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

struct FileActions {
  posix_spawn_file_actions_t fa;
  FileActions() { posix_spawn_file_actions_init(&fa); }
  ~FileActions() { posix_spawn_file_actions_destroy(&fa); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
};

}  // namespace

std::expected<Child, std::string> spawn_child(const std::string& program, const std::vector<std::string>& args,
                                              Capture capture) {
  int fds[2];
  // Close-on-exec so that pipes of other renders running at the same time
  // never leak into this child and hold their end-of-stream back.
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  UniqueFd read_end(fds[0]);
  // The parent's copy closes when this function returns. If it stayed open, the reader would never
  // see end of stream.
  UniqueFd write_end(fds[1]);

  FileActions actions;
  const int captured_fd = capture == Capture::standard_output ? STDOUT_FILENO : STDERR_FILENO;
  const int quiet_fd = capture == Capture::standard_output ? STDERR_FILENO : STDOUT_FILENO;
  posix_spawn_file_actions_addopen(&actions.fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions.fa, quiet_fd, "/dev/null", O_WRONLY, 0);
  // The duplicate does not inherit close-on-exec, so the captured stream survives the exec while
  // the original descriptor closes there.
  posix_spawn_file_actions_adddup2(&actions.fa, write_end.get(), captured_fd);

  // Two extra slots hold the program name and the closing null. The pointers borrow from `program`
  // and `args`, which outlive the spawn.
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  SpawnAttributes attributes;
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions.fa, &attributes.attr, argv.data(), environ);
  // posix_spawn returns the error number itself; errno is not the place to look.
  if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));
  return Child{pid, std::move(read_end)};
}

// Retries when a signal interrupts the wait. An exit with 9 and an end by SIGKILL both give 9, so
// the number alone does not tell them apart.
std::expected<int, std::string> wait_child(pid_t pid) {
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, 0);
    if (r == pid) break;
    if (r < 0 && errno == EINTR) continue;
    return std::unexpected(std::string(std::strerror(errno)));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return WTERMSIG(status);
  return std::unexpected(std::string("unexpected wait status"));
}

// A short read is normal, so callers loop. An interrupted read is retried, which keeps it from
// looking like an error.
long read_some(int fd, char* buf, std::size_t max) {
  for (;;) {
    const ssize_t n = ::read(fd, buf, max);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    return -1;
  }
}

}  // namespace sw
