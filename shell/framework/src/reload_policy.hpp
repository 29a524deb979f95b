#pragma once
// When a window's web process dies, its page is loaded again, but a page that
// keeps killing its process would reload forever: past a few ends in a short
// while the window says so instead.
#include <cstdint>
#include <deque>

namespace swfw {

class ReloadPolicy {
 public:
  static constexpr int max_reloads = 3;
  static constexpr std::int64_t window_us = 120'000'000;  // two minutes

  // One more end of the process at `now_us` (a monotonic clock): true when the page may load again.
  bool allow(std::int64_t now_us) {
    while (!ends_.empty() && now_us - ends_.front() >= window_us) ends_.pop_front();
    ends_.push_back(now_us);
    return static_cast<int>(ends_.size()) <= max_reloads;
  }

 private:
  std::deque<std::int64_t> ends_;
};

}  // namespace swfw
