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
    ASSERT_EQ(all.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  }
  EXPECT_EQ(done, 40);
  EXPECT_LE(threads.size(), 3u);
  EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
}

TEST(ThreadPool, AJobThatBlocksDoesNotHoldUpTheOthersOrTheEnd) {
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> gate = release->get_future().share();
  std::promise<void> quick;
  // Were the blocked worker joined, the pool's end would wait for the release,
  // which comes only after it: a minute stands for never.
  auto ended = std::async(std::launch::async, [&] {
    ThreadPool pool(2);
    pool.spawn([gate] { gate.wait(); });
    pool.spawn([&] { quick.set_value(); });
    return quick.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  });  // the blocked worker is let go, not joined
  const bool in_time = ended.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  release->set_value();
  ASSERT_TRUE(in_time) << "the pool's end waited for its blocked worker";
  EXPECT_TRUE(ended.get()) << "the quick job waited behind the blocked one";
}
