#include "crash_hook.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>

#include "posix_io.hpp"
#include "swfw/failures.hpp"
#include "telemetry_store.hpp"

namespace sw {
namespace {

constexpr std::string_view kUnknownLocation = "<unknown>:0:0";
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaxFrames = 64;

// Everything the writer needs is prepared at install time, because the signal
// path may only use async-signal-safe calls: no allocation, no locks, no stdio.
struct HookState {
  char dir[4096] = {};
  std::size_t dir_len = 0;
  char process_name[17] = {};
  std::terminate_handler prev_terminate = nullptr;
  struct sigaction prev[NSIG] = {};
};

HookState g_state;
std::atomic<bool> g_installed{false};
std::atomic<std::uint64_t> g_counter{0};
// Set while this thread is inside the recorder, or ending after a recorded
// terminate (so the SIGABRT from abort() records nothing more).
thread_local bool t_busy = false;

void put(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    s.remove_prefix(static_cast<std::size_t>(n));
  }
}

char* append(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

char* append_number(char* p, std::uint64_t v, int min_digits) {
  char tmp[24];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n < min_digits) tmp[n++] = '0';
  while (n > 0) *p++ = tmp[--n];
  return p;
}

// mkdir of every missing folder on the way, in place on a stack copy.
void make_dirs(char* path, std::size_t len) {
  for (std::size_t i = 1; i < len; ++i) {
    if (path[i] != '/') continue;
    path[i] = '\0';
    ::mkdir(path, 0777);
    path[i] = '/';
  }
  ::mkdir(path, 0777);
}

std::string_view thread_name(char (&buf)[17]) {
  if (::syscall(SYS_gettid) == ::getpid()) return "main";
  std::memset(buf, 0, sizeof buf);
  if (::prctl(PR_GET_NAME, buf, 0, 0, 0) != 0) return "unnamed";
  // A thread that never got a name carries the program's name.
  if (buf[0] == '\0' || std::strcmp(buf, g_state.process_name) == 0) return "unnamed";
  return buf;
}

void write_crash(std::string_view message, std::string_view location) {
  char path[sizeof g_state.dir + 64];
  std::size_t len = g_state.dir_len;
  std::memcpy(path, g_state.dir, len);
  path[len] = '\0';
  make_dirs(path, len);

  const std::uint64_t seq = g_counter.fetch_add(1);
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  const std::uint64_t ms =
      ts.tv_sec < 0 ? 0
                    : static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000;
  char* p = path + len;
  *p++ = '/';
  p = append_number(p, ms, 1);
  *p++ = '-';
  p = append_number(p, seq, 6);
  p = append(p, "-panic.json");
  *p = '\0';

  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char name_buf[17];
  put(fd, message);
  put(fd, "\n");
  put(fd, location);
  put(fd, "\nthread ");
  put(fd, thread_name(name_buf));
  put(fd, "\n");
  void* frames[kMaxFrames];
  int n = ::backtrace(frames, kMaxFrames);
  ::backtrace_symbols_fd(frames, n, fd);
  // No line feed after the last part.
  off_t end = ::lseek(fd, 0, SEEK_CUR);
  if (end > 0) (void)::ftruncate(fd, end - 1);
  ::close(fd);
}

std::string_view signal_message(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "fatal signal SIGSEGV";
    case SIGBUS:
      return "fatal signal SIGBUS";
    case SIGILL:
      return "fatal signal SIGILL";
    case SIGFPE:
      return "fatal signal SIGFPE";
    case SIGABRT:
      return "fatal signal SIGABRT";
    default:
      return "fatal signal";
  }
}

