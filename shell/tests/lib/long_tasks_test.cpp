// Long tasks on the growing pool: many transcodes at once neither wait for each
// other nor hold up the framework's own services.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include "application_context.hpp"
#include "fake_app.hpp"
#include "swfw/secret.hpp"
#include "swfw/service_router.hpp"
#include "thread_pool.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Sends blocking work to the shared task pool instead of starting a thread in FakeApp.
// FakeApp::join therefore has nothing to wait for, and the test must wait for the replies itself.
class PooledApp : public sw::test::FakeApp {
 public:
  void spawn_blocking(std::function<void()> work) override { pools.tasks.spawn(std::move(work)); }
  swfw::BlockingPools pools;
};

std::size_t count_prefixed(const fs::path& dir, const std::string& prefix) {
  std::size_t n = 0;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with(prefix)) ++n;
  return n;
}

// Tests the condition before the deadline, so it is tried at least once even with a limit of zero,
// then polls every 10 ms.
bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

TEST(LongTasks, SixTranscodesRunTogetherAndASecretAnswersMeanwhile) {
  constexpr int kTranscodes = 6;
  PooledApp app;
  const fs::path bin = sw::test::fresh_dir("slow-ffmpeg");
  // This folder is the signal path between the script and the test. Each job creates a started
  // file ending in its own process id, then loops until a file named release appears.
  const fs::path marks = sw::test::fresh_dir("marks");
  // A slow ffmpeg: it answers the encoder probe, then holds its job until released
  // (or, should the test fail first, for five minutes). The waits below are
  // guards against a hang, far from the work they wait for on any machine.
  sw::test::write_bytes(bin / "ffmpeg",
                        "#!/bin/sh\n"
                        "for a; do last=$a; done\n"
                        "case \" $* \" in *\" -encoders \"*) echo ' V....D libx264 H.264'; exit 0;; esac\n"
                        ": > '" +
                            marks.string() +
                            "/started.'$$\n"
                            "i=0; while [ ! -e '" +
                            marks.string() +
                            "/release' ] && [ $i -lt 6000 ]; do sleep 0.05; i=$((i+1)); done\n"
                            ": > \"$last\"\n");
  ::chmod((bin / "ffmpeg").c_str(), 0755);
  // Both paths are set before the first dispatch: one leads to the script above, the other
  // replaces the data folder that apps in this process otherwise share.
  app.mutable_paths().executable_dir = bin;
  app.mutable_paths().local_data = sw::test::fresh_dir("local");

  // The reply callbacks run on pool threads, so the list is touched only under this mutex, and
  // each arrival wakes the final wait.
  std::mutex m;
  std::condition_variable cv;
  std::vector<swfw::Reply> replies;
  for (int i = 0; i < kTranscodes; ++i) {
    auto req =
        sw::test::json_request("run_sidecar_transcode", {{"input", "/footage/take-" + std::to_string(i) + ".mov"}});
    ASSERT_TRUE(sw::dispatch_command(app, std::move(req), [&](swfw::Reply r) {
      std::lock_guard lock(m);
      replies.push_back(std::move(r));
      cv.notify_all();
    }));
  }
  // No job can finish before the release, so six started files mean six jobs running at the same
  // moment and not one after another.
  EXPECT_TRUE(wait_until([&] { return count_prefixed(marks, "started.") == kTranscodes; }, 120s))
      << count_prefixed(marks, "started.") << " of " << kTranscodes << " transcodes are running";

  // The secret service answers on its own threads while every transcode still runs.
  auto capability = sw::window_capability();
  swfw::ServiceRouter router(&capability);
  const fs::path keys = sw::test::fresh_dir("keys");
  // The secret operations get the services pool as their executor. On the tasks pool their answer
  // could depend on the transcodes.
  swfw::add_secret_operations(
      router, std::make_shared<swfw::SecretService>(swfw::SecretKeyOptions{keys / "secret.key", "", false}),
      [&](std::function<void()> work) { app.pools.services.spawn(std::move(work)); });
  std::promise<swfw::Reply> sealed;
  swfw::Request secret;
  secret.command = "plugin:secret|protect";
  secret.window_label = "main";
  secret.args = {{"text", "tok"}};
  router.route(std::move(secret), true, [&](swfw::Reply r) { sealed.set_value(std::move(r)); });
  // Taking the future after routing is fine, because the promise keeps a value that has already
  // been set.
  auto answer = sealed.get_future();
  const bool answered = answer.wait_for(120s) == std::future_status::ready;
  // Releases the scripts before the assertion leaves the test. Otherwise they would loop on for up
  // to 6000 rounds of 0.05 seconds, which is five minutes.
  if (!answered) sw::test::write_bytes(marks / "release", "");
  ASSERT_TRUE(answered) << "the secret call waited for the transcodes";
  EXPECT_EQ(answer.get().kind, swfw::Reply::Kind::Json);
  {
    std::lock_guard lock(m);
    EXPECT_TRUE(replies.empty()) << "a transcode ended before its release";
  }

  sw::test::write_bytes(marks / "release", "");
  std::unique_lock lock(m);
  // The wait gives up the mutex while it sleeps, so callbacks can add their replies. The predicate
  // also covers replies that came before the wait began.
  ASSERT_TRUE(cv.wait_for(lock, 120s, [&] { return replies.size() == kTranscodes; }));
  // A set drops duplicates, so its size reaches six only if all the output paths differ.
  std::set<std::string> outputs;
  for (const auto& r : replies) {
    ASSERT_EQ(r.kind, swfw::Reply::Kind::Json) << r.error;
    outputs.insert(r.json.get<std::string>());
  }
  EXPECT_EQ(outputs.size(), static_cast<std::size_t>(kTranscodes)) << "each transcode answers its own copy";
}

}  // namespace
