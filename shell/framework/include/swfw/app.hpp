#pragma once
// The application builder and the context it is built from.
#include <any>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "swfw/app_handle.hpp"
#include "swfw/command.hpp"

namespace swfw {

struct WindowSettings {
  std::string label;
  std::string url = "index.html";  // relative to the app scheme root
  std::string title;
  int width = 800, height = 600;
  int min_width = 0, min_height = 0;
  bool create_at_startup = true;
  bool resizable = true;
  bool centered = false;
  // The label of the window a new window opens centred on, when it is not centred on the screen.
  std::string beside;
  bool maximized = false;
  bool fullscreen = false;
  bool visible = true;
  bool focused = true;
  bool decorations = true;
  bool file_drop = true;
  bool zoom_hotkeys = false;
};

struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowSettings> windows;
  std::string dev_url;  // used only by development builds
  std::vector<std::string> icons;
  std::vector<std::string> deep_link_schemes;
};

struct PackageIdentity {
  std::string name;
  int major = 0, minor = 0, patch = 0;
  std::string authors;
  std::string description;
  std::string crate_name;
};

// URL patterns: "*" matches within a segment-free run (no "/"), "**" matches anything.
struct UrlScope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;     // label patterns, "*" as a wildcard
  std::vector<std::string> operations;  // "<service>|<operation>", e.g. "dialog|open"
  UrlScope http;                        // applies to every http operation
  UrlScope opener;                      // applies to opener|open_url
};

struct Icon {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

// Embedded page files: key ("/index.html") -> Brotli-compressed bytes.
struct Asset {
  std::string_view key;
  std::string_view mime;
  std::string_view brotli;
  std::size_t size = 0;  // decompressed size
};
struct Assets {
  std::vector<Asset> files;
  const Asset* find(std::string_view key) const {
    for (auto& a : files)
      if (a.key == key) return &a;
    return nullptr;
  }
};

struct Context {
  Config config;
  PackageIdentity package;
  Capability capability;
  Icon default_icon;
  Assets assets;
};

class App {
 public:
  App(App&&) noexcept;
  App& operator=(App&&) noexcept;
  ~App();
  // Runs the GTK event loop until the last window closes; returns the exit code.
  int run();

 private:
  friend class Builder;
  struct Impl;
  explicit App(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A window's web process ended without being asked to: `label` is its window,
// `reason` "crashed" or "out of memory", `reloading` whether its page loads again.
struct WebProcessEnd {
  std::string label;
  std::string reason;
  bool reloading = false;
};
using WebProcessEndedHandler = std::function<void(AppHandle&, const WebProcessEnd&)>;

using SecondInstanceHandler = std::function<void(AppHandle&, std::vector<std::string> args, std::string cwd)>;

class Builder {
 public:
  Builder();
  ~Builder();
  Builder(Builder&&) noexcept;

  // Services, in registration order.
  Builder& single_instance(SecondInstanceHandler on_second_instance);
  Builder& dialog();
  Builder& http();
  Builder& deep_link();
  Builder& opener();

  template <class T>
  Builder& manage(std::shared_ptr<T> value) {
    return manage_any(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(value)));
  }
  Builder& setup(std::function<void(AppHandle&)> hook);
  // Called on the main thread whenever a window's web process crashes.
  Builder& web_process_ended(WebProcessEndedHandler handler);
  Builder& commands(CommandHandler handler);

  // argv as given to main(); --automation and --dialog-answers=<file> are read here.
  Builder& args(std::vector<std::string> argv);

  // Builds the application. A second launch hands its arguments to the running
  // instance and exits the process with code 0 inside this call.
  std::expected<App, std::string> build(Context context);

 private:
  Builder& manage_any(std::type_index type, std::shared_ptr<void> value);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace swfw
