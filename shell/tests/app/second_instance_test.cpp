#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "second_instance.hpp"

namespace {

// Records what the hand-over asks of the application, in order.
class RecordingApp : public swfw::AppHandle {
 public:
  bool has_main = true;
  std::vector<std::string> calls;
  std::vector<std::vector<std::string>> deep_link_args;

  const swfw::Paths& paths() const override { return paths_; }
  void emit(std::string_view event, const swfw::Json&) override { calls.push_back("emit " + std::string(event)); }
  void emit_to(std::string_view label, std::string_view event, const swfw::Json&) override {
    calls.push_back("emit_to " + std::string(label) + " " + std::string(event));
  }
  bool focus_window(std::string_view label) override {
    calls.push_back("focus " + std::string(label));
    return has_main && label == "main";
  }
  bool open_devtools(std::string_view label) override {
    calls.push_back("devtools " + std::string(label));
    return false;
  }
  void deep_link_from_args(const std::vector<std::string>& args) override {
    calls.push_back("deep_link");
    deep_link_args.push_back(args);
  }
  void spawn_blocking(std::function<void()>) override { calls.push_back("spawn_blocking"); }
  void post_to_main(std::function<void()>) override { calls.push_back("post_to_main"); }

 protected:
  void* state_ptr(std::type_index) override {
    calls.push_back("state");
    return nullptr;
  }

 private:
  swfw::Paths paths_;
};

struct HandOver {
  const char* what;
  std::vector<std::string> args;
};

// The deep-link service decides about the arguments; the hand-over gives it
// every launch unchanged, then brings the main window forward, and does nothing else.
TEST(SecondInstance, ArgumentsGoToTheDeepLinkServiceThenMainComesForward) {
  const HandOver cases[] = {
      {"no arguments", {"/usr/bin/splicewright"}},
      {"one lwkwrenly link", {"/usr/bin/splicewright", "lwkwrenly://auth/callback?code=abc123"}},
      {"link and a further argument", {"/usr/bin/splicewright", "lwkwrenly://auth/callback?code=abc", "--x"}},
      {"https only", {"/usr/bin/splicewright", "https://example.com/"}},
      {"capital scheme", {"/usr/bin/splicewright", "LWKWRENLY://auth/callback?code=abc"}},
      {"a file path", {"/usr/bin/splicewright", "/home/user/clip.mp4"}},
      {"empty list", {}},
  };
  for (auto& c : cases) {
    RecordingApp app;
    sw::on_second_instance(app, c.args, "/home/user/somewhere");
    EXPECT_EQ(app.calls, (std::vector<std::string>{"deep_link", "focus main"})) << c.what;
    ASSERT_EQ(app.deep_link_args.size(), 1u) << c.what;
    EXPECT_EQ(app.deep_link_args[0], c.args) << c.what;
  }
}

TEST(SecondInstance, WithoutAMainWindowTheLinkIsStillHandedOn) {
  RecordingApp app;
  app.has_main = false;
  sw::on_second_instance(app, {"/usr/bin/splicewright", "lwkwrenly://x?code=1"}, "/");
  EXPECT_EQ(app.calls, (std::vector<std::string>{"deep_link", "focus main"}));
}

}  // namespace
