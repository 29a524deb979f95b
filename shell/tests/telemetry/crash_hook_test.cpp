/*
 * Tests that crashes and caught failures each leave one file in the telemetry folder and that the
 * process then ends, or goes on, as it would have without the recorder. Each test empties the
 * folder, forks a child that installs the hook and fails in some way, and then reads the wait
 * status and the files in the parent. A child reports its own findings through exit codes, because
 * test assertions made there would not reach the parent. The files hold the message, the place,
 * the thread and the backtrace, in this order.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <thread>

#include "../lib/fake_app.hpp"
#include "crash_hook.hpp"
#include "thread_pool.hpp"
#include "telemetry_store.hpp"

namespace {

namespace fs = std::filesystem;
using sw::test::FakeApp;

// Resolved before every fork, so that parent and child agree on the folder.
fs::path crashes_dir() {
  static FakeApp app;
  fs::path dir = sw::telemetry_dir(app).value() / "crashes";
  std::error_code ec;
  // The folder is left missing, so the files found later come from this test alone. The error code
  // keeps a folder that was never there from throwing.
  fs::remove_all(dir, ec);
  return dir;
}

// Runs `body` in a child process with the recorder installed; the wait status.
int in_child(const std::function<void()>& before_install, const std::function<void()>& body) {
  // Empties the stdio buffers before the fork, or the child would inherit pending output and might
  // print it a second time.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  // The child never leaves this branch: it ends by a signal, by an _exit in the body or a handler,
  // or by the _exit(0) at the end. It thus never runs the remaining tests.
  if (pid == 0) {
    FakeApp app;
    // Handlers set here are the ones that the recorder finds on installing, so they count as the
    // previous handlers.
    before_install();
    sw::install_crash_hook(app);
    // Nothing may escape into the test runner of the child: an exception ends here.
    [&]() noexcept { body(); }();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}
int in_child(const std::function<void()>& body) {
  return in_child([] {}, body);
}

std::vector<fs::path> crash_files(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  // With the error code, a missing folder gives an empty list instead of an exception.
  for (auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path());
  // Sorts by the part from the first dash on, which is the running number, and ignores the time
  // before it. "9-000000-panic.json" comes before "5-000001-panic.json", so a change of the clock
  // cannot reorder the files.
  std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) {
    return a.filename().string().substr(a.filename().string().find('-')) <
           b.filename().string().substr(b.filename().string().find('-'));
  });
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    auto nl = text.find('\n', start);
    // On the last line nl is npos, and the huge count makes substr stop at the end of the text.
    // "a\nb" gives two lines, and an empty text gives one empty line, so index 0 is always there.
    out.push_back(text.substr(start, nl - start));
    if (nl == std::string::npos) return out;
    start = nl + 1;
  }
}

TEST(CrashHook, UncaughtExceptionOnTheMainThreadLeavesOneFile) {
  fs::path dir = crashes_dir();
  int status = in_child([] { throw std::runtime_error("boom\nsecond line"); });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);  // the previous (default) handler still ran

  auto files = crash_files(dir);
  ASSERT_EQ(files.size(), 1u);  // abort()'s SIGABRT does not add a second file
  const std::string name = files[0].filename().string();
  EXPECT_TRUE(std::regex_match(name, std::regex("[1-9][0-9]*-000000-panic\\.json"))) << name;
  const std::string text = sw::test::read_bytes(files[0]);
  auto lines = lines_of(text);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "boom");
  EXPECT_EQ(lines[1], "second line");
  // The message takes two lines here, which moves the place to index 2. An uncaught exception does
  // not say where it was thrown, so the place is unknown.
  EXPECT_EQ(lines[2], "<unknown>:0:0");
  EXPECT_EQ(lines[3], "thread main");
  EXPECT_FALSE(lines[4].empty());  // the backtrace
  EXPECT_NE(text.back(), '\n');
}

TEST(CrashHook, PanicsOnWorkerThreadsAreNumberedAndNamed) {
  fs::path dir = crashes_dir();
  int status = in_child([] {
    std::thread([] {
      // The file is written although the exception is caught at once. Each thread is joined before
      // the next starts, which fixes the numbers 000000 and 000001.
      try {
        sw::panic("first failure");
      } catch (const sw::Panic&) {}
    }).join();
    std::thread([] {
      pthread_setname_np(pthread_self(), "encoder");
      try {
        sw::panic("second failure");
      } catch (const sw::Panic&) {}
    }).join();
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);  // survived both

  auto files = crash_files(dir);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_NE(files[0].filename().string().find("-000000-panic.json"), std::string::npos);
  EXPECT_NE(files[1].filename().string().find("-000001-panic.json"), std::string::npos);
  auto first = lines_of(sw::test::read_bytes(files[0]));
  auto second = lines_of(sw::test::read_bytes(files[1]));
  EXPECT_EQ(first[0], "first failure");
  // The place is the line in this test that called sw::panic, not a line inside the function.
  EXPECT_TRUE(std::regex_match(first[1], std::regex(".*crash_hook_test\\.cpp:[0-9]+:[0-9]+"))) << first[1];
  EXPECT_EQ(first[2], "thread unnamed");
  EXPECT_EQ(second[0], "second failure");
  EXPECT_EQ(second[2], "thread encoder");

  // The page takes them like any other entry.
  FakeApp app;
  auto taken = sw::telemetry_take(app, "crashes").value();
  ASSERT_EQ(taken.size(), 2u);
  // The first element of an entry is its id, the file name without ".json".
  EXPECT_EQ(taken[0][0].get<std::string>() + ".json", files[0].filename().string());
}

TEST(CrashHook, ThePreviousSignalHandlerStillRuns) {
  fs::path dir = crashes_dir();
  int status = in_child(
      [] {
        struct sigaction sa {};
        // The exit code 42 can come only from this handler. As _exit ends the process at once, the
        // file found later must have been written before the handler was called.
        sa.sa_handler = [](int) { ::_exit(42); };
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGSEGV, &sa, nullptr);
      },
      [] { ::raise(SIGSEGV); });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42);
  auto files = crash_files(dir);
  ASSERT_EQ(files.size(), 1u);
  auto lines = lines_of(sw::test::read_bytes(files[0]));
  EXPECT_EQ(lines[0], "fatal signal SIGSEGV");
  EXPECT_EQ(lines[2], "thread main");
}

TEST(CrashHook, ThePreviousTerminateHandlerStillRuns) {
  fs::path dir = crashes_dir();
  int status = in_child([] { std::set_terminate([] { ::_exit(43); }); },
                        [] {
                          // An exception that leaves a thread's function calls std::terminate. An
                          // int carries no message, so the recorder writes "panic" in its place.
                          std::thread([] { throw 7; }).join();  // not a text: "panic"
                        });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 43);
  auto files = crash_files(dir);
  ASSERT_EQ(files.size(), 1u);
  auto lines = lines_of(sw::test::read_bytes(files[0]));
  EXPECT_EQ(lines[0], "panic");
  EXPECT_EQ(lines[2], "thread unnamed");
}

TEST(CrashHook, ARealFaultIsRecordedAndStillKills) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers catch the null store before it faults";
#endif
  fs::path dir = crashes_dir();
  int status = in_child([] {
    // volatile keeps the compiler from dropping a store whose result is never read.
    volatile int* p = nullptr;
    *p = 1;
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  // The signal must be SIGSEGV itself: the recorder neither swallows the fault nor ends the
  // process in another way.
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  auto files = crash_files(dir);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(lines_of(sw::test::read_bytes(files[0]))[0], "fatal signal SIGSEGV");
}

TEST(CrashHook, ACommandThatThrowsIsAnsweredAndRecorded) {
  fs::path dir = crashes_dir();
  int status = in_child([] {
    FakeApp app;
    auto c = sw::test::call(app, sw::test::json_request("open_devtools", swfw::Json::object(), "throwing"));
    // The reply carries the bare text of the exception, while the file puts the command's name
    // before it.
    if (c.reply.kind != swfw::Reply::Kind::Error || c.reply.error != "inspector went away") ::_exit(3);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  auto files = crash_files(dir);
  ASSERT_EQ(files.size(), 1u);
  auto lines = lines_of(sw::test::read_bytes(files[0]));
  EXPECT_EQ(lines[0], "open_devtools: inspector went away");
  EXPECT_EQ(lines[2], "thread main");
}

// The long commands and the blocking pool catch what their bodies throw; each
// such failure still leaves its file, and the call is still answered.
TEST(CrashHook, FailuresCaughtInLongTasksAndThePoolAreRecorded) {
  // Only the commands get this application. in_child installs the hook with an ordinary FakeApp,
  // so the crash folder can still be found.
  struct PathsFail : FakeApp {
    const swfw::Paths& paths() const override { throw std::runtime_error("paths went away"); }
  };
  fs::path dir = crashes_dir();
  int status = in_child([&dir] {
    PathsFail app;
    // Never opened: the commands fail before they reach their files.
    auto render = sw::test::call_json(
        app, "run_sidecar_render", {{"planJson", "{}"}, {"mediaMapJson", "{}"}, {"output", (dir / "x.mp4").string()}});
    // Exit codes 3, 4 and 5 tell the parent which of the three steps went wrong.
    if (render.reply.kind != swfw::Reply::Kind::Error || render.reply.error != "export stopped: paths went away")
      ::_exit(3);
    auto transcode = sw::test::call_json(app, "run_sidecar_transcode", {{"input", (dir / "in.mov").string()}});
    if (transcode.reply.kind != swfw::Reply::Kind::Error || transcode.reply.error != "export stopped: paths went away")
      ::_exit(4);
    // Declared outside the pool's block so that it outlives the worker that sets it.
    std::promise<void> after;
    {
      // With a single worker the third task can run only if that same thread got past both
      // exceptions.
      swfw::ThreadPool pool(1);
      pool.spawn([] { throw std::runtime_error("task went wrong"); });
      pool.spawn([] { throw 42; });
      pool.spawn([&] { after.set_value(); });  // the worker survived both
      if (after.get_future().wait_for(std::chrono::seconds(60)) != std::future_status::ready) ::_exit(5);
    }
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  auto files = crash_files(dir);
  std::vector<std::string> messages;
  for (const auto& f : files) messages.push_back(lines_of(sw::test::read_bytes(f))[0]);
  // The files keep the original text without the "export stopped: " of the replies, and the thrown
  // 42 becomes "panic". The order follows the running numbers.
  EXPECT_EQ(messages, (std::vector<std::string>{"paths went away", "paths went away", "task went wrong", "panic"}));
}

TEST(CrashHook, TheFolderIsCreatedAgainWhenDeleted) {
  fs::path dir = crashes_dir();
  int status = in_child([dir] {
    // The folder is surely there first and then goes with its parent, after the hook was
    // installed, so the recorder must create the whole path while it writes.
    fs::create_directories(dir);
    fs::remove_all(dir.parent_path());  // the whole telemetry root
    try {
      sw::panic("after delete");
    } catch (const sw::Panic&) {}
  });
  ASSERT_TRUE(WIFEXITED(status));
  auto files = crash_files(dir);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(lines_of(sw::test::read_bytes(files[0]))[0], "after delete");
}

}  // namespace
