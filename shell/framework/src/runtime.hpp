#pragma once
// The running application: windows, the web context, the IPC endpoint and the
// services. Everything here lives on the GTK main thread unless it says otherwise.
#include <webkit2/webkit2.h>

#include <any>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "gobj.hpp"
#include "reload_policy.hpp"
#include "swfw/single_instance.hpp"
#include "swfw/app.hpp"
#include "swfw/service_router.hpp"
#include "thread_pool.hpp"

namespace swfw {

struct WindowEntry {
  std::string label;
  GtkWidget* window = nullptr;  // the toplevel owns itself; destroyed through GTK
  WebKitWebView* view = nullptr;
  std::set<std::string, std::less<>> listening;  // events the page listens to
  // Drag and drop: the paths of the drag in progress, as the view received them.
  GdkDragContext* drag = nullptr;
  std::vector<std::string> drag_paths;
  bool drop_pending = false;
  int drop_x = 0, drop_y = 0;
  // A close the window manager asked for, waiting for the page to finish its unload work.
  guint close_wait = 0;
  // Ends of the view's web process, for loading the page again after a crash.
  ReloadPolicy reloads;
};

// How long a page that listens for close requests may take before its window goes anyway.
inline constexpr guint close_wait_ms = 5000;

struct Services {
  bool single_instance = false, dialog = false, http = false, deep_link = false, opener = false;
};

struct RunOptions {
  bool automation = false;
  std::optional<std::filesystem::path> dialog_answers;  // only honoured with automation
};

class HttpService;
class DialogAnswers;

class Runtime final : public AppHandle {
 public:
  Runtime(Context context, Services services, RunOptions options);
  ~Runtime() override;

  // AppHandle
  const Paths& paths() const override { return paths_; }
  void emit(std::string_view event, const Json& payload) override;
  void emit_to(std::string_view label, std::string_view event, const Json& payload) override;
  bool focus_window(std::string_view label) override;
  // Events a page emits carry its window's label, so receivers can check the sender.
  void emit_from(std::string_view source, std::string_view event, const Json& payload);
  void emit_to_from(std::string_view source, std::string_view label, std::string_view event, const Json& payload);
  bool open_devtools(std::string_view label) override;
  void deep_link_from_args(const std::vector<std::string>& args) override;
  void spawn_blocking(std::function<void()> work) override;
  // Short blocking work of the framework's own services.
  void spawn_service(std::function<void()> work) { pools_.services.spawn(std::move(work)); }
  void post_to_main(std::function<void()> work) override;

  // Set up before the loop runs.
  void set_program(CommandHandler handler) { program_ = std::move(handler); }
  void set_setup(std::function<void(AppHandle&)> hook) { setup_ = std::move(hook); }
  void set_web_process_ended(WebProcessEndedHandler handler) { web_process_ended_ = std::move(handler); }
  void set_states(std::map<std::type_index, std::shared_ptr<void>> states) { states_ = std::move(states); }
  void set_second_instance(std::function<void(std::vector<std::string>, std::string)> handler);
  // Keeps the instance lock and serves hand-overs on the listening socket.
  void listen_for_second_instances(FirstInstance first, const std::filesystem::path& socket);

  // Runs the loop until the last window closes.
  int run();

  // Windows (windows.cpp).
  std::expected<WindowEntry*, std::string> create_window(const WindowSettings& settings);
  WebKitWebView* create_automation_view();
  WindowEntry* find_window(std::string_view label);
  WindowEntry* find_view(WebKitWebView* view);
  std::vector<std::string> labels() const;
  void window_destroyed(WebKitWebView* view);
  // A view's web process crashed or ran out of memory: the page loads again, a few times at most.
  void web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason);
  // The window manager's close request: handed to a page that listens for it, else the window goes.
  bool close_requested(GtkWidget* window);
  std::expected<std::string, std::string> resolve_page_url(std::string_view url) const;
  bool is_own_url(std::string_view uri) const;
  std::string dev_origin() const;

  // The app scheme (scheme.cpp).
  void handle_scheme_request(WebKitURISchemeRequest* request);

  // The webview an IPC call came from, by label; "" when unknown.
  void deliver(WindowEntry& entry, std::string_view event, const Json& payload, std::string_view source = {});

  const Context& context() const { return context_; }
  const Services& services() const { return services_; }
  const RunOptions& options() const { return options_; }
  ServiceRouter& router() { return router_; }
  HttpService* http() { return http_.get(); }
  DialogAnswers* dialog_answers() { return dialog_answers_.get(); }

  // Deep links received, under their lock (deep-link|get_current).
  std::vector<std::string> current_deep_links();

 protected:
  void* state_ptr(std::type_index type) override;

 private:
  void init_web_context();
  void create_startup_windows();
  void run_setup_once();
  WebKitWebView* new_view(const std::string& label, bool automation);
  WindowEntry* add_window(const std::string& label, GtkWidget* window, WebKitWebView* view, const WindowSettings& s);

  Context context_;
  Services services_;
  RunOptions options_;
  Paths paths_;
  ServiceRouter router_;
  CommandHandler program_;
  std::function<void(AppHandle&)> setup_;
  WebProcessEndedHandler web_process_ended_;
  bool setup_done_ = false;
  std::map<std::type_index, std::shared_ptr<void>> states_;
  std::function<void(std::vector<std::string>, std::string)> second_instance_;
  guint second_instance_watch_ = 0;
  int second_instance_fd_ = -1;
  std::filesystem::path second_instance_socket_;
  Fd instance_lock_;

  GRef<WebKitWebsiteDataManager> data_manager_;
  GRef<WebKitWebContext> web_context_;
  GRef<WebKitWebsitePolicies> policies_;
  GRef<WebKitSettings> settings_;
  std::map<std::string, std::unique_ptr<WindowEntry>, std::less<>> windows_;
  unsigned automation_views_ = 0;
  bool quitting_ = false;

  std::mutex deep_link_mutex_;
  std::vector<std::string> deep_links_;

  std::unique_ptr<HttpService> http_;
  std::unique_ptr<DialogAnswers> dialog_answers_;
  BlockingPools pools_;

  friend void register_core_services(Runtime&);
};

// Service registration (one file each).
void register_core_services(Runtime& rt);
void register_dialog_service(Runtime& rt);
void register_http_service(Runtime& rt);
void register_opener_service(Runtime& rt);
void register_secret_service(Runtime& rt);

// The scripts every page gets at document start.
std::string init_script(const std::string& label, const Services& services);

// Argument helpers for service operations: throw std::invalid_argument with a clear text.
std::string arg_string(const Json& args, const char* key);
std::optional<std::string> arg_opt_string(const Json& args, const char* key);
bool arg_bool(const Json& args, const char* key, bool fallback);

}  // namespace swfw
