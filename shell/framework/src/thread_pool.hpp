#pragma once
// The blocking pool: a few worker threads for work that must not hold up the main loop.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace swfw {

class ThreadPool {
 public:
  // A pool that starts a thread whenever every thread it has is busy.
  static constexpr unsigned unbounded = ~0u;

  explicit ThreadPool(unsigned threads);
  ~ThreadPool();  // workers finish the job at hand; queued jobs are dropped
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  void spawn(std::function<void()> job);

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    unsigned idle = 0;
  };
  void grow_locked();
  std::shared_ptr<Shared> shared_;
  std::vector<std::thread> threads_;
  unsigned max_threads_;
};

// Long tasks (renders, transcodes, uploads) may overlap in any number and
// each may wait for minutes: they get a pool that grows with demand, apart
// from the few threads the framework's own services (secrets, the second-launch
// hand-over) answer on, so those never queue behind them.
struct BlockingPools {
  ThreadPool tasks{ThreadPool::unbounded};
  ThreadPool services{4};
};

}  // namespace swfw
