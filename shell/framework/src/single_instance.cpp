/*
 * Keeps one running instance per identifier and passes a later launch's arguments and working
 * directory to it over a Unix socket. claim_single_instance lets a file lock decide: the holder
 * listens on the socket, while other launches send a frame with hand_over and wait for a one-byte
 * acknowledgement. The listening side reads that frame with receive_hand_over, which answers only
 * once the frame has decoded. Both directions share one format, a four-byte big-endian length
 * followed by a JSON object.
 */
#include "swfw/single_instance.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace swfw {
namespace {

std::string sys_error() { return std::strerror(errno); }

// A stream socket may take only part of the data, so this loops until nothing is left.
// MSG_NOSIGNAL turns a closed peer into a false result instead of a SIGPIPE that would end the
// process.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Zero from recv means the peer closed early, which counts as failure just like a timeout.
bool read_exact(int fd, char* out, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::recv(fd, out, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The limit applies to each single send or recv, not to the exchange as a whole.
void set_timeouts(int fd, int seconds) {
  timeval tv{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

std::optional<sockaddr_un> address(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& p = path.native();
  // The terminating NUL must fit too: on Linux sun_path has 108 bytes, so a path of 107 bytes is
  // the longest accepted.
  if (p.size() >= sizeof addr.sun_path) return std::nullopt;
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  return addr;
}

}  // namespace

Fd& Fd::operator=(Fd&& o) noexcept {
  // Without this test, self-assignment would close the descriptor and then keep its dead number.
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.release();
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

std::string encode_hand_over(const HandOver& message) {
  nlohmann::json j{{"args", message.args}, {"cwd", message.cwd}};
  // Arguments and paths on Linux need not be UTF-8. The replace handler substitutes such bytes,
  // where the default one would throw.
  std::string body = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  auto n = static_cast<std::uint32_t>(body.size());
  // Most significant byte first: a body of 300 bytes gets the header 0, 0, 1, 44.
  std::string frame{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                    static_cast<char>(n)};
  return frame + body;
}

std::expected<HandOver, std::string> decode_hand_over(std::string_view frame) {
  if (frame.size() < 4) return std::unexpected(std::string("hand-over frame is shorter than its header"));
  std::uint32_t n = 0;
  // The cast matters where char is signed: a byte of 200 would otherwise widen to a negative
  // number and overwrite the higher bits.
  for (int i = 0; i < 4; ++i) n = (n << 8) | static_cast<unsigned char>(frame[i]);
  if (n > max_hand_over_bytes) return std::unexpected("hand-over frame too large: " + std::to_string(n) + " bytes");
  // Trailing bytes are refused as well as missing ones.
  if (frame.size() - 4 != n)
    return std::unexpected("hand-over frame length " + std::to_string(n) + " does not match its " +
                           std::to_string(frame.size() - 4) + " bytes");
  auto j = nlohmann::json::parse(frame.substr(4), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::unexpected(std::string("hand-over frame is not a JSON object"));
  HandOver out;
  auto args = j.find("args");
  auto cwd = j.find("cwd");
  if (args == j.end() || !args->is_array() || cwd == j.end() || !cwd->is_string())
    return std::unexpected(std::string("hand-over frame lacks args or cwd"));
  for (auto& a : *args) {
    if (!a.is_string()) return std::unexpected(std::string("hand-over args must be texts"));
    out.args.push_back(a.get<std::string>());
  }
  out.cwd = cwd->get<std::string>();
  return out;
}

std::filesystem::path single_instance_socket_path(std::string_view identifier) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A variable that is set but empty counts as unset. The fallback directory is shared between
  // users, hence the user id in that name.
  if (runtime && *runtime) return std::filesystem::path(runtime) / (std::string(identifier) + ".sock");
  return std::filesystem::temp_directory_path() /
         (std::string(identifier) + "-" + std::to_string(::getuid()) + ".sock");
}

// The two failures differ for the caller: after not_listening nothing was sent and a retry is
// harmless, while after no_answer the message may have arrived.
HandOverResult hand_over(const std::filesystem::path& path, const HandOver& message,
                         std::chrono::milliseconds patience) {
  auto addr = address(path);
  if (!addr) return HandOverResult::not_listening;
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return HandOverResult::not_listening;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0)
    return HandOverResult::not_listening;
  // A first instance that is still starting accepts late; the frame waits in its queue.
  const auto ms = std::max<long long>(patience.count(), 1);
  // Splits the milliseconds, so 2500 becomes 2 s and 500000 µs. The minimum of 1 ms above is
  // needed because a zero timeval means waiting without limit.
  timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)};
  setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (!write_all(fd.get(), encode_hand_over(message))) return HandOverResult::no_answer;
  char ack = 0;
  return read_exact(fd.get(), &ack, 1) && ack == 1 ? HandOverResult::delivered : HandOverResult::no_answer;
}

bool hand_over_to_running(const std::filesystem::path& path, const HandOver& message) {
  return hand_over(path, message, std::chrono::seconds(5)) == HandOverResult::delivered;
}

std::filesystem::path single_instance_lock_path(const std::filesystem::path& socket) {
  std::filesystem::path lock = socket;
  // Only the last extension changes: org.example.app.sock becomes org.example.app.lock.
  lock.replace_extension(".lock");
  return lock;
}

// An empty optional means the message was delivered and this launch has nothing left to do; a
// FirstInstance means this process is the one to keep running. The caller must keep that object,
// because closing its lock descriptor gives up the claim.
std::expected<std::optional<FirstInstance>, std::string> claim_single_instance(const std::filesystem::path& lock,
                                                                               const std::filesystem::path& socket,
                                                                               const HandOver& message,
                                                                               std::chrono::milliseconds patience) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + patience;
  for (;;) {
    // O_CLOEXEC keeps programs started later from inheriting the descriptor and holding the lock
    // after this process ends. O_NOFOLLOW makes the open fail if the lock path is a symbolic link.
    Fd fd(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
      // Without a lock file the socket alone decides, as well as it can.
      FirstInstance first;
      first.warning = "open " + lock.string() + ": " + sys_error();
      if (hand_over(socket, message, std::chrono::seconds(5)) == HandOverResult::delivered)
        return std::optional<FirstInstance>();
      if (auto listening = listen_single_instance(socket)) first.listening = std::move(*listening);
      return std::optional<FirstInstance>(std::move(first));
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
      // The lock's holder is the only live instance, so a socket left behind is stale.
      FirstInstance first;
      first.lock = std::move(fd);
      // Failing to listen does not cost the claim: the instance runs on with its lock and a
      // warning, though later launches cannot reach it.
      if (auto listening = listen_single_instance(socket))
        first.listening = std::move(*listening);
      else
        first.warning = listening.error();
      return std::optional<FirstInstance>(std::move(first));
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return std::unexpected("lock " + lock.string() + ": " + sys_error());
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    // Only the time left is passed on, so waiting for the acknowledgement counts against the same
    // patience as the retries.
    switch (hand_over(socket, message, left)) {
      case HandOverResult::delivered:
        return std::optional<FirstInstance>();
      case HandOverResult::no_answer:
        // Sent but not acknowledged: sending again could deliver it twice.
        return std::unexpected("the running instance did not answer the hand-over");
      case HandOverResult::not_listening:
        break;  // still starting: it listens as soon as it holds the lock
    }
    // The next pass tries the lock again before the socket, so this launch takes over if the
    // holder has exited meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::unexpected("another instance holds " + lock.string() + " but does not answer");
}

std::expected<Fd, std::string> listen_single_instance(const std::filesystem::path& path) {
  auto addr = address(path);
  if (!addr) return std::unexpected("socket path too long: " + path.string());
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return std::unexpected("socket: " + sys_error());
  // The second attempt exists for the case where the first found a stale socket file and removed
  // it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0) {
      ::chmod(path.c_str(), 0600);
      if (::listen(fd.get(), 8) != 0) return std::unexpected("listen " + path.string() + ": " + sys_error());
      return fd;
    }
    if (errno != EADDRINUSE || attempt > 0) break;
    // The file exists: a socket nobody answers on is stale; anything else is not ours to remove.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
      return std::unexpected(path.string() + " exists and is not a socket");
    // A separate socket does the probing, since the first one is still to be bound. The probe
    // sends nothing, so a live instance sees a connection that ends before its header.
    Fd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (probe && ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0)
      return std::unexpected("another instance listens on " + path.string());
    ::unlink(path.c_str());
  }
  return std::unexpected("bind " + path.string() + ": " + sys_error());
}

// Expects a connected, blocking socket, because a read that would block counts as a frame cut
// short. The descriptor is not closed here and stays the caller's.
std::expected<HandOver, std::string> receive_hand_over(int connection) {
  ucred peer{};
  socklen_t len = sizeof peer;
  if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::getuid())
    return std::unexpected(std::string("hand-over from another user refused"));
  set_timeouts(connection, 5);
  char header[4];
  if (!read_exact(connection, header, 4)) return std::unexpected(std::string("hand-over frame cut short"));
  std::uint32_t n = 0;
  for (char c : header) n = (n << 8) | static_cast<unsigned char>(c);
  // Tested before the resize below, so a header cannot ask for a buffer larger than the limit plus
  // its own 4 bytes.
  if (n > max_hand_over_bytes) return std::unexpected("hand-over frame too large: " + std::to_string(n) + " bytes");
  std::string frame(header, 4);
  frame.resize(4 + n);
  if (!read_exact(connection, frame.data() + 4, n)) return std::unexpected(std::string("hand-over frame cut short"));
  auto message = decode_hand_over(frame);
  // A frame that does not decode gets no acknowledgement, which the sender reports as no_answer.
  if (message) {
    char ack = 1;
    write_all(connection, std::string_view(&ack, 1));
  }
  return message;
}

}  // namespace swfw
