#include <gtest/gtest.h>

#include <map>
#include <set>

#include "application_context.hpp"
#include "swfw/capability.hpp"
#include "swfw/operations.hpp"

namespace {

std::string refusal(const std::string& op, const std::string& label) {
  return op + " is not allowed for the window \"" + label + "\"";
}

const std::vector<std::string> kGrantedLabels = {"main", "panel-bin", "panel-timeline", "panel-"};
const std::vector<std::string> kOtherLabels = {"settings", "Main", "mainx", "panelbin", "panel", "x-panel-bin", ""};

// Operations a page might try that the capability leaves out.
const std::vector<std::string> kNotGranted = {
    "window|set_title",
    "window|set_size",
    "window|set_position",
    "window|minimize",
    "window|maximize",
    "window|unmaximize",
    "window|show",
    "window|hide",
    "window|set_always_on_top",
    "window|set_fullscreen",
    "window|destroy",
    "webview|create_webview",
    "webview|close",
    "deep-link|register",
    "deep-link|is_registered",
    "deep-link|unregister",
    "dialog|confirm",
    "dialog|ask",
    "http|fetch_all",
    "opener|open_path",
    "shell|execute",
    "",
};

TEST(WindowCapability, WindowsAndCountByService) {
  auto cap = sw::window_capability();
  EXPECT_EQ(cap.windows, (std::vector<std::string>{"main", "panel-*"}));
  // The 107 operations of the catalogue's services, and the two of the secret service.
  EXPECT_EQ(cap.operations.size(), 107u + 2u);
  std::set<std::string> unique(cap.operations.begin(), cap.operations.end());
  EXPECT_EQ(unique.size(), cap.operations.size()) << "an operation is listed twice";

  std::map<std::string, int> by_service;
  for (auto& op : cap.operations) {
    auto bar = op.find('|');
    ASSERT_NE(bar, std::string::npos) << op;
    ++by_service[op.substr(0, bar)];
  }
  std::map<std::string, int> expected = {
      {"app", 8},  {"event", 4},     {"window", 31}, {"webview", 5}, {"menu", 22},     {"tray", 12},  {"image", 5},
      {"path", 8}, {"resources", 1}, {"dialog", 3},  {"http", 5},    {"deep-link", 1}, {"opener", 2}, {"secret", 2},
  };
  EXPECT_EQ(by_service, expected);
}

TEST(WindowCapability, GrantedOperationsPassForMainAndPanelWindowsOnly) {
  auto cap = sw::window_capability();
  for (auto& op : cap.operations) {
    for (auto& label : kGrantedLabels)
      EXPECT_EQ(swfw::check_operation(cap, label, op, true), std::nullopt) << label << " " << op;
    for (auto& label : kOtherLabels)
      EXPECT_EQ(swfw::check_operation(cap, label, op, true), refusal(op, label)) << label << " " << op;
    // A foreign page inside a granted window gets nothing.
    EXPECT_EQ(swfw::check_operation(cap, "main", op, false), refusal(op, "main")) << op;
  }
}

TEST(WindowCapability, OperationsOutsideTheListAreRefusedEverywhere) {
  auto cap = sw::window_capability();
  for (auto& op : kNotGranted)
    for (auto* labels : {&kGrantedLabels, &kOtherLabels})
      for (auto& label : *labels)
        EXPECT_EQ(swfw::check_operation(cap, label, op, true), refusal(op, label)) << label << " " << op;
}

TEST(WindowCapability, WhatThePageUsesIsGranted) {
  auto cap = sw::window_capability();
  for (const char* op :
       {"dialog|open", "dialog|save", "dialog|message", "http|fetch", "opener|open_url", "opener|reveal_item_in_dir",
        "event|listen", "event|emit_to", "event|emit", "webview|create_webview_window", "window|set_focus",
        "window|close", "secret|protect", "secret|unprotect"})
    EXPECT_EQ(swfw::check_operation(cap, "panel-bin", op, true), std::nullopt) << op;
}

TEST(WindowCapability, IsTheFrameworkCatalogueAndTheSecretServiceAndLeavesOutRetitling) {
  auto cap = sw::window_capability();
  std::set<std::string> granted(cap.operations.begin(), cap.operations.end());
  std::set<std::string> expected(swfw::ops::catalogue.begin(), swfw::ops::catalogue.end());
  EXPECT_EQ(expected.size(), 107u);
  expected.insert({"secret|protect", "secret|unprotect"});
  EXPECT_EQ(granted, expected);
  for (auto op : swfw::ops::offered) {
    std::string name(op);
    if (name == swfw::ops::window_set_title)
      EXPECT_EQ(swfw::check_operation(cap, "panel-timeline", name, true), refusal(name, "panel-timeline"));
    else
      EXPECT_EQ(swfw::check_operation(cap, "main", name, true), std::nullopt) << name;
  }
}

struct UrlCase {
  const char* url;
  bool allowed;
};

TEST(HttpScope, HttpsAnywhereAndHttpOnlyToThisMachine) {
  auto scope = sw::window_capability().http;
  EXPECT_EQ(scope.allow, (std::vector<std::string>{"https://**", "http://localhost:*", "http://127.0.0.1:*"}));
  EXPECT_TRUE(scope.deny.empty());
  const UrlCase cases[] = {
      {"https://api.example.com/v1/projects?x=1", true},
      {"https://storage.example.net:8443/bucket/a/b/c.mp4", true},
      {"https://example.com", true},
      {"HTTPS://Example.COM/path", true},
      {"http://localhost:8787/api/sequence", true},
      {"http://localhost:5183/", true},
      {"http://localhost/", true},
      {"http://127.0.0.1:8787/api/upload/1", true},
      {"http://127.0.0.1:1", true},
      {"http://example.com/", false},
      {"http://192.168.1.10:8787/api", false},
      {"http://localhost.example.com:8787/", false},
      {"http://127.0.0.1.example.com/", false},
      {"http://localhost:8787@evil.example/", false},
      {"http://evil.example/?u=http://localhost:1", false},
      {"file:///etc/passwd", false},
      {"ftp://localhost/file", false},
      {"ftp://example.com/file", false},
      {"//example.com/path", false},
      {"//localhost:8787/", false},
      {"localhost:8787", false},
      {"", false},
  };
  for (auto& c : cases) EXPECT_EQ(swfw::scope_allows(scope, c.url), c.allowed) << c.url;
}

TEST(OpenerScope, MailTelAndWebOnly) {
  auto scope = sw::window_capability().opener;
  EXPECT_EQ(scope.allow, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(scope.deny.empty());
  const UrlCase cases[] = {
      {"mailto:support@example.com", true},
      {"tel:+15551234567", true},
      {"https://example.com/privacy", true},
      {"https://example.com/sign-in?state=abc", true},
      {"http://example.com/terms", true},
      {"file:///home/user/video.mp4", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"lwkwrenly://callback?code=1", false},
      {"smb://server/share", false},
      {"", false},
  };
  for (auto& c : cases) EXPECT_EQ(swfw::scope_allows(scope, c.url), c.allowed) << c.url;
}

}  // namespace
