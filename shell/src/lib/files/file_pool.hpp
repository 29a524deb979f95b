#pragma once
// The process's one pool of open read handles, shared by read_range and close_file.
#include <cstdint>
#include <expected>
#include <string>
#include <unordered_map>

#include "poison_mutex.hpp"
#include "posix_io.hpp"

namespace sw {

class FilePool {
 public:
  static constexpr std::size_t kCapacity = 16;
  static constexpr std::uint64_t kReadCap = 64ull * 1024 * 1024;

  FilePool() = default;

  // The bytes of `path` from `offset` on, at most `len` (fewer at the end of the file).
  std::expected<std::string, std::string> read_range(const std::string& path, std::uint64_t offset, std::uint64_t len);
  // Closes the pooled handle of `path`, if any.
  std::expected<void, std::string> close(const std::string& path);

  std::size_t open_handles();

 private:
  PoisonMutex mu_;
  std::unordered_map<std::string, UniqueFd> handles_;  // key: the path exactly as sent
};

// The size of `path` in bytes (links followed).
std::expected<std::uint64_t, std::string> stat_file(const std::string& path);

}  // namespace sw
