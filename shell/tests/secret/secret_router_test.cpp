/*
 * Sends the secret operations through a real service router that holds the application's own
 * window capability. The first test seals a text from one window and opens it from another; the
 * second checks that refused calls never reach the key. Each test keeps its key file in a fresh
 * temporary folder, so the file's existence shows whether the service was used.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "application_context.hpp"
#include "swfw/secret.hpp"
#include "swfw/service_router.hpp"

namespace fs = std::filesystem;

namespace {

struct Dir {
  Dir() {
    std::string tmpl = (fs::temp_directory_path() / "swfw-secret-router-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the writable buffer of a local
    // string.
    path = mkdtemp(tmpl.data());
  }
  ~Dir() { fs::remove_all(path); }
  fs::path path;
};

swfw::Reply call(const swfw::ServiceRouter& router, const std::string& label, const std::string& command,
                 swfw::Json args, bool own_page = true) {
  swfw::Request req;
  req.command = command;
  req.window_label = label;
  req.args = std::move(args);
  // The callback fills this variable by reference, so the helper counts on an answer before route
  // returns. If none comes, the caller sees "no reply".
  swfw::Reply out = swfw::Reply::fail("no reply");
  router.route(std::move(req), own_page, [&](swfw::Reply r) { out = std::move(r); });
  return out;
}

}  // namespace

// Through the router with the app's own capability, as a page calls it.
TEST(SecretRouting, ProtectThenUnprotectRoundTripsForGrantedWindows) {
  Dir dir;
  auto capability = sw::window_capability();
  swfw::ServiceRouter router(&capability);
  swfw::add_secret_operations(
      router, std::make_shared<swfw::SecretService>(swfw::SecretKeyOptions{dir.path / "secret.key", "", false}));

  auto sealed = call(router, "main", "plugin:secret|protect", {{"text", "tok-abc"}});
  ASSERT_EQ(sealed.kind, swfw::Reply::Kind::Json) << sealed.error;
  ASSERT_TRUE(sealed.json.is_string());
  EXPECT_EQ(sealed.json.get<std::string>().find("tok-abc"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir.path / "secret.key"));

  // Another granted window opens what "main" sealed, so the key belongs to the service and not to
  // a window.
  auto clear = call(router, "panel-bin", "plugin:secret|unprotect", {{"text", sealed.json}});
  ASSERT_EQ(clear.kind, swfw::Reply::Kind::Json) << clear.error;
  EXPECT_EQ(clear.json, "tok-abc");

  // Bad input reaches the page as the service's own message.
  EXPECT_EQ(call(router, "main", "plugin:secret|unprotect", {{"text", 1}}).error, "text must be a string");
}

TEST(SecretRouting, RefusesForeignWindowsAndForeignPagesBeforeTouchingTheKey) {
  Dir dir;
  auto capability = sw::window_capability();
  swfw::ServiceRouter router(&capability);
  auto service = std::make_shared<swfw::SecretService>(swfw::SecretKeyOptions{dir.path / "secret.key", "", false});
  swfw::add_secret_operations(router, service);

  // Each operation is tried with a label outside the capability, then with a granted label but a
  // page that is not the application's own. Both get the same refusal.
  for (const char* op : {"protect", "unprotect"}) {
    std::string name = std::string("secret|") + op;
    EXPECT_EQ(call(router, "settings", "plugin:" + name, {{"text", "tok"}}).error,
              name + " is not allowed for the window \"settings\"");
    EXPECT_EQ(call(router, "main", "plugin:" + name, {{"text", "tok"}}, false).error,
              name + " is not allowed for the window \"main\"");
  }
  // No source means that no key was looked up or created for the refused calls.
  EXPECT_EQ(service->source(), std::nullopt);
  EXPECT_FALSE(fs::exists(dir.path / "secret.key"));
}
