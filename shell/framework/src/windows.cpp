// Windows and their webviews: creation, labels, navigation policy, drops.
#include <cctype>
#include <cstdio>

#include "runtime.hpp"
#include "swfw/operations.hpp"
#include "window_placement.hpp"

namespace swfw {
namespace {

// For tel:123 this gives tel. Text without a colon gives an empty view, which matches none of the
// schemes compared below.
std::string_view scheme_of(std::string_view uri) {
  auto colon = uri.find(':');
  return colon == std::string_view::npos ? std::string_view() : uri.substr(0, colon);
}

// Links the system should open for the user instead of the webview.
bool hand_to_system(std::string_view uri) {
  auto scheme = scheme_of(uri);
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

// Only what a user's click asked for goes to another program: a link clicked
// in the page, or a new window opened from a click. Loads a page starts by
// itself (frames, script-set locations, meta refresh, redirects, forms) do not.
bool started_by_click(WebKitNavigationAction* action, WebKitPolicyDecisionType type) {
  // Both conditions are needed: a redirect can follow from a click and still lead somewhere the
  // user did not choose.
  if (!webkit_navigation_action_is_user_gesture(action) || webkit_navigation_action_is_redirect(action)) return false;
  auto how = webkit_navigation_action_get_navigation_type(action);
  // A new window may also be of type OTHER, which covers opens that are not plain link clicks; the
  // gesture test above still applies to them.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return how == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED || how == WEBKIT_NAVIGATION_TYPE_OTHER;
  return how == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
}

// Decides each navigation in three steps: the app's own pages load in the view, web, mail and
// phone links that a click asked for go to the system, and the rest is dropped. Returning TRUE
// tells WebKit that the decision has been made here; responses return FALSE and get its default
// handling.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer self) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* rt = static_cast<Runtime*>(self);
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  bool inside = rt->is_own_url(uri) || uri == "about:blank" || uri == "about:srcdoc" ||
                (uri.starts_with("blob:") && rt->is_own_url(uri.substr(5)));
  // Being inside counts only for navigation in an existing view. A request for a new window is
  // always ignored below, even for the app's own page.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && inside) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  if (!hand_to_system(uri)) return TRUE;
  if (!started_by_click(action, type)) {
    std::fprintf(stderr, "refused a load of %s that no click asked for\n", uri.c_str());
    return TRUE;
  }
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error))
    std::fprintf(stderr, "cannot open %s: %s\n", uri.c_str(), take_error(error).c_str());
  return TRUE;
}

gboolean on_view_close(WebKitWebView* view, gpointer) {
  // Destroying the window directly sends no delete-event, so a page that closes itself is not
  // asked through close_requested first.
  if (auto* top = gtk_widget_get_toplevel(GTK_WIDGET(view)); GTK_IS_WINDOW(top)) gtk_widget_destroy(top);
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  // The next document starts with no listeners. Cleared when the load starts, not at its
  // commit: the new page's first listen may reach us before the commit is reported.
  if (event != WEBKIT_LOAD_STARTED) return;
  // Until the new page listens again, close_requested finds no listener and lets the window close
  // at once.
  if (auto* entry = static_cast<Runtime*>(self)->find_view(view)) entry->listening.clear();
}

gboolean on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self) {
  static_cast<Runtime*>(self)->web_process_terminated(view, reason);
  return TRUE;
}

// Drops: WebKit asks for the drag's data itself; we read the file URIs it
// receives and hand them to the page as native paths when the drop happens.
void emit_drop(Runtime& rt, WindowEntry& entry) {
  // The payload copies the paths before they are cleared, and the drag state is reset before
  // delivery, so one drop is not reported twice.
  Json payload{{"paths", entry.drag_paths}, {"position", {{"x", entry.drop_x}, {"y", entry.drop_y}}}};
  entry.drag = nullptr;
  entry.drag_paths.clear();
  entry.drop_pending = false;
  rt.deliver(entry, events::drag_drop, payload);
}

gboolean on_drag_motion(GtkWidget* view, GdkDragContext* context, gint, gint, guint, gpointer self) {
  // A different context means a new drag. Paths left over from one that moved away without
  // dropping must not be reported with it.
  if (auto* entry = static_cast<Runtime*>(self)->find_view(WEBKIT_WEB_VIEW(view)); entry && entry->drag != context) {
    entry->drag = context;
    entry->drag_paths.clear();
    entry->drop_pending = false;
  }
  return FALSE;  // WebKit handles the motion too
}

