/*
 * Drives a ServiceRouter with requests built by hand and checks that the capability is consulted
 * before a registered operation runs. A request carries a window label and a command; the router
 * refuses it, reports an unknown command or calls the handler, and the reply comes back through a
 * callback. The handlers of the first test record their names, so a refusal can be told from an
 * operation that ran.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "swfw/operations.hpp"
#include "swfw/service_router.hpp"

using namespace swfw;

namespace {

// Grants the operations in ops::catalogue to the window main and to labels matching panel-*. The
// first test registers those in ops::offered instead, so an operation can be granted and still
// have no handler.
Capability manifest_like() {
  Capability c;
  c.identifier = "default";
  c.windows = {"main", "panel-*"};
  for (auto op : ops::catalogue) c.operations.emplace_back(op);
  return c;
}

// Routes one call; the reply is what the operation or the framework answered.
Reply call(const ServiceRouter& router, std::string label, std::string operation, bool own_page = true) {
  Request req;
  req.command = "plugin:" + operation;
  req.window_label = std::move(label);
  // Stays in place if the router never answers, so a lost reply shows up as this error. The
  // callback writes to the local by reference, so the reply has to arrive before this function
  // returns.
  Reply out = Reply::fail("no reply");
  router.route(std::move(req), own_page, [&](Reply r) { out = std::move(r); });
  return out;
}

}  // namespace

TEST(ServiceRouter, CapabilityDecidesBeforeTheOperationRuns) {
  Capability capability = manifest_like();
  ServiceRouter router(&capability);
  std::vector<std::string> ran;
  for (auto op : ops::offered)
    router.add(op, [&ran, name = std::string(op)](Request, Responder respond) {
      ran.push_back(name);
      respond(Reply::ok(name));
    });

  struct Case {
    const char* label;
    const char* op;
    // Null means that the operation must run; otherwise this is the exact error text.
    const char* refusal;
  };
  // The labels panelbin, which lacks the dash of panel-*, and xmain, which merely ends in main,
  // show that a pattern has to match the whole label.
  const Case cases[] = {
      {"main", "dialog|open", nullptr},
      {"main", "dialog|message", nullptr},
      {"main", "opener|reveal_item_in_dir", nullptr},
      {"main", "event|emit_to", nullptr},
      {"panel-bin", "webview|create_webview_window", nullptr},
      {"panel-timeline", "http|fetch", nullptr},
      {"panel-bin", "window|set_focus", nullptr},
      {"main", "window|set_title", "window|set_title is not allowed for the window \"main\""},
      {"panel-timeline", "window|set_title", "window|set_title is not allowed for the window \"panel-timeline\""},
      {"main", "dialog|confirm", "dialog|confirm is not allowed for the window \"main\""},
      {"main", "deep-link|register", "deep-link|register is not allowed for the window \"main\""},
      {"settings", "dialog|open", "dialog|open is not allowed for the window \"settings\""},
      {"panelbin", "http|fetch", "http|fetch is not allowed for the window \"panelbin\""},
      {"xmain", "event|listen", "event|listen is not allowed for the window \"xmain\""},
      // Granted, but not a service the framework offers.
      {"main", "menu|new", "Command plugin:menu|new not found"},
      {"panel-bin", "tray|set_title", "Command plugin:tray|set_title not found"},
  };
  for (auto& c : cases) {
    // Emptied for each case, so that the list holds exactly one name after a success and none
    // after a refusal.
    ran.clear();
    Reply r = call(router, c.label, c.op);
    if (c.refusal) {
      EXPECT_EQ(r.kind, Reply::Kind::Error) << c.label << " " << c.op;
      EXPECT_EQ(r.error, c.refusal);
      EXPECT_TRUE(ran.empty()) << c.op << " ran although refused";
    } else {
      EXPECT_EQ(r.kind, Reply::Kind::Json) << c.label << " " << c.op << ": " << r.error;
      EXPECT_EQ(ran, std::vector<std::string>{c.op});
    }
  }

  // A page that is not one of the app's own gets nothing, whatever its window.
  ran.clear();
  Reply foreign = call(router, "main", "dialog|open", false);
  EXPECT_EQ(foreign.error, "dialog|open is not allowed for the window \"main\"");
  EXPECT_TRUE(ran.empty());
}

TEST(ServiceRouter, OperationFailuresBecomeReplies) {
  Capability capability = manifest_like();
  ServiceRouter router(&capability);
  // The handler throws without using its responder, so the answer has to come from the router,
  // which puts the operation's name before the exception's text.
  router.add("opener|open_url", [](Request, Responder) -> void { throw std::invalid_argument("missing \"url\""); });
  EXPECT_EQ(call(router, "main", "opener|open_url").error, "opener|open_url: missing \"url\"");
  EXPECT_TRUE(ServiceRouter::is_service_command("plugin:http|fetch"));
  EXPECT_FALSE(ServiceRouter::is_service_command("read_range"));
}
