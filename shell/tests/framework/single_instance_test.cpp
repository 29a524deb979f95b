#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <future>
#include <thread>

#include "swfw/single_instance.hpp"

using namespace swfw;

namespace {

std::filesystem::path fresh_dir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "swfw-si-XXXXXX").string();
  return mkdtemp(tmpl.data());
}

}  // namespace

TEST(SingleInstanceFrame, RoundTripAndBadFrames) {
  HandOver m{{"/usr/bin/splicewright", "lwkwrenly://auth?code=ü \"q\""}, "/home/me/films"};
  std::string frame = encode_hand_over(m);
  std::uint32_t n = (static_cast<unsigned char>(frame[0]) << 24) | (static_cast<unsigned char>(frame[1]) << 16) |
                    (static_cast<unsigned char>(frame[2]) << 8) | static_cast<unsigned char>(frame[3]);
  EXPECT_EQ(n, frame.size() - 4);
  auto back = decode_hand_over(frame);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->args, m.args);
  EXPECT_EQ(back->cwd, m.cwd);

  EXPECT_EQ(decode_hand_over(frame.substr(0, 3)).error(), "hand-over frame is shorter than its header");
  EXPECT_FALSE(decode_hand_over(frame.substr(0, frame.size() - 1)));
  EXPECT_EQ(decode_hand_over(std::string("\x7f\0\0\0", 4)).error(), "hand-over frame too large: 2130706432 bytes");
  std::string not_json = "nope";
  EXPECT_EQ(decode_hand_over(std::string("\0\0\0\4", 4) + not_json).error(), "hand-over frame is not a JSON object");
  std::string no_cwd = R"({"args":[]})";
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
    std::expected<HandOver, std::string> last = std::unexpected(std::string("nothing accepted"));
    for (int i = 0; i < 500; ++i) {
      Fd conn(::accept(first->get(), nullptr, nullptr));
      if (!conn) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      last = receive_hand_over(conn.get());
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
  std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
  EXPECT_EQ(single_instance_socket_path("com.larkspurworks.splicewright"),
            "/run/user/4242/com.larkspurworks.splicewright.sock");
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(single_instance_socket_path("id"),
            std::filesystem::temp_directory_path() / ("id-" + std::to_string(getuid()) + ".sock"));
  if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}
