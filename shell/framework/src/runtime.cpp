/*
 * Sets up the WebKit context and the enabled services, then runs the GTK loop and carries events
 * from the program to its windows. Construction prepares paths, web context and command handlers
 * before run opens any startup window. Windows are touched only by the thread that owns GLib's
 * default context, so emits from other threads are copied and posted there. Deep links have a
 * mutex of their own because they may be read elsewhere. Arguments handed over by a second
 * instance are read on a worker and delivered through the main loop.
 */
#include "runtime.hpp"

#include <glib-unix.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <system_error>

#include "dialog_answers.hpp"
#include "http_service.hpp"
#include "main_thread.hpp"
#include "webview_features.hpp"
#include "swfw/deep_link.hpp"
#include "swfw/operations.hpp"
#include "swfw/single_instance.hpp"

namespace swfw {

using AppInfoPtr = std::unique_ptr<WebKitApplicationInfo, decltype(&webkit_application_info_unref)>;

// paths_ and router_ are built from the member context_, since the parameter has been moved from
// by then. The router keeps a pointer to the capability inside it, so context_ must stay in place
// as long as the router is used.
Runtime::Runtime(Context context, Services services, RunOptions options)
    : context_(std::move(context)),
      services_(services),
      options_(std::move(options)),
      paths_(paths_for(context_.config.identifier)),
      router_(&context_.capability) {
  // Prepared dialog answers count only in automation mode. A file that fails to load is reported
  // on stderr and startup goes on without them.
  if (!options_.automation) options_.dialog_answers.reset();
  if (options_.dialog_answers) {
    auto answers = DialogAnswers::load(*options_.dialog_answers);
    if (answers)
      dialog_answers_ = std::make_unique<DialogAnswers>(std::move(*answers));
    else
      std::fprintf(stderr, "%s\n", answers.error().c_str());
  }
  init_web_context();
  register_core_services(*this);
  if (services_.dialog) register_dialog_service(*this);
  if (services_.http) {
    http_ = std::make_unique<HttpService>(context_.capability.http);
    register_http_service(*this);
  }
  if (services_.opener) register_opener_service(*this);
  register_secret_service(*this);
}

Runtime::~Runtime() {
  // The watch goes before the descriptor is closed, or the loop would be left polling a closed or
  // reused number.
  if (second_instance_watch_) g_source_remove(second_instance_watch_);
  if (second_instance_fd_ >= 0) {
    ::close(second_instance_fd_);
    // Passing an error_code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove(second_instance_socket_, ec);
  }
}

// Counts the cores this process may run on, not those in the machine: pinned to 2 of 8, it returns
// 2. Returns 0 when the affinity mask cannot be read.
unsigned usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return static_cast<unsigned>(CPU_COUNT(&set));
}

// FALSE leaves variables that are already set alone, so a value from the user's environment wins
// over the default.
void apply_painting_environment() {
  for (const auto& [name, value] : kPaintingEnvironment)
    g_setenv(std::string(name).c_str(), std::string(value).c_str(), FALSE);
  g_setenv(std::string(kCpuPaintingThreadsVariable).c_str(),
           std::to_string(cpu_painting_threads(usable_cores())).c_str(), FALSE);
}