void chain_signal(int sig, siginfo_t* info, void* ctx) {
  const struct sigaction& old = g_state.prev[sig];
  if (old.sa_flags & SA_SIGINFO) {
    if (old.sa_sigaction) {
      old.sa_sigaction(sig, info, ctx);
      return;
    }
  } else if (old.sa_handler == SIG_IGN) {
    // A sent signal stays ignored; a real fault would only come back.
    if (info && info->si_code <= 0) return;
  } else if (old.sa_handler != SIG_DFL) {
    old.sa_handler(sig);
    return;
  }
  // The default action: it happens once this handler returns (the signal is
  // blocked until then), or when the faulting instruction runs again.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

void on_signal(int sig, siginfo_t* info, void* ctx) {
  const int saved_errno = errno;
  if (!t_busy) {
    t_busy = true;
    write_crash(signal_message(sig), kUnknownLocation);
    t_busy = false;
  }
  chain_signal(sig, info, ctx);
  errno = saved_errno;
}

[[noreturn]] void on_terminate() {
  if (!t_busy) {
    t_busy = true;
    std::string message = "panic";
    bool recorded = false;
    if (std::exception_ptr ep = std::current_exception()) {
      try {
        std::rethrow_exception(ep);
      } catch (const Panic&) {
        recorded = true;  // written where it was raised
      } catch (const std::exception& e) {
        message = e.what();
      } catch (const std::string& s) {
        message = s;
      } catch (const char* s) {
        if (s) message = s;
      } catch (...) {}
    }
    if (!recorded) write_crash(message, kUnknownLocation);
  }
  if (g_state.prev_terminate) g_state.prev_terminate();
  std::abort();
}

// So that a stack overflow of the main thread can still be recorded.
void install_alt_stack() {
  static char stack[64 * 1024];
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  stack_t ss{};
  ss.ss_sp = stack;
  ss.ss_size = sizeof stack;
  ::sigaltstack(&ss, nullptr);
}

void read_process_name() {
  auto comm = read_whole_file("/proc/self/comm");
  if (!comm) return;
  std::string name = *comm;
  while (!name.empty() && name.back() == '\n') name.pop_back();
  std::strncpy(g_state.process_name, name.c_str(), sizeof g_state.process_name - 1);
}

}  // namespace

void install_crash_hook(swfw::AppHandle& app) {
  if (g_installed.load()) return;
  auto root = telemetry_dir(app);
  if (!root) return;
  std::string dir = (*root / "crashes").native();
  if (dir.size() >= sizeof g_state.dir - 1 || has_nul(dir)) return;
  std::memcpy(g_state.dir, dir.data(), dir.size());
  g_state.dir_len = dir.size();
  read_process_name();
  // The first backtrace() loads the unwinder; do it here, not in a signal handler.
  void* warm[2];
  ::backtrace(warm, 2);

  g_installed.store(true);
  // Blocking tasks that throw are survived; they still leave a crash file.
  swfw::set_failure_hook(+[](std::exception_ptr failure) { record_caught(failure); });
  g_state.prev_terminate = std::set_terminate(on_terminate);
  install_alt_stack();
  for (int sig : kSignals) {
    struct sigaction sa {};
    sa.sa_sigaction = on_signal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, &g_state.prev[sig]);
  }
}

void record_panic(const std::string& message, std::source_location where) {
  if (!g_installed.load() || t_busy) return;
  std::string location =
      std::string(where.file_name()) + ":" + std::to_string(where.line()) + ":" + std::to_string(where.column());
  t_busy = true;
  write_crash(message, location);
  t_busy = false;
}

void record_caught(std::exception_ptr failure, std::source_location where) {
  if (!failure) return;
  try {
    std::rethrow_exception(failure);
  } catch (const Panic&) {
  } catch (const std::exception& e) {
    record_panic(e.what(), where);
  } catch (const std::string& s) {
    record_panic(s, where);
  } catch (const char* s) {
    record_panic(s ? s : "panic", where);
  } catch (...) {
    record_panic("panic", where);
  }
}

void panic(const std::string& message, std::source_location where) {
  record_panic(message, where);
  std::string location =
      std::string(where.file_name()) + ":" + std::to_string(where.line()) + ":" + std::to_string(where.column());
  char name_buf[17];
  std::string_view name = thread_name(name_buf);
  std::fprintf(stderr, "thread '%.*s' panicked at %s:\n%s\n", static_cast<int>(name.size()), name.data(),
               location.c_str(), message.c_str());
  throw Panic(message, where);
}

}  // namespace sw
