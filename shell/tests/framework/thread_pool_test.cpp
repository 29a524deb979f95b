#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "thread_pool.hpp"

using namespace swfw;

TEST(ThreadPool, RunsEveryJobOffTheCallingThread) {
  std::atomic<int> done{0};
  std::mutex m;
  std::set<std::thread::id> threads;
  std::promise<void> all;
  {
    ThreadPool pool(3);
    for (int i = 0; i < 40; ++i)
      pool.spawn([&] {
        {
          std::lock_guard lock(m);
          threads.insert(std::this_thread::get_id());
        }
        if (++done == 40) all.set_value();
      });
    ASSERT_EQ(all.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  }
  EXPECT_EQ(done, 40);
  EXPECT_LE(threads.size(), 3u);
  EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
}

TEST(ThreadPool, AJobThatBlocksDoesNotHoldUpTheOthersOrTheEnd) {
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> gate = release->get_future().share();
  std::promise<void> quick;
  auto start = std::chrono::steady_clock::now();
  {
    ThreadPool pool(2);
    pool.spawn([gate] { gate.wait(); });
    pool.spawn([&] { quick.set_value(); });
    ASSERT_EQ(quick.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  }  // the blocked worker is let go, not joined
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  release->set_value();
}