void on_drag_data_received(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint,
                           gpointer self) {
  auto* rt = static_cast<Runtime*>(self);
  auto* entry = rt->find_view(WEBKIT_WEB_VIEW(view));
  if (!entry) return;
  // Null when the data holds no URIs, for instance dragged text; the drag state then stays as it
  // was.
  GStrv uris(gtk_selection_data_get_uris(data));
  if (!uris) return;
  entry->drag = context;
  entry->drag_paths.clear();
  for (char** u = uris.get(); *u; ++u) {
    // Gives null for anything but a valid file URI, so a web link among the dragged items is
    // skipped.
    GChars path(g_filename_from_uri(*u, nullptr, nullptr));
    if (path) entry->drag_paths.emplace_back(path.get());
  }
  // Data can arrive before or after the drop. If the drop came first, on_drag_drop left
  // drop_pending set and the event goes out here.
  if (entry->drop_pending && !entry->drag_paths.empty()) emit_drop(*rt, *entry);
}

gboolean on_drag_drop(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint, gpointer self) {
  auto* rt = static_cast<Runtime*>(self);
  auto* entry = rt->find_view(WEBKIT_WEB_VIEW(view));
  if (!entry) return FALSE;
  entry->drop_x = x;
  entry->drop_y = y;
  // The paths are already known if WebKit fetched them while the drag was moving; otherwise
  // on_drag_data_received completes the drop when they come.
  if (entry->drag == context && !entry->drag_paths.empty())
    emit_drop(*rt, *entry);
  else
    entry->drop_pending = true;
  // FALSE leaves the drop to WebKit's own handler as well.
  return FALSE;
}

}  // namespace

std::string Runtime::dev_origin() const {
  std::string_view url = context_.config.dev_url;
  auto sep = url.find("://");
  if (sep == std::string_view::npos) return std::string(url);
  auto end = url.find('/', sep + 3);
  return std::string(url.substr(0, end));
}

bool Runtime::is_own_url(std::string_view uri) const {
  if (uri.starts_with("app://localhost/")) return true;
#ifdef SWFW_DEV_BUILD
  std::string origin = dev_origin();
  if (!origin.empty() && uri.starts_with(origin) && (uri.size() == origin.size() || uri[origin.size()] == '/'))
    return true;
#endif
  return false;
}

// Turns a window's configured URL into an absolute one. Absolute input must already be one of the
// app's own pages; anything else is taken as a path below the base.
std::expected<std::string, std::string> Runtime::resolve_page_url(std::string_view url) const {
  if (url.find("://") != std::string_view::npos || url.starts_with("about:") || url.starts_with("data:") ||
      url.starts_with("javascript:")) {
    if (is_own_url(url)) return std::string(url);
    return std::unexpected("a window shows only the app's own pages, not " + std::string(url));
  }
  while (url.starts_with("/")) url.remove_prefix(1);
#ifdef SWFW_DEV_BUILD
  std::string base = context_.config.dev_url;
  if (!base.ends_with("/")) base += "/";
#else
  std::string base = "app://localhost/";
#endif
  return base + std::string(url);
}

// The pointer belongs to windows_ and is valid until window_destroyed erases the entry.
WindowEntry* Runtime::find_window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