// The painting environment is set first, so that it is in place before the WebKit objects are
// created.
void Runtime::init_web_context() {
  apply_painting_environment();
  std::error_code ec;
  // Errors are ignored here: a folder that cannot be made does not stop startup.
  std::filesystem::create_directories(paths_.local_data, ec);
  std::filesystem::create_directories(paths_.cache_dir, ec);
  data_manager_ = GRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", paths_.local_data.c_str(), "base-cache-directory", paths_.cache_dir.c_str(), nullptr));
  web_context_ = GRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(data_manager_.get()));
  // Every app: request, the bridge's IPC calls among them, arrives at handle_scheme_request. The
  // raw this pointer means the Runtime must outlive the requests of this context.
  webkit_web_context_register_uri_scheme(
      web_context_.get(), "app",
      [](WebKitURISchemeRequest* request, gpointer self) {
        static_cast<Runtime*>(self)->handle_scheme_request(request);
      },
      this, nullptr);
  auto* security = webkit_web_context_get_security_manager(web_context_.get());
  // Registered as secure, so pages under app: may use web features limited to secure contexts; the
  // next line also permits CORS requests to the scheme.
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");

  policies_ = GRef<WebKitWebsitePolicies>::adopt(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  settings_ = GRef<WebKitSettings>::adopt(webkit_settings_new());
  g_object_set(settings_.get(), "enable-webgl", TRUE, "javascript-can-access-clipboard", TRUE,
               "enable-developer-extras", TRUE, "enable-webaudio", TRUE, "enable-media-capabilities", TRUE,
               "enable-javascript", TRUE, nullptr);
  if (options_.automation) g_object_set(settings_.get(), "enable-write-console-messages-to-stdout", TRUE, nullptr);
  std::unique_ptr<WebKitFeatureList, decltype(&webkit_feature_list_unref)> features(webkit_settings_get_all_features(),
                                                                                    &webkit_feature_list_unref);
  for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
    auto* feature = webkit_feature_list_get(features.get(), i);
    // A feature without an override keeps WebKit's own default.
    if (auto on = feature_override(webkit_feature_get_identifier(feature)))
      webkit_settings_set_feature_enabled(settings_.get(), feature, *on);
  }

  if (options_.automation) {
    webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
    // Works in two steps: the started session first gets the product name and version, then its
    // create-web-view signal asks the Runtime for each view the driver wants.
    g_signal_connect(web_context_.get(), "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       auto* rt = static_cast<Runtime*>(self);
                       AppInfoPtr info(webkit_application_info_new(), &webkit_application_info_unref);
                       webkit_application_info_set_name(info.get(), rt->context_.config.product_name.c_str());
                       auto& p = rt->context_.package;
                       webkit_application_info_set_version(info.get(), p.major, p.minor, p.patch);
                       webkit_automation_session_set_application_info(session, info.get());
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                                          return static_cast<Runtime*>(self)->create_automation_view();
                                        }),
                                        self);
                     }),
                     this);
  }
}

namespace {
// Tests ownership of the default context, not thread identity; the main thread holds it while
// gtk_main is dispatching.
bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }
}  // namespace

// Commands may emit from worker threads; webviews are touched on the main thread only.
void Runtime::emit(std::string_view event, const Json& payload) { emit_from({}, event, payload); }

void Runtime::emit_to(std::string_view label, std::string_view event, const Json& payload) {
  emit_to_from({}, label, event, payload);
}

// An empty source means the event came from the program itself, and deliver then leaves the field
// out.
void Runtime::emit_from(std::string_view source, std::string_view event, const Json& payload) {
  if (!on_main_thread()) {
    // The views may point at text that is gone when the loop gets to this, so owned copies travel
    // with the work. The second call finds itself on the owning thread and delivers.
    post_main([this, s = std::string(source), e = std::string(event), p = payload] { emit_from(s, e, p); });
    return;
  }
  for (auto& [label, entry] : windows_) deliver(*entry, event, payload, source);
}

void Runtime::emit_to_from(std::string_view source, std::string_view label, std::string_view event,
                           const Json& payload) {
  if (!on_main_thread()) {
    post_main([this, s = std::string(source), l = std::string(label), e = std::string(event), p = payload] {
      emit_to_from(s, l, e, p);
    });
    return;
  }
  // A label without a window drops the event silently.
  if (auto* entry = find_window(label)) deliver(*entry, event, payload, source);
}

