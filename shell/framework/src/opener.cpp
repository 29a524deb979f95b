// The opener service: URLs to the system's handler, files shown in the file manager.
#include <gio/gio.h>

#include <memory>
#include <stdexcept>

#include "runtime.hpp"
#include "swfw/capability.hpp"
#include "swfw/operations.hpp"

namespace swfw {
namespace {

// An empty result means success; otherwise it holds the error text.
std::optional<std::string> launch(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return std::nullopt;
  return take_error(error);
}

// Takes "path" and "paths" together, in that order: path "/a" with paths ["/b"] gives "/a", "/b".
// A null "paths" counts as absent, and an empty result throws, so callers can rely on at least one
// entry.
std::vector<std::string> paths_arg(const Json& args) {
  std::vector<std::string> out;
  if (auto p = arg_opt_string(args, "path")) out.push_back(*p);
  if (auto it = args.find("paths"); it != args.end() && !it->is_null()) {
    if (!it->is_array()) throw std::invalid_argument("\"paths\" must be a list of paths");
    for (auto& p : *it) {
      if (!p.is_string()) throw std::invalid_argument("\"paths\" must be a list of paths");
      out.push_back(p.get<std::string>());
    }
  }
  if (out.empty()) throw std::invalid_argument("missing \"paths\"");
  return out;
}

// Keeps the paths and the responder alive until the D-Bus call finishes, when the fallback may
// need both.
struct RevealCall {
  std::vector<std::string> paths;
  Responder respond;
};

// Without a file manager that answers, the first item's folder is opened.
void open_folder_of(RevealCall& call) {
  std::filesystem::path folder = std::filesystem::path(call.paths.front()).parent_path();
  GChars uri(g_filename_to_uri(folder.c_str(), nullptr, nullptr));
  auto failed = uri ? launch(uri.get()) : std::optional<std::string>("not a local path");
  call.respond(failed ? Reply::fail("cannot show " + call.paths.front() + ": " + *failed) : Reply::ok(nullptr));
}

// Asks the desktop's file manager to show the items.
void reveal(std::vector<std::string> paths, Responder respond) {
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  for (auto& p : paths) {
    GChars uri(g_filename_to_uri(p.c_str(), nullptr, nullptr));
    if (uri) g_variant_builder_add(&uris, "s", uri.get());
  }
  // Consumes the builder and returns a floating reference, which the D-Bus call below takes over.
  GVariant* params = g_variant_new("(ass)", &uris, "");
  auto call = std::make_unique<RevealCall>(RevealCall{std::move(paths), std::move(respond)});
  GError* error = nullptr;
  auto bus = GRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!bus) {
    g_error_free(error);
    // No call took the floating reference on this path, so it is sunk and dropped here to free the
    // params.
    g_variant_unref(g_variant_ref_sink(params));
    open_folder_of(*call);
    return;
  }
  // Returns at once; the answer, or a failure after at most 5000 ms, arrives in the callback.
  // Ownership of the RevealCall passes through the user data pointer.
  g_dbus_connection_call(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", params, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes the RevealCall back, so it is freed on both the success and the fallback path.
        std::unique_ptr<RevealCall> c(static_cast<RevealCall*>(data));
        GError* err = nullptr;
        if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &err)) {
          g_variant_unref(reply);
          c->respond(Reply::ok(nullptr));
          return;
        }
        g_error_free(err);
        // Any error, a timeout included, ends in the folder fallback, which sends the reply
        // itself.
        open_folder_of(*c);
      },
      call.release());
}

}  // namespace

void register_opener_service(Runtime& rt) {
  rt.router().add(ops::opener_open_url, [&rt](Request req, Responder respond) {
    std::string url = arg_string(req.args, "url");
    // The scope is checked before the launch, so a refused URL never reaches the system's handler.
    if (!scope_allows(rt.context().capability.opener, url)) {
      respond(Reply::fail("Not allowed to open url " + url));
      return;
    }
    auto failed = launch(url);
    respond(failed ? Reply::fail("cannot open " + url + ": " + *failed) : Reply::ok(nullptr));
  });
  rt.router().add(ops::opener_reveal_item_in_dir, [](Request req, Responder respond) {
    auto paths = paths_arg(req.args);
    // One relative or missing path refuses the whole list before anything is shown. The error_code
    // overload keeps exists from throwing, so a path that cannot be checked counts as missing.
    for (auto& p : paths) {
      std::error_code ec;
      if (!std::filesystem::path(p).is_absolute() || !std::filesystem::exists(p, ec)) {
        respond(Reply::fail("cannot show " + p + ": no such file"));
        return;
      }
    }
    reveal(std::move(paths), std::move(respond));
  });
}

}  // namespace swfw
