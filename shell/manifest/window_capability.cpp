// The capability of the main and pop-out windows: which services they may call and which URLs they may reach.
#include "application_context.hpp"
#include "swfw/operations.hpp"

namespace sw {
namespace {

namespace ops = swfw::ops;

// Every operation the pages of the main and pop-out windows may call, by
// service. Deliberately absent: window|set_title (pop-outs keep the title they
// were created with), every other window change, bare webview creation and
// closing, the deep-link registration calls, and dialog|confirm.
// clang-format off: grouped by service, by hand
const std::string_view kGranted[] = {
    // application information
    ops::app_name,
    ops::app_version,
    ops::app_identifier,
    "app|bundle_type",
    "app|framework_version",
    "app|supports_multiple_windows",
    "app|register_listener",
    "app|remove_listener",
    // events between windows
    ops::event_emit,
    ops::event_emit_to,
    ops::event_listen,
    ops::event_unlisten,
    // windows
    ops::window_get_all_windows,
    "window|inner_position",
    "window|outer_position",
    "window|inner_size",
    "window|outer_size",
    "window|scale_factor",
    "window|current_monitor",
    "window|primary_monitor",
    "window|available_monitors",
    "window|monitor_from_point",
    "window|cursor_position",
    "window|is_always_on_top",
    "window|is_closable",
    "window|is_decorated",
    "window|is_enabled",
    "window|is_focused",
    "window|is_fullscreen",
    "window|is_maximizable",
    "window|is_maximized",
    "window|is_minimizable",
    "window|is_minimized",
    "window|is_resizable",
    "window|is_visible",
    "window|theme",
    "window|title",
    "window|activity_name",
    "window|scene_identifier",
    ops::window_close,
    ops::window_set_focus,
    "window|start_dragging",
    "window|internal_toggle_maximize",
    // webviews
    ops::webview_create_webview_window,
    "webview|get_all_webviews",
    "webview|webview_position",
    "webview|webview_size",
    "webview|internal_toggle_devtools",
    // menus
    "menu|default",
    "menu|new",
    "menu|get",
    "menu|items",
    "menu|append",
    "menu|prepend",
    "menu|insert",
    "menu|remove",
    "menu|remove_at",
    "menu|popup",
    "menu|text",
    "menu|set_text",
    "menu|is_enabled",
    "menu|set_enabled",
    "menu|is_checked",
    "menu|set_checked",
    "menu|set_accelerator",
    "menu|set_icon",
    "menu|set_as_app_menu",
    "menu|set_as_window_menu",
    "menu|set_as_help_menu",
    "menu|set_as_windows_menu",
    // tray icon
    "tray|new",
    "tray|get_by_id",
    "tray|remove_by_id",
    "tray|set_icon",
    "tray|set_icon_as_template",
    "tray|set_icon_with_as_template",
    "tray|set_menu",
    "tray|set_show_menu_on_left_click",
    "tray|set_temp_dir_path",
    "tray|set_title",
    "tray|set_tooltip",
    "tray|set_visible",
    // images
    "image|new",
    "image|from_bytes",
    "image|from_path",
    "image|rgba",
    "image|size",
    // paths
    "path|resolve_directory",
    "path|resolve",
    "path|normalize",
    "path|join",
    "path|dirname",
    "path|extname",
    "path|basename",
    "path|is_absolute",
    // resources
    "resources|close",
    // dialogs
    ops::dialog_open,
    ops::dialog_save,
    ops::dialog_message,
    // HTTP, each limited by the HTTP scope
    ops::http_fetch,
    ops::http_fetch_send,
    ops::http_fetch_read_body,
    ops::http_fetch_cancel,
    ops::http_fetch_cancel_body,
    // deep links
    ops::deep_link_get_current,
    // opener; open_url is limited by the opener scope
    ops::opener_open_url,
    ops::opener_reveal_item_in_dir,
    // protected secrets (beyond the catalogue): tokens at rest are sealed by the shell
    ops::secret_protect,
    ops::secret_unprotect,
};
// clang-format on

}  // namespace

swfw::Capability window_capability() {
  swfw::Capability cap;
  cap.identifier = "default";
  cap.windows = {"main", "panel-*"};
  for (auto op : kGranted) cap.operations.emplace_back(op);
  cap.http.allow = {"https://**", "http://localhost:*", "http://127.0.0.1:*"};
  cap.opener.allow = {"mailto:*", "tel:*", "http://*", "https://*"};
  return cap;
}

}  // namespace sw
