#pragma once
// A mutex that remembers when an exception escaped while it was held, so that
// later users do not trust state a failed operation may have left half done.
#include <exception>
#include <mutex>
#include <optional>
#include <utility>
#include <atomic>

namespace sw {

class PoisonMutex {
 public:
  class Guard {
   public:
    explicit Guard(PoisonMutex& m) : m_(&m), lock_(m.mu_), exceptions_(std::uncaught_exceptions()) {}
    Guard(Guard&& o) noexcept
        : m_(std::exchange(o.m_, nullptr)), lock_(std::move(o.lock_)), exceptions_(o.exceptions_) {}
    ~Guard() {
      if (m_ && std::uncaught_exceptions() > exceptions_) m_->poisoned_ = true;
    }

   private:
    PoisonMutex* m_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  // nullopt when poisoned (the lock is released again at once).
  std::optional<Guard> lock() {
    Guard g(*this);
    if (poisoned_) return std::nullopt;
    return std::optional<Guard>(std::move(g));
  }

  bool poisoned() const { return poisoned_; }

 private:
  std::mutex mu_;
  std::atomic<bool> poisoned_{false};
};

}  // namespace sw
