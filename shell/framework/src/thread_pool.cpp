#include "thread_pool.hpp"

#include <atomic>
#include <cstdio>
#include <exception>

#include "swfw/failures.hpp"

namespace swfw {

namespace {
std::atomic<FailureHook> g_failure_hook{nullptr};
}  // namespace

void set_failure_hook(FailureHook hook) { g_failure_hook.store(hook); }

void report_failure(std::exception_ptr failure) {
  if (auto hook = g_failure_hook.load()) hook(failure);
}

ThreadPool::ThreadPool(unsigned threads) : shared_(std::make_shared<Shared>()), max_threads_(threads ? threads : 1) {}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
    shared_->jobs.clear();
  }
  shared_->wake.notify_all();
  // A job may block for long (a child process); the process must still end,
  // so workers are let go and keep `shared_` alive themselves.
  for (auto& t : threads_) t.detach();
}

void ThreadPool::grow_locked() {
  threads_.emplace_back([shared = shared_] {
    std::unique_lock lock(shared->mutex);
    for (;;) {
      ++shared->idle;
      shared->wake.wait(lock, [&] { return shared->stopping || !shared->jobs.empty(); });
      --shared->idle;
      if (shared->stopping) return;
      auto job = std::move(shared->jobs.front());
      shared->jobs.pop_front();
      lock.unlock();
      // A job that throws must not end the worker, nor the process.
      try {
        job();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "blocking task failed: %s\n", e.what());
        report_failure(std::current_exception());
      } catch (...) {
        std::fprintf(stderr, "blocking task failed\n");
        report_failure(std::current_exception());
      }
      lock.lock();
    }
  });
}

void ThreadPool::spawn(std::function<void()> job) {
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->stopping) return;
    shared_->jobs.push_back(std::move(job));
    if (shared_->idle < shared_->jobs.size() && threads_.size() < max_threads_) grow_locked();
  }
  shared_->wake.notify_one();
}

}  // namespace swfw