void Runtime::web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason) {
  const char* uri = webkit_web_view_get_uri(view);
  std::fprintf(stderr, "web process of %s ended (%s)\n", uri ? uri : "",
               reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
               : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "out of memory"
                                                                    : "terminated");
  // The program's own webkit_web_view_terminate_web_process means it: no reload.
  auto* entry = find_view(view);
  if (!entry || reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  // The policy gets the current monotonic time in microseconds, which clock changes do not affect.
  // Once it refuses, a fixed page replaces the reload, so a page that keeps crashing does not
  // loop.
  bool reloading = entry->reloads.allow(g_get_monotonic_time());
  if (reloading) {
    // The view keeps its last URL; loading it again starts a new web process.
    webkit_web_view_reload(view);
  } else {
    std::string product =
        context_.config.product_name.empty() ? std::string("The program") : context_.config.product_name;
    std::string page =
        "<!doctype html><meta charset=utf-8><title>" + product +
        "</title><body style=\"background:#16181c;color:#d8dbe0;font:14px sans-serif;margin:0;padding:48px;max-width:480px\">"
        "<h1 style=\"font-size:18px\">This window stopped working</h1>"
        "<p data-testid=page-ended>The page of this window ended unexpectedly " +
        std::to_string(ReloadPolicy::max_reloads + 1) +
        " times in a short while, so it is not loaded again. Close the window and start " + product +
        " again.</p></body>";
    webkit_web_view_load_alternate_html(view, page.c_str(), "about:blank", nullptr);
  }
  // The hook runs for both outcomes and learns through the last field whether a reload was
  // started. Termination by the API has already returned, so only a crash or the memory limit
  // remains to be told apart.
  if (web_process_ended_)
    web_process_ended_(
        *this,
        WebProcessEnd{entry->label, reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory", reloading});
}

// Signal handlers know only the view, so the entry is found by comparing pointers. Callers must
// expect null, since a view has no entry before add_window or after window_destroyed.
WindowEntry* Runtime::find_view(WebKitWebView* view) {
  for (auto& [label, entry] : windows_)
    if (entry->view == view) return entry.get();
  return nullptr;
}

std::vector<std::string> Runtime::labels() const {
  std::vector<std::string> out;
  for (auto& [label, entry] : windows_) out.push_back(label);
  return out;
}

// Builds a view with a content manager of its own, because the injected script contains this
// window's label. The view is not in windows_ yet; the caller must pass it to add_window before
// the handlers connected here can find its entry.
WebKitWebView* Runtime::new_view(const std::string& label, bool automation) {
  auto content = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  std::string source = init_script(label, services_);
  // The content manager takes its own reference to the script, so this one is released on return.
  std::unique_ptr<WebKitUserScript, decltype(&webkit_user_script_unref)> script(
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr),
      &webkit_user_script_unref);
  webkit_user_content_manager_add_script(content.get(), script.get());
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(), "settings", settings_.get(),
                                   "user-content-manager", content.get(), "website-policies", policies_.get(),
                                   "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  return view;
}

namespace {

// Centred on the window that asked, on that window's monitor.
void place_beside(GtkWidget* window, GtkWidget* parent, const WindowSettings& s) {
  GdkWindow* gdk_parent = gtk_widget_get_window(parent);
  // A parent that has not been realized has no GDK window and therefore no known monitor; the new
  // window then keeps its default placement.
  if (!gdk_parent) return;
  Rect over;
  gtk_window_get_position(GTK_WINDOW(parent), &over.x, &over.y);
  gtk_window_get_size(GTK_WINDOW(parent), &over.width, &over.height);
  // Used only if no monitor is found: the area from the origin to the parent's far corner. A
  // parent at 100,50 sized 800×600 gives 900×650, and a 400×300 window lands at 300,200.
  Rect area{0, 0, over.x + over.width, over.y + over.height};
  if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(parent), gdk_parent)) {
    GdkRectangle r;
    gdk_monitor_get_workarea(monitor, &r);
    area = Rect{r.x, r.y, r.width, r.height};
  }
  Point at = centred_on(over, s.width, s.height, area);
  gtk_window_move(GTK_WINDOW(window), at.x, at.y);
}

}  // namespace

// Registers the entry, connects the signals and applies the settings before showing the window. It
// does not check the label: an entry already stored under it would be replaced, so callers pick a
// free one.
WindowEntry* Runtime::add_window(const std::string& label, GtkWidget* window, WebKitWebView* view,
                                 const WindowSettings& s) {
  auto entry = std::make_unique<WindowEntry>();
  entry->label = label;
  entry->window = window;
  entry->view = view;
  // The entry lives on the heap, so this pointer stays good when the map takes ownership.
  auto* raw = entry.get();
  windows_[label] = std::move(entry);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer self) -> gboolean {
                     return static_cast<Runtime*>(self)->close_requested(w);
                   }),
                   this);
  // Tied to the view because window_destroyed looks the entry up by it. Destroying the window
  // destroys the view too, so each way of closing ends here.
  g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget* v, gpointer self) {
                     static_cast<Runtime*>(self)->window_destroyed(WEBKIT_WEB_VIEW(v));
                   }),
                   this);
  if (s.file_drop) {
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), this);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), this);
  }
  if (!s.title.empty()) gtk_window_set_title(GTK_WINDOW(window), s.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), s.width, s.height);
  // A minimum given for one dimension is enough to set the hint; the other is passed as it stands.
  if (s.min_width > 0 || s.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = s.min_width;
    geometry.min_height = s.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(GTK_WINDOW(window), s.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), s.decorations);
  // Centring on the screen wins over beside, and a beside label that names no open window is
  // ignored.
  if (s.centered)
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  else if (auto* parent = s.beside.empty() ? nullptr : find_window(s.beside))
    place_beside(window, parent->window, s);
  if (s.maximized) gtk_window_maximize(GTK_WINDOW(window));
  if (s.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window));
  gtk_window_set_focus_on_map(GTK_WINDOW(window), s.focused);
  // Shows the view along with the window, so that for a hidden window only the toplevel has to be
  // shown later.
  gtk_widget_show_all(window);
  if (!s.visible) gtk_widget_hide(window);
  if (s.focused) gtk_window_present(GTK_WINDOW(window));
  return raw;
}

