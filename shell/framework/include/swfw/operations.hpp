#pragma once
// Names of the framework's service operations and of the events it emits.
//
// A page calls an operation as the command "plugin:<service>|<op>"; the
// capability lists operations as "<service>|<op>". The framework checks the
// capability first, then runs the operation if it offers it; a granted
// operation it does not offer answers as an unknown command.
#include <array>
#include <string_view>

namespace swfw::ops {

// Offered by the framework.
inline constexpr std::string_view app_name = "app|name";
inline constexpr std::string_view app_version = "app|version";
inline constexpr std::string_view app_identifier = "app|identifier";

inline constexpr std::string_view event_listen = "event|listen";
inline constexpr std::string_view event_unlisten = "event|unlisten";
inline constexpr std::string_view event_emit = "event|emit";
inline constexpr std::string_view event_emit_to = "event|emit_to";

inline constexpr std::string_view webview_create_webview_window = "webview|create_webview_window";
inline constexpr std::string_view window_get_all_windows = "window|get_all_windows";
inline constexpr std::string_view window_set_focus = "window|set_focus";
inline constexpr std::string_view window_close = "window|close";
inline constexpr std::string_view window_set_title = "window|set_title";

inline constexpr std::string_view dialog_open = "dialog|open";  // files or, with directory: true, a folder
inline constexpr std::string_view dialog_save = "dialog|save";
inline constexpr std::string_view dialog_message = "dialog|message";  // message box, answers the chosen button

inline constexpr std::string_view http_fetch = "http|fetch";
inline constexpr std::string_view http_fetch_send = "http|fetch_send";
inline constexpr std::string_view http_fetch_read_body = "http|fetch_read_body";
inline constexpr std::string_view http_fetch_cancel = "http|fetch_cancel";
inline constexpr std::string_view http_fetch_cancel_body = "http|fetch_cancel_body";

inline constexpr std::string_view deep_link_get_current = "deep-link|get_current";

inline constexpr std::string_view opener_open_url = "opener|open_url";
inline constexpr std::string_view opener_reveal_item_in_dir = "opener|reveal_item_in_dir";

inline constexpr std::string_view secret_protect = "secret|protect";
inline constexpr std::string_view secret_unprotect = "secret|unprotect";

// clang-format off: grouped by service, by hand
inline constexpr std::array offered = {
    app_name,
    app_version,
    app_identifier,
    event_listen,
    event_unlisten,
    event_emit,
    event_emit_to,
    webview_create_webview_window,
    window_get_all_windows,
    window_set_focus,
    window_close,
    window_set_title,
    dialog_open,
    dialog_save,
    dialog_message,
    http_fetch,
    http_fetch_send,
    http_fetch_read_body,
    http_fetch_cancel,
    http_fetch_cancel_body,
    deep_link_get_current,
    opener_open_url,
    opener_reveal_item_in_dir,
    secret_protect,
    secret_unprotect,
};
// clang-format on

// The names of the framework's whole operation catalogue, for capabilities
// that list operations the framework does not offer (they answer as unknown).
// 107 names, grouped by service. "window|set_title" and the secret operations
// are offered but are not part of this catalogue: a capability must name them
// itself to grant them.
// clang-format off
inline constexpr std::array catalogue = {
    // application information (8)
    std::string_view("app|name"), std::string_view("app|version"), std::string_view("app|identifier"),
    std::string_view("app|bundle_type"), std::string_view("app|framework_version"),
    std::string_view("app|supports_multiple_windows"), std::string_view("app|register_listener"),
    std::string_view("app|remove_listener"),
    // events between windows (4)
    std::string_view("event|emit"), std::string_view("event|emit_to"), std::string_view("event|listen"),
    std::string_view("event|unlisten"),
    // windows (31)
    std::string_view("window|get_all_windows"), std::string_view("window|inner_position"),
    std::string_view("window|outer_position"), std::string_view("window|inner_size"),
    std::string_view("window|outer_size"), std::string_view("window|scale_factor"),
    std::string_view("window|current_monitor"), std::string_view("window|primary_monitor"),
    std::string_view("window|available_monitors"), std::string_view("window|monitor_from_point"),
    std::string_view("window|cursor_position"), std::string_view("window|is_always_on_top"),
    std::string_view("window|is_closable"), std::string_view("window|is_decorated"),
    std::string_view("window|is_enabled"), std::string_view("window|is_focused"),
    std::string_view("window|is_fullscreen"), std::string_view("window|is_maximizable"),
    std::string_view("window|is_maximized"), std::string_view("window|is_minimizable"),
    std::string_view("window|is_minimized"), std::string_view("window|is_resizable"),
    std::string_view("window|is_visible"), std::string_view("window|theme"), std::string_view("window|title"),
    std::string_view("window|activity_name"), std::string_view("window|scene_identifier"),
    std::string_view("window|close"), std::string_view("window|set_focus"),
    std::string_view("window|start_dragging"), std::string_view("window|internal_toggle_maximize"),
    // webviews (5)
    std::string_view("webview|create_webview_window"), std::string_view("webview|get_all_webviews"),
    std::string_view("webview|webview_position"), std::string_view("webview|webview_size"),
    std::string_view("webview|internal_toggle_devtools"),
    // menus (22)
    std::string_view("menu|default"), std::string_view("menu|new"), std::string_view("menu|get"),
    std::string_view("menu|items"), std::string_view("menu|append"), std::string_view("menu|prepend"),
    std::string_view("menu|insert"), std::string_view("menu|remove"), std::string_view("menu|remove_at"),
    std::string_view("menu|popup"), std::string_view("menu|text"), std::string_view("menu|set_text"),
    std::string_view("menu|is_enabled"), std::string_view("menu|set_enabled"),
    std::string_view("menu|is_checked"), std::string_view("menu|set_checked"),
    std::string_view("menu|set_accelerator"), std::string_view("menu|set_icon"),
    std::string_view("menu|set_as_app_menu"), std::string_view("menu|set_as_window_menu"),
    std::string_view("menu|set_as_help_menu"), std::string_view("menu|set_as_windows_menu"),
    // tray icon (12)
    std::string_view("tray|new"), std::string_view("tray|get_by_id"), std::string_view("tray|remove_by_id"),
    std::string_view("tray|set_icon"), std::string_view("tray|set_icon_as_template"),
    std::string_view("tray|set_icon_with_as_template"), std::string_view("tray|set_menu"),
    std::string_view("tray|set_show_menu_on_left_click"), std::string_view("tray|set_temp_dir_path"),
    std::string_view("tray|set_title"), std::string_view("tray|set_tooltip"), std::string_view("tray|set_visible"),
    // images (5)
    std::string_view("image|new"), std::string_view("image|from_bytes"), std::string_view("image|from_path"),
    std::string_view("image|rgba"), std::string_view("image|size"),
    // paths (8)
    std::string_view("path|resolve_directory"), std::string_view("path|resolve"),
    std::string_view("path|normalize"), std::string_view("path|join"), std::string_view("path|dirname"),
    std::string_view("path|extname"), std::string_view("path|basename"), std::string_view("path|is_absolute"),
    // resources (1)
    std::string_view("resources|close"),
    // dialogs (3)
    std::string_view("dialog|open"), std::string_view("dialog|save"), std::string_view("dialog|message"),
    // HTTP (5)
    std::string_view("http|fetch"), std::string_view("http|fetch_send"), std::string_view("http|fetch_read_body"),
    std::string_view("http|fetch_cancel"), std::string_view("http|fetch_cancel_body"),
    // deep links (1)
    std::string_view("deep-link|get_current"),
    // opener (2)
    std::string_view("opener|open_url"), std::string_view("opener|reveal_item_in_dir"),
};
// clang-format on
static_assert(catalogue.size() == 107);

}  // namespace swfw::ops

namespace swfw::events {

// Emitted to every webview that listens.
inline constexpr std::string_view window_created = "window://created";        // {"label"}
inline constexpr std::string_view window_destroyed = "window://destroyed";    // {"label"}
inline constexpr std::string_view deep_link_new_url = "deep-link://new-url";  // [url]
// Emitted to the webview of a window the window manager asked to close, when it listens: the
// window stays until the page closes it ("window|close") or the framework's bounded wait ends.
inline constexpr std::string_view window_close_requested = "window://close-requested";  // {"label"}
// Emitted to the webview that asked to create the window.
inline constexpr std::string_view window_error = "window://error";  // {"label", "error"}
// Emitted to the webview of the window the files were dropped on.
inline constexpr std::string_view drag_drop = "drag-drop://drop";  // {"paths": [...], "position": {"x","y"}}

}  // namespace swfw::events
