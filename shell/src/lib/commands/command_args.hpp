#pragma once
// Taking a command's arguments out of its call, with the argument message
// "invalid args `<key>` for command `<command>`: <reason>" when one is refused.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "swfw/command.hpp"

namespace sw {

class CommandArgs {
 public:
  explicit CommandArgs(const swfw::Request& req);

  std::expected<std::string, std::string> text(std::string_view key) const;
  std::expected<std::uint64_t, std::string> u64(std::string_view key) const;
  std::expected<std::vector<std::string>, std::string> texts(std::string_view key) const;

 private:
  // The member under `key`, or the argument message when there is none.
  std::expected<const swfw::Json*, std::string> member(std::string_view key) const;
  std::string refuse(std::string_view key, const std::string& reason) const;

  const swfw::Request& req_;
  bool raw_;
};

}  // namespace sw