// Does all its checks before making any widget, so a refused request leaves nothing to undo. The
// page is loaded only after add_window, when the handlers can already find the entry.
std::expected<WindowEntry*, std::string> Runtime::create_window(const WindowSettings& settings) {
  if (settings.label.empty()) return std::unexpected(std::string("a window needs a label"));
  // The label main-2 passes, while "my window" fails on its space. The cast is required because
  // isalnum is undefined for negative values.
  for (char c : settings.label)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '/' || c == ':'))
      return std::unexpected("invalid window label \"" + settings.label + "\"");
  if (find_window(settings.label))
    return std::unexpected("a window with the label \"" + settings.label + "\" already exists");
  auto url = resolve_page_url(settings.url);
  if (!url) return std::unexpected(url.error());
  auto* view = new_view(settings.label, options_.automation);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* entry = add_window(settings.label, window, view, settings);
  webkit_web_view_load_uri(view, url->c_str());
  emit(events::window_created, Json{{"label", settings.label}});
  return entry;
}

WebKitWebView* Runtime::create_automation_view() {
  // The session's first view is the first start-up window; later ones get labels of their own.
  WindowSettings settings;
  for (auto& w : context_.config.windows)
    if (w.create_at_startup) {
      settings = w;
      break;
    }
  // The counter goes up on every call, whatever the other conditions say. The first view takes the
  // start-up label only if there is one and no window uses it.
  bool first = automation_views_++ == 0 && !settings.label.empty() && !find_window(settings.label);
  if (!first) {
    settings = WindowSettings{};
    // Uses the counter after its increment, so the second view is automation-2. These views get
    // default settings and no page is loaded into them here.
    settings.label = "automation-" + std::to_string(automation_views_);
  }
  auto* view = new_view(settings.label, true);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  add_window(settings.label, window, view, settings);
  if (first) {
    // A URL that cannot be resolved leaves the view empty, but the setup still runs.
    if (auto url = resolve_page_url(settings.url)) webkit_web_view_load_uri(view, url->c_str());
    run_setup_once();
  }
  return view;
}

void Runtime::create_startup_windows() {
  for (auto& w : context_.config.windows) {
    if (!w.create_at_startup) continue;
    // One window that fails is reported and the rest are still created.
    if (auto made = create_window(w); !made)
      std::fprintf(stderr, "window %s: %s\n", w.label.c_str(), made.error().c_str());
  }
}

// Answers the delete-event: false lets GTK destroy the window, true keeps it open while the page
// finishes its work. A page that does not listen for the event is not waited for.
bool Runtime::close_requested(GtkWidget* window) {
  WindowEntry* entry = nullptr;
  for (auto& [label, e] : windows_)
    if (e->window == window) entry = e.get();
  if (!entry || !entry->listening.contains(events::window_close_requested)) return false;
  // A second request while the page is still at it changes nothing: the wait is bounded.
  if (entry->close_wait) return true;
  // The timer is set before the page hears of the request, so a page that never answers still
  // loses its window after close_wait_ms.
  entry->close_wait = g_timeout_add(
      close_wait_ms,
      +[](gpointer self) -> gboolean {
        auto* rt = static_cast<Runtime*>(self);
        // The callback receives only the runtime, so it finds its window by the id of the running
        // source instead of holding an entry pointer that might be gone.
        guint id = g_source_get_id(g_main_current_source());
        for (auto& [label, e] : rt->windows_)
          if (e->close_wait == id) {
            // Cleared first because destroying the window leads to window_destroyed, which would
            // otherwise remove the very source that is running.
            e->close_wait = 0;
            std::fprintf(stderr, "window %s did not finish closing in %u ms; closing it\n", label.c_str(),
                         close_wait_ms);
            gtk_widget_destroy(e->window);
            // The destroy has erased this entry from the map being walked, so the loop must not
            // continue.
            break;
          }
        return G_SOURCE_REMOVE;
      },
      this);
  deliver(*entry, events::window_close_requested, Json{{"label", entry->label}});
  return true;
}

void Runtime::window_destroyed(WebKitWebView* view) {
  auto* entry = find_view(view);
  if (!entry) return;
  // A timer still pending for a window that closed in time is cancelled here.
  if (entry->close_wait) g_source_remove(entry->close_wait);
  // Copied because erasing the entry frees the label that the event still needs.
  std::string label = entry->label;
  windows_.erase(label);
  emit(events::window_destroyed, Json{{"label", label}});
  // Closing the last window ends the main loop; the flag keeps that from being requested a second
  // time.
  if (windows_.empty() && !quitting_) {
    quitting_ = true;
    gtk_main_quit();
  }
}

}  // namespace swfw
