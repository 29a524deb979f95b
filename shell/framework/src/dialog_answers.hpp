#pragma once
// Scripted answers for the dialogs in automation mode: a JSON file
// {"open": [answer, ...], "save": [...], "message": [...]}; each dialog takes
// the next answer of its kind as its reply.
#include <deque>
#include <expected>
#include <filesystem>
#include <map>
#include <string>

#include "swfw/command.hpp"

namespace swfw {

class DialogAnswers {
 public:
  static std::expected<DialogAnswers, std::string> load(const std::filesystem::path& file);
  // The next answer for `kind` ("open", "save", "message"), or the refusal text.
  std::expected<Json, std::string> next(const std::string& kind);

 private:
  std::map<std::string, std::deque<Json>> queues_;
};

}  // namespace swfw
