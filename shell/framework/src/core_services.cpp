// The framework's own areas: application information, events, windows, deep links.
#include <cctype>
#include <stdexcept>

#include "runtime.hpp"
#include "swfw/operations.hpp"

namespace swfw {
namespace {

// An empty name is refused. The cast to unsigned char is needed because isalnum is undefined for
// negative values, which bytes above 127 can be as plain char.
bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
  return true;
}

// Shared by the event operations, so that a name which can be listened to can also be emitted. It
// throws before the handler has changed or answered anything.
std::string event_arg(const Request& req) {
  std::string event = arg_string(req.args, "event");
  if (!valid_event_name(event))
    throw std::invalid_argument("invalid event name \"" + event + "\": use letters, digits and - / : _ only");
  return event;
}

// A missing payload becomes JSON null, so listeners cannot tell it from an explicit null.
Json payload_arg(const Request& req) {
  auto it = req.args.find("payload");
  return it == req.args.end() ? Json(nullptr) : *it;
}

int size_arg(const Json& args, const char* key, int fallback) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return fallback;
  if (!it->is_number()) throw std::invalid_argument(std::string("\"") + key + "\" must be a number");
  double v = it->get<double>();
  // The range is tested on the double, before the cast, because converting a value that does not
  // fit an int is undefined. The negated form also refuses NaN. Fractions are cut off: 800.6 gives
  // 800, while 0.5 is out of range.
  if (!(v >= 1 && v <= 100000)) throw std::invalid_argument(std::string("\"") + key + "\" is out of range");
  return static_cast<int>(v);
}

}  // namespace

// The handlers keep references to the runtime and its context, so both must outlive the router's
// use of them.
void register_core_services(Runtime& rt) {
  auto& router = rt.router();
  const auto& ctx = rt.context();

  router.add(ops::app_name, [&ctx](Request, Responder respond) { respond(Reply::ok(ctx.config.product_name)); });
  router.add(ops::app_version, [&ctx](Request, Responder respond) { respond(Reply::ok(ctx.config.version)); });
  router.add(ops::app_identifier, [&ctx](Request, Responder respond) { respond(Reply::ok(ctx.config.identifier)); });

  router.add(ops::event_listen, [&rt](Request req, Responder respond) {
    std::string event = event_arg(req);
    // A window that is no longer found is skipped, and the request still succeeds.
    if (auto* entry = rt.find_window(req.window_label)) entry->listening.insert(event);
    respond(Reply::ok(nullptr));
  });
  router.add(ops::event_unlisten, [&rt](Request req, Responder respond) {
    std::string event = event_arg(req);
    if (auto* entry = rt.find_window(req.window_label)) entry->listening.erase(event);
    respond(Reply::ok(nullptr));
  });
  router.add(ops::event_emit, [&rt](Request req, Responder respond) {
    rt.emit_from(req.window_label, event_arg(req), payload_arg(req));
    respond(Reply::ok(nullptr));
  });
  router.add(ops::event_emit_to, [&rt](Request req, Responder respond) {
    std::string target = arg_string(req.args, "target");
    // A bad event name throws while the arguments are being built, so nothing is emitted and no
    // success is answered.
    rt.emit_to_from(req.window_label, target, event_arg(req), payload_arg(req));
    respond(Reply::ok(nullptr));
  });

  router.add(ops::webview_create_webview_window, [&rt](Request req, Responder respond) {
    WindowSettings s;
    s.label = arg_string(req.args, "label");
    s.url = arg_opt_string(req.args, "url").value_or("index.html");
    s.title = arg_opt_string(req.args, "title").value_or("");
    s.width = size_arg(req.args, "width", 800);
    s.height = size_arg(req.args, "height", 600);
    s.file_drop = true;
    // The new window is tied to the one that asked for it by label, not by pointer.
    s.beside = req.window_label;
    auto made = rt.create_window(s);
    if (!made) {
      // A failure is reported twice, as an event to the calling window and as the reply. The
      // caller is looked up afresh, and the event is left out if it is gone.
      if (auto* caller = rt.find_window(req.window_label))
        rt.deliver(*caller, events::window_error, Json{{"label", s.label}, {"error", made.error()}});
      respond(Reply::fail(made.error()));
      return;
    }
    respond(Reply::ok(Json{{"label", s.label}}));
  });

  router.add(ops::window_get_all_windows, [&rt](Request, Responder respond) { respond(Reply::ok(rt.labels())); });

  // Window operations act on the calling window unless "label" names another.
  auto target = [&rt](const Request& req) -> WindowEntry& {
    // Throwing on an unknown label lets the handlers use the reference without a null check. The
    // reference must not be kept beyond the handler, since the window can go away.
    std::string label = arg_opt_string(req.args, "label").value_or(req.window_label);
    auto* entry = rt.find_window(label);
    if (!entry) throw std::invalid_argument("no window with the label \"" + label + "\"");
    return *entry;
  };
  // The helper is captured by value because it is a local of this function, which has returned by
  // the time a request arrives.
  router.add(ops::window_set_focus, [&rt, target](Request req, Responder respond) {
    rt.focus_window(target(req).label);
    respond(Reply::ok(nullptr));
  });
  router.add(ops::window_close, [&rt, target](Request req, Responder respond) {
    // Only the label is copied for the later task, which looks the window up again because it may
    // be gone by then. An unknown label still fails here, before the reply.
    std::string label = target(req).label;
    respond(Reply::ok(nullptr));
    // Not inside the caller's own request: the view may be the one that asked.
    rt.post_to_main([&rt, label] {
      if (auto* entry = rt.find_window(label)) gtk_widget_destroy(entry->window);
    });
  });
  router.add(ops::window_set_title, [target](Request req, Responder respond) {
    auto& entry = target(req);
    gtk_window_set_title(GTK_WINDOW(entry.window), arg_string(req.args, "title").c_str());
    respond(Reply::ok(nullptr));
  });

  // Without the deep link service the operation is not registered at all. With it, having no links
  // is answered as null, not as an empty list.
  if (rt.services().deep_link)
    router.add(ops::deep_link_get_current, [&rt](Request, Responder respond) {
      auto links = rt.current_deep_links();
      respond(links.empty() ? Reply::ok(nullptr) : Reply::ok(links));
    });
}

}  // namespace swfw
