#pragma once
// What the program's code may ask of the running application. Abstract so that
// command handlers can be tested with a fake.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "swfw/command.hpp"

namespace swfw {

struct Paths {
  std::filesystem::path local_data;    // $XDG_DATA_HOME/<identifier>
  std::filesystem::path roaming_data;  // same as local_data on Linux
  std::filesystem::path log_dir;       // <local_data>/logs
  std::filesystem::path cache_dir;     // $XDG_CACHE_HOME/<identifier>
  std::filesystem::path resource_dir;  // beside the executable
  std::filesystem::path executable_dir;
};

// The directories of an application with this identifier, from the XDG
// variables (else under $HOME) and the executable's location.
Paths paths_for(std::string_view identifier);

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  virtual const Paths& paths() const = 0;

  // Event bus: to every webview, or to the webviews of one window label.
  virtual void emit(std::string_view event, const Json& payload) = 0;
  virtual void emit_to(std::string_view label, std::string_view event, const Json& payload) = 0;

  // Unminimise and focus a window; false when no window has that label.
  virtual bool focus_window(std::string_view label) = 0;
  // Opens the web inspector of a window's webview; false when no window has that label.
  virtual bool open_devtools(std::string_view label) = 0;

  // The deep-link service's look at a second launch's arguments (emits
  // "deep-link://new-url" when they hold exactly one link of a configured scheme).
  virtual void deep_link_from_args(const std::vector<std::string>& args) = 0;

  // Work off the main thread (the async runtime's blocking pool) and back onto it.
  virtual void spawn_blocking(std::function<void()> work) = 0;
  virtual void post_to_main(std::function<void()> work) = 0;

  // Managed state registered on the builder.
  template <class T>
  T& state() {
    return *static_cast<T*>(state_ptr(std::type_index(typeid(T))));
  }

 protected:
  virtual void* state_ptr(std::type_index type) = 0;
};

}  // namespace swfw
