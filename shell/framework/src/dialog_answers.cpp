/*
 * Reads scripted dialog answers from a JSON file into one queue per dialog kind and hands them out
 * in file order, each once.
 */
#include "dialog_answers.hpp"

#include <fstream>
#include <sstream>

namespace swfw {

std::expected<DialogAnswers, std::string> DialogAnswers::load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("cannot read the dialog answers " + file.string());
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions turned off, broken JSON comes back as a discarded value and shares the error
  // below.
  auto j = Json::parse(text.str(), nullptr, false);
  if (j.is_discarded() || !j.is_object())
    return std::unexpected("the dialog answers " + file.string() + " must be a JSON object of lists");
  DialogAnswers answers;
  for (auto& [kind, list] : j.items()) {
    if (!list.is_array()) return std::unexpected("dialog answers for \"" + kind + "\" must be a list");
    for (auto& a : list) answers.queues_[kind].push_back(a);
  }
  return answers;
}

std::expected<Json, std::string> DialogAnswers::next(const std::string& kind) {
  // An unknown kind gets a new empty queue here and so fails like a used-up one.
  auto& queue = queues_[kind];
  if (queue.empty()) return std::unexpected("no scripted answer left for the " + kind + " dialog");
  Json answer = std::move(queue.front());
  queue.pop_front();
  return answer;
}

}  // namespace swfw
