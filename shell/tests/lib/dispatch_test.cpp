#include <gtest/gtest.h>

#include "dispatch.hpp"

namespace {

class NullApp : public swfw::AppHandle {
 public:
  const swfw::Paths& paths() const override { return paths_; }
  void emit(std::string_view, const swfw::Json&) override {}
  void emit_to(std::string_view, std::string_view, const swfw::Json&) override {}
  bool focus_window(std::string_view) override { return false; }
  bool open_devtools(std::string_view) override { return false; }
  void deep_link_from_args(const std::vector<std::string>&) override {}
  void spawn_blocking(std::function<void()> work) override { work(); }
  void post_to_main(std::function<void()> work) override { work(); }

 protected:
  void* state_ptr(std::type_index) override { return nullptr; }

 private:
  swfw::Paths paths_;
};

TEST(Dispatch, UnknownCommandIsLeftToTheFramework) {
  NullApp app;
  swfw::Request req;
  req.command = "no_such_command";
  bool answered = false;
  EXPECT_FALSE(sw::dispatch_command(app, req, [&](swfw::Reply) { answered = true; }));
  EXPECT_FALSE(answered);
}

}  // namespace
