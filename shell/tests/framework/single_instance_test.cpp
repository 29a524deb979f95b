/*
 * Exercises the hand-over from a later launch to the running instance: the message frame, the Unix
 * socket it travels over, and the lock that decides which launch becomes the instance. A frame is
 * a four-byte big-endian length followed by a JSON object with args and cwd. A claim ends in a
 * listening socket, in an empty result after a hand-over, or in an error. The tests use real
 * sockets, threads and child processes in fresh temporary directories, and retry accept a limited
 * number of times.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <future>
#include <thread>

#include "swfw/single_instance.hpp"

using namespace swfw;

namespace {

// mkdtemp replaces the XXXXXX in place and creates the directory, so it needs a writable buffer
// and not a string literal.
std::filesystem::path fresh_dir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "swfw-si-XXXXXX").string();
  return mkdtemp(tmpl.data());
}

}  // namespace

TEST(SingleInstanceFrame, RoundTripAndBadFrames) {
  HandOver m{{"/usr/bin/splicewright", "lwkwrenly://auth?code=ü \"q\""}, "/home/me/films"};
  std::string frame = encode_hand_over(m);
  // Rebuilds the length by hand, most significant byte first. The casts matter where char is
  // signed: a byte of 0x80 or more would otherwise spread its sign bits over the result.
  std::uint32_t n = (static_cast<unsigned char>(frame[0]) << 24) | (static_cast<unsigned char>(frame[1]) << 16) |
                    (static_cast<unsigned char>(frame[2]) << 8) | static_cast<unsigned char>(frame[3]);
  EXPECT_EQ(n, frame.size() - 4);
  auto back = decode_hand_over(frame);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->args, m.args);
  EXPECT_EQ(back->cwd, m.cwd);

  EXPECT_EQ(decode_hand_over(frame.substr(0, 3)).error(), "hand-over frame is shorter than its header");
  // One byte fewer than the header announces.
  EXPECT_FALSE(decode_hand_over(frame.substr(0, frame.size() - 1)));
  // The header 7f 00 00 00 reads as 2130706432. No payload follows, so the size has to be refused
  // from the header alone. The explicit length 4 keeps the zero bytes, which would otherwise end
  // the string after its first character.
  EXPECT_EQ(decode_hand_over(std::string("\x7f\0\0\0", 4)).error(), "hand-over frame too large: 2130706432 bytes");
  std::string not_json = "nope";
  // The header says 4, the length of the text, so the frame itself is sound and the JSON check is
  // what fails.
  EXPECT_EQ(decode_hand_over(std::string("\0\0\0\4", 4) + not_json).error(), "hand-over frame is not a JSON object");
  std::string no_cwd = R"({"args":[]})";
  // The object is 11 bytes long, so its length fits in the last header byte.
  EXPECT_EQ(decode_hand_over(std::string("\0\0\0", 3) + char(no_cwd.size()) + no_cwd).error(),
            "hand-over frame lacks args or cwd");
}

TEST(SingleInstanceSocket, HandOverReachesTheFirstInstance) {
  auto dir = fresh_dir();
  auto path = dir / "com.example.app.sock";
  EXPECT_FALSE(hand_over_to_running(path, {{"a"}, "/"})) << "nobody listens yet";

  auto first = listen_single_instance(path);
  ASSERT_TRUE(first) << first.error();
  // While the first listens, a second one may not take over the socket.
  EXPECT_EQ(listen_single_instance(path).error(), "another instance listens on " + path.string());

  // The refused take-over above left its probe connection, with no frame, in the queue.
  auto received = std::async(std::launch::async, [&] {
    // Holds the outcome of the latest connection, so if no frame arrives the test can print the
    // last error.
    std::expected<HandOver, std::string> last = std::unexpected(std::string("nothing accepted"));
    // With a pause of 10 ms after each failed accept, 500 tries give the sender about five
    // seconds.
    for (int i = 0; i < 500; ++i) {
      Fd conn(::accept(first->get(), nullptr, nullptr));
      if (!conn) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      last = receive_hand_over(conn.get());
      // The empty probe connection yields an error, so the loop goes on to the next one in the
      // queue.
      if (last) break;
    }
    return last;
  });
  EXPECT_TRUE(hand_over_to_running(path, {{"/bin/app", "lwkwrenly://x"}, "/work"}));
  auto message = received.get();
  ASSERT_TRUE(message) << message.error();
  EXPECT_EQ(message->args, (std::vector<std::string>{"/bin/app", "lwkwrenly://x"}));
  EXPECT_EQ(message->cwd, "/work");
  std::filesystem::remove_all(dir);
}

TEST(SingleInstanceSocket, StaleSocketIsReplaced) {
  auto dir = fresh_dir();
  auto path = dir / "stale.sock";
  {
    // A socket file left by a process that is gone: bound, then closed without unlinking.
    Fd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }
  ASSERT_TRUE(std::filesystem::is_socket(path));
  // The file is there, but no process holds the socket any more, so there is nobody to hand over
  // to.
  EXPECT_FALSE(hand_over_to_running(path, {{"a"}, "/"}));
  auto listening = listen_single_instance(path);
  EXPECT_TRUE(listening) << listening.error();

  // A plain file of that name is not ours to remove.
  auto other = dir / "file.sock";
  { std::ofstream(other) << "x"; }
  EXPECT_EQ(listen_single_instance(other).error(), other.string() + " exists and is not a socket");
  std::filesystem::remove_all(dir);
}

TEST(SingleInstanceSocket, PathFollowsTheRuntimeDir) {
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  // Copied because setenv may invalidate the pointer that getenv returned; after this, old is only
  // tested for null.
  std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
  EXPECT_EQ(single_instance_socket_path("com.larkspurworks.splicewright"),
            "/run/user/4242/com.larkspurworks.splicewright.sock");
  unsetenv("XDG_RUNTIME_DIR");
  // Without a runtime directory the socket goes to the shared temporary directory, where the user
  // id in the name keeps the sockets of different users apart.
  EXPECT_EQ(single_instance_socket_path("id"),
            std::filesystem::temp_directory_path() / ("id-" + std::to_string(getuid()) + ".sock"));
  if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

namespace {

// Serves hand-overs on a first instance's socket until `count` arrived.
std::vector<HandOver> serve(int listening, std::size_t count) {
  std::vector<HandOver> got;
  // 2000 tries with a pause of 5 ms bound the wait to about ten seconds. The result can therefore
  // be shorter than count, and callers have to check it.
  for (int i = 0; i < 2000 && got.size() < count; ++i) {
    Fd conn(::accept(listening, nullptr, nullptr));
    if (!conn) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    // A connection that brings no valid frame is dropped and does not count.
    if (auto m = receive_hand_over(conn.get())) got.push_back(*m);
  }
  return got;
}

}  // namespace

// Two launches at the same moment: one becomes the instance, the other hands over to it.
TEST(SingleInstanceLock, TwoSimultaneousLaunchesLeaveOneInstance) {
  auto dir = fresh_dir();
  const auto sock = dir / "app.sock";
  const auto lock = single_instance_lock_path(sock);
  EXPECT_EQ(lock, dir / "app.lock");
  // The children block on go until the parent writes one byte for each; report carries one line
  // back from each child.
  int go[2], report[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(report), 0);
  // Empties the stdio buffers before the fork, so that the children do not start with copies of
  // pending output.
  std::fflush(nullptr);
  std::vector<pid_t> kids;
  for (int k = 0; k < 2; ++k) {
    pid_t pid = ::fork();
    // The child leaves through _exit, so it never returns into the test runner or runs the exit
    // handlers copied from the parent.
    if (pid == 0) {
      char c;
      (void)::read(go[0], &c, 1);  // both start together
      auto claimed =
          claim_single_instance(lock, sock, {{"app", "launch-" + std::to_string(k)}, "/"}, std::chrono::seconds(10));
      std::string line;
      if (!claimed)
        line = "error " + claimed.error();
      else if (!*claimed)
        line = "handed";
      else {
        // The winner has to stay and accept the other launch's message. Its line ends with the
        // sender's name, as in "launch-0 first launch-1".
        auto got = serve((*claimed)->listening.get(), 1);
        line = "first " + (got.empty() ? std::string("-") : got[0].args.back());
      }
      // Each child sends its line in one short write, which a pipe keeps whole, so the two lines
      // cannot mix.
      line = "launch-" + std::to_string(k) + " " + line + "\n";
      (void)::write(report[1], line.data(), line.size());
      ::_exit(0);
    }
    kids.push_back(pid);
  }
  ::close(go[0]);
  (void)::write(go[1], "xx", 2);
  ::close(go[1]);
  for (pid_t p : kids) ::waitpid(p, nullptr, 0);
  ::close(report[1]);
  // The read below returns zero only when no write end is open, which is why the children are
  // reaped and the parent's own end is closed first.
  std::string all;
  char buf[256];
  for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) all.append(buf, static_cast<std::size_t>(n));
  ::close(report[0]);
  // Either launch may win, but both halves must fit: the winner received the other's message, and
  // the other reports that it handed over.
  const bool zero_first =
      all.find("launch-0 first launch-1") != std::string::npos && all.find("launch-1 handed") != std::string::npos;
  const bool one_first =
      all.find("launch-1 first launch-0") != std::string::npos && all.find("launch-0 handed") != std::string::npos;
  EXPECT_TRUE(zero_first || one_first) << all;
  std::filesystem::remove_all(dir);
}

// A first instance that holds the lock but does not listen yet still gets the
// later launch's hand-over; one that never answers makes the launch give up, not start.
TEST(SingleInstanceLock, ALaunchWaitsForAStartingInstanceAndNeverStartsBesideAHungOne) {
  auto dir = fresh_dir();
  const auto sock = dir / "app.sock";
  const auto lock = single_instance_lock_path(sock);
  // Plays an instance that has taken the lock and is still starting. An flock belongs to the open
  // file description, so a claim in this same process that opens the file itself conflicts with it
  // just as another process would.
  Fd held(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);

  auto later = std::async(std::launch::async, [&] {
    return claim_single_instance(lock, sock, {{"app", "lwkwrenly://x"}, "/w"}, std::chrono::seconds(10));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // still starting: no socket yet
  auto listening = listen_single_instance(sock);
  ASSERT_TRUE(listening) << listening.error();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // listening, not yet accepting
  auto got = serve(listening->get(), 1);
  auto claimed = later.get();
  ASSERT_TRUE(claimed) << claimed.error();
  EXPECT_FALSE(claimed->has_value()) << "the later launch must not become an instance";
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].args, (std::vector<std::string>{"app", "lwkwrenly://x"}));

  // The holder hangs: it listens but never accepts (a hang here ends in ctest's limit).
  auto hung = claim_single_instance(lock, sock, {{"app"}, "/"}, std::chrono::milliseconds(500));
  // With the lock held and no answer in 500 ms the claim must be an error. An empty result would
  // mean that the message was delivered.
  ASSERT_FALSE(hung);
  EXPECT_EQ(hung.error(), "the running instance did not answer the hand-over");

  // Once the holder is gone, the next launch is first.
  *listening = Fd();
  // Closing the descriptor releases the lock. The lock file stays behind, and its mere presence
  // must not stop the next claim.
  held = Fd();
  std::filesystem::remove(sock);
  auto next = claim_single_instance(lock, sock, {{"app"}, "/"}, std::chrono::seconds(2));
  ASSERT_TRUE(next) << next.error();
  ASSERT_TRUE(next->has_value());
  EXPECT_TRUE((*next)->listening);
  std::filesystem::remove_all(dir);
}