void Runtime::deliver(WindowEntry& entry, std::string_view event, const Json& payload, std::string_view source) {
  // Windows that have not subscribed to the event are skipped before any JSON is built.
  if (!entry.listening.contains(event)) return;
  Json message{{"event", event}, {"payload", payload}};
  if (!source.empty()) message["source"] = source;
  std::string script = "window.__SWFW_INTERNALS__&&window.__SWFW_INTERNALS__.dispatch(" +
                       message.dump(-1, ' ', true, Json::error_handler_t::replace) + ")";
  // No callback is given, so the script's result and its errors are not reported back.
  webkit_web_view_evaluate_javascript(entry.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

bool Runtime::focus_window(std::string_view label) {
  auto* entry = find_window(label);
  if (!entry) return false;
  gtk_window_deiconify(GTK_WINDOW(entry->window));
  gtk_window_present(GTK_WINDOW(entry->window));
  return true;
}

bool Runtime::open_devtools(std::string_view label) {
  auto* entry = find_window(label);
  if (!entry) return false;
  webkit_web_inspector_show(webkit_web_view_get_inspector(entry->view));
  return true;
}

void Runtime::deep_link_from_args(const std::vector<std::string>& args) {
  if (!services_.deep_link) return;
  auto url = deep_link_in_args(args, context_.config.deep_link_schemes);
  if (!url) return;
  {
    // The new link replaces the old one and is stored before the event goes out, so a page that
    // reacts by asking for the current links finds it. The lock is released before emitting.
    std::lock_guard lock(deep_link_mutex_);
    deep_links_ = {*url};
  }
  emit(events::deep_link_new_url, Json::array({*url}));
}

std::vector<std::string> Runtime::current_deep_links() {
  // Returns a copy made under the lock, so the caller can use it while another link arrives.
  std::lock_guard lock(deep_link_mutex_);
  return deep_links_;
}

void Runtime::spawn_blocking(std::function<void()> work) { pools_.tasks.spawn(std::move(work)); }

void Runtime::post_to_main(std::function<void()> work) { post_main(std::move(work)); }

// Never returns for a type that was not registered: it names the type and aborts, so callers need
// no null check. The Runtime keeps ownership of the object.
void* Runtime::state_ptr(std::type_index type) {
  auto it = states_.find(type);
  if (it == states_.end()) {
    std::fprintf(stderr, "no managed state of type %s\n", type.name());
    std::abort();
  }
  return it->second.get();
}

void Runtime::set_second_instance(std::function<void(std::vector<std::string>, std::string)> handler) {
  second_instance_ = std::move(handler);
}

// Holds the instance lock for the Runtime's lifetime, even when there is no socket to listen on.
void Runtime::listen_for_second_instances(FirstInstance first, const std::filesystem::path& socket) {
  instance_lock_ = std::move(first.lock);
  if (!first.listening) return;
  second_instance_socket_ = socket;
  // From here the destructor closes the descriptor and removes the socket file.
  second_instance_fd_ = first.listening.release();
  second_instance_watch_ = g_unix_fd_add(
      second_instance_fd_, G_IO_IN,
      [](gint fd, GIOCondition, gpointer self) -> gboolean {
        auto* rt = static_cast<Runtime*>(self);
        int conn = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept costs only that connection; the watch stays installed for the next one.
        if (conn < 0) return G_SOURCE_CONTINUE;
        // Reading may wait on a slow peer: do it off the main loop, deliver on it.
        rt->spawn_service([rt, owned = std::make_shared<Fd>(conn)] {
          auto message = receive_hand_over(owned->get());
          // A broken hand-over is logged and dropped without reaching the handler.
          if (!message) {
            std::fprintf(stderr, "single instance: %s\n", message.error().c_str());
            return;
          }
          post_main([rt, m = std::move(*message)]() mutable {
            if (rt->second_instance_) rt->second_instance_(std::move(m.args), std::move(m.cwd));
          });
        });
        return G_SOURCE_CONTINUE;
      },
      this);
}

void Runtime::run_setup_once() {
  if (setup_done_) return;
  // Set before the hook runs, so a nested call made from inside the hook does not start it again.
  setup_done_ = true;
  if (setup_) setup_(*this);
}

int Runtime::run() {
  if (!options_.automation) {
    create_startup_windows();
    run_setup_once();
    // Checked after the setup hook, so a window opened there is enough to keep the program
    // running; with none, run returns 1 without entering the loop.
    if (windows_.empty()) {
      std::fprintf(stderr, "no window could be opened\n");
      return 1;
    }
  }
  // In automation mode the session creates the views (and the setup hook runs with the first).
  gtk_main();
  return 0;
}

}  // namespace swfw
