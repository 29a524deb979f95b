#pragma once
// The single-instance transport: a Unix socket named after the identifier.
// A second launch connects, sends one frame (4-byte big-endian length, then
// JSON {"args": [...], "cwd": "..."}) and waits for a one-byte acknowledgement.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace swfw {

struct HandOver {
  std::vector<std::string> args;
  std::string cwd;
};

inline constexpr std::size_t max_hand_over_bytes = 1 << 20;

std::string encode_hand_over(const HandOver& message);
// Decodes one complete frame; the error says what is wrong with it.
std::expected<HandOver, std::string> decode_hand_over(std::string_view frame);

// $XDG_RUNTIME_DIR/<identifier>.sock, else <temp dir>/<identifier>-<uid>.sock.
std::filesystem::path single_instance_socket_path(std::string_view identifier);

// An owned file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept;
  ~Fd();
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

enum class HandOverResult {
  delivered,      // the running instance acknowledged the message
  not_listening,  // nobody listens on the socket (none, or a stale one)
  no_answer,      // the message went out but was not acknowledged in time
};

// Hands `message` to a running instance, waiting up to `patience` for its acknowledgement.
HandOverResult hand_over(const std::filesystem::path& path, const HandOver& message,
                         std::chrono::milliseconds patience);

// Tries to hand `message` to a running instance. True when one took it;
// false when nobody listens on `path` (no socket, or a stale one).
bool hand_over_to_running(const std::filesystem::path& path, const HandOver& message);

// <socket path with ".lock" in place of ".sock">.
std::filesystem::path single_instance_lock_path(const std::filesystem::path& socket);

// The first instance: it holds the lock for as long as it runs, and listens.
struct FirstInstance {
  Fd lock;              // held until the process ends
  Fd listening;         // empty when the socket could not be set up
  std::string warning;  // why it could not, or why there is no lock
};

// Decides who is first under an exclusive lock, so two launches at the same
// moment never both start. The holder of the lock is first and listens at once;
// every other launch hands its message over, waiting up to `patience` for a
// first instance that is still starting. nullopt: handed over. Error: another
// instance holds the lock but did not take the hand-over in time.
std::expected<std::optional<FirstInstance>, std::string> claim_single_instance(const std::filesystem::path& lock,
                                                                               const std::filesystem::path& socket,
                                                                               const HandOver& message,
                                                                               std::chrono::milliseconds patience);

// Becomes the first instance: replaces a stale socket file and listens.
std::expected<Fd, std::string> listen_single_instance(const std::filesystem::path& path);

// On the listening side: reads one frame from an accepted connection (peer
// must be the same user), acknowledges it and returns the message.
std::expected<HandOver, std::string> receive_hand_over(int connection);

}  // namespace swfw
