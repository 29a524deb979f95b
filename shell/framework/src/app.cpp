// The application builder and the application it builds.
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "runtime.hpp"
#include "swfw/single_instance.hpp"

namespace swfw {

// Holds what the chained calls collect until build() uses it. build() moves the handlers, the
// setup hook and the states out, so a second build() on the same builder would start without them.
struct Builder::Impl {
  Services services;
  SecondInstanceHandler on_second_instance;
  // Keyed by type, so there is one value per type. The shared_ptr keeps its original deleter even
  // though the type is erased to void.
  std::map<std::type_index, std::shared_ptr<void>> states;
  std::function<void(AppHandle&)> setup;
  WebProcessEndedHandler web_process_ended;
  CommandHandler commands;
  std::vector<std::string> argv;
};

struct App::Impl {
  std::unique_ptr<Runtime> runtime;
};

App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here and not in the header because unique_ptr needs the complete Impl to destroy it.
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

// A moved-from App has no impl and gives 1 instead of dereferencing null.
int App::run() { return impl_ ? impl_->runtime->run() : 1; }

Builder::Builder() : impl_(std::make_unique<Impl>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;

Builder& Builder::single_instance(SecondInstanceHandler on_second_instance) {
  impl_->services.single_instance = true;
  impl_->on_second_instance = std::move(on_second_instance);
  return *this;
}
Builder& Builder::dialog() {
  impl_->services.dialog = true;
  return *this;
}
Builder& Builder::http() {
  impl_->services.http = true;
  return *this;
}
Builder& Builder::deep_link() {
  impl_->services.deep_link = true;
  return *this;
}
Builder& Builder::opener() {
  impl_->services.opener = true;
  return *this;
}

// A second value of the same type replaces the first.
Builder& Builder::manage_any(std::type_index type, std::shared_ptr<void> value) {
  impl_->states[type] = std::move(value);
  return *this;
}
Builder& Builder::setup(std::function<void(AppHandle&)> hook) {
  impl_->setup = std::move(hook);
  return *this;
}
Builder& Builder::commands(CommandHandler handler) {
  impl_->commands = std::move(handler);
  return *this;
}
Builder& Builder::args(std::vector<std::string> argv) {
  impl_->argv = std::move(argv);
  return *this;
}
Builder& Builder::web_process_ended(WebProcessEndedHandler handler) {
  impl_->web_process_ended = std::move(handler);
  return *this;
}

namespace {

// An argument is added only when its NUL is reached, so an empty argument is kept as an empty
// string. When the file cannot be opened the list is empty.
std::vector<std::string> process_args() {
  // /proc/self/cmdline holds the arguments NUL-separated.
  std::vector<std::string> out;
  if (FILE* f = std::fopen("/proc/self/cmdline", "rb")) {
    std::string current;
    for (int c; (c = std::fgetc(f)) != EOF;) {
      if (c == 0) {
        out.push_back(current);
        current.clear();
      } else {
        current += static_cast<char>(c);
      }
    }
    std::fclose(f);
  }
  return out;
}

// Starts at 1 to skip the program path. The prefix "--dialog-answers=" is 17 characters long, so
// "--dialog-answers=a.json" yields "a.json". A repeated option takes the last value, and other
// arguments are ignored here.
RunOptions options_from(const std::vector<std::string>& argv) {
  RunOptions o;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (argv[i] == "--automation")
      o.automation = true;
    else if (argv[i].starts_with("--dialog-answers="))
      o.dialog_answers = argv[i].substr(17);
  }
  return o;
}

// Uses the error_code overload so that a working directory that no longer exists gives an empty
// string instead of an exception.
std::string current_dir() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

}  // namespace

std::expected<App, std::string> Builder::build(Context context) {
  auto& impl = *impl_;
  if (impl.argv.empty()) impl.argv = process_args();
  RunOptions options = options_from(impl.argv);

  std::filesystem::path socket;
  FirstInstance first;
  if (impl.services.single_instance) {
    socket = single_instance_socket_path(context.config.identifier);
    // Claimed before GTK starts, so a later launch can hand over its arguments and leave without
    // opening a display.
    auto claimed = claim_single_instance(single_instance_lock_path(socket), socket, HandOver{impl.argv, current_dir()},
                                         std::chrono::seconds(30));
    if (!claimed) {
      // A second running instance is never the way out.
      std::fprintf(stderr, "single instance: %s\n", claimed.error().c_str());
      std::exit(1);
    }
    // An empty optional means the running instance took the message, so this launch ends
    // successfully.
    if (!*claimed) std::exit(0);
    first = std::move(**claimed);
    if (!first.warning.empty()) std::fprintf(stderr, "single instance: %s\n", first.warning.c_str());
  }

  // GTK gets an empty argument list, so it neither reads nor removes any of the program's own
  // options.
  int argc = 0;
  char** argv = nullptr;
  if (!gtk_init_check(&argc, &argv)) return std::unexpected(std::string("cannot open the display"));
  // The pixel data must be exactly width * height * 4 bytes, for example 4096 for a 32 by 32 icon,
  // since GdkPixbuf reads rows of width * 4 bytes. An icon of another size is skipped.
  if (context.default_icon.width > 0 &&
      context.default_icon.rgba.size() == static_cast<std::size_t>(context.default_icon.width) *
                                              static_cast<std::size_t>(context.default_icon.height) * 4) {
    GBytesPtr bytes(g_bytes_new(context.default_icon.rgba.data(), context.default_icon.rgba.size()));
    auto pixbuf = GRef<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, context.default_icon.width,
                                  context.default_icon.height, context.default_icon.width * 4));
    gtk_window_set_default_icon(pixbuf.get());
  }
  if (!context.config.product_name.empty()) g_set_application_name(context.config.product_name.c_str());

  auto runtime = std::make_unique<Runtime>(std::move(context), impl.services, options);
  runtime->set_program(std::move(impl.commands));
  runtime->set_setup(std::move(impl.setup));
  runtime->set_web_process_ended(std::move(impl.web_process_ended));
  runtime->set_states(std::move(impl.states));
  if (impl.services.single_instance) {
    // The raw pointer stays valid when the unique_ptr is moved into App below, because the Runtime
    // itself does not move.
    auto* rt = runtime.get();
    runtime->set_second_instance(
        [rt, handler = std::move(impl.on_second_instance)](std::vector<std::string> args, std::string cwd) {
          if (handler) handler(*rt, std::move(args), std::move(cwd));
        });
    // Comes after the handler is set, so a launch arriving at once finds it in place. The lock
    // moves along with the socket, because dropping it would let another launch become first.
    runtime->listen_for_second_instances(std::move(first), socket);
  }
  auto app_impl = std::make_unique<App::Impl>();
  app_impl->runtime = std::move(runtime);
  return App(std::move(app_impl));
}

}  // namespace swfw
