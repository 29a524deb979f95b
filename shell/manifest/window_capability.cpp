#include "application_context.hpp"

namespace sw {
namespace {

// Every operation the pages of the main and pop-out windows may call, by
// service. Deliberately absent: window|set_title (pop-outs keep the title they
// were created with), every other window change, bare webview creation and
// closing, the deep-link registration calls, and dialog|confirm.
const char* const kGranted[] = {
    // application information
    "app|name", "app|version", "app|identifier", "app|bundle_type", "app|framework_version",
    "app|supports_multiple_windows", "app|register_listener", "app|remove_listener",
    // events between windows
    "event|emit", "event|emit_to", "event|listen", "event|unlisten",
    // windows
    "window|get_all_windows", "window|inner_position", "window|outer_position", "window|inner_size",
    "window|outer_size", "window|scale_factor", "window|current_monitor", "window|primary_monitor",
    "window|available_monitors", "window|monitor_from_point", "window|cursor_position",
    "window|is_always_on_top", "window|is_closable", "window|is_decorated", "window|is_enabled",
    "window|is_focused", "window|is_fullscreen", "window|is_maximizable", "window|is_maximized",
    "window|is_minimizable", "window|is_minimized", "window|is_resizable", "window|is_visible",
    "window|theme", "window|title", "window|activity_name", "window|scene_identifier", "window|close",
    "window|set_focus", "window|start_dragging", "window|internal_toggle_maximize",
    // webviews
    "webview|create_webview_window", "webview|get_all_webviews", "webview|webview_position",
    "webview|webview_size", "webview|internal_toggle_devtools",
    // menus
    "menu|create_default", "menu|new", "menu|get", "menu|items", "menu|append", "menu|prepend",
    "menu|insert", "menu|remove", "menu|remove_at", "menu|popup", "menu|text", "menu|set_text",
    "menu|is_enabled", "menu|set_enabled", "menu|is_checked", "menu|set_checked",
    "menu|set_accelerator", "menu|set_icon", "menu|set_as_app_menu", "menu|set_as_window_menu",
    "menu|set_as_help_menu", "menu|set_as_windows_menu",
    // tray icon
    "tray|new", "tray|get_by_id", "tray|remove_by_id", "tray|set_icon", "tray|set_icon_as_template",
    "tray|set_icon_with_as_template", "tray|set_menu", "tray|set_show_menu_on_left_click",
    "tray|set_temp_dir_path", "tray|set_title", "tray|set_tooltip", "tray|set_visible",
    // images
    "image|new", "image|from_bytes", "image|from_path", "image|rgba", "image|size",
    // paths
    "path|resolve_directory", "path|resolve", "path|normalize", "path|join", "path|dirname",
    "path|extname", "path|basename", "path|is_absolute",
    // resources
    "resources|close",
    // dialogs
    "dialog|open", "dialog|save", "dialog|message",
    // HTTP, each limited by the HTTP scope
    "http|fetch", "http|fetch_send", "http|fetch_read_body", "http|fetch_cancel",
    "http|fetch_cancel_body",
    // deep links
    "deep-link|get_current",
    // opener; open_url is limited by the opener scope
    "opener|open_url", "opener|reveal_item_in_dir",
};

}  // namespace

swfw::Capability window_capability() {
  swfw::Capability cap;
  cap.identifier = "default";
  cap.windows = {"main", "panel-*"};
  cap.operations.assign(std::begin(kGranted), std::end(kGranted));
  cap.http.allow = {"https://**", "http://localhost:*", "http://127.0.0.1:*"};
  cap.opener.allow = {"mailto:*", "tel:*", "http://*", "https://*"};
  return cap;
}

}  // namespace sw
