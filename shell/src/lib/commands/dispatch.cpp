/*
 * Answers the program's own commands. dispatch_command looks the name up in a fixed table and runs
 * the matching body through run_body, either at once or in a blocking task. A typical body takes
 * its arguments with CommandArgs, calls a function of another module and turns the std::expected
 * it gets into a reply. The FilePool in the app state links several commands: read_range opens
 * handles in it, and commands that produce a file close that path's handle afterwards.
 */
#include "dispatch.hpp"

#include <array>
#include <string_view>

#include "command_args.hpp"
#include "crash_hook.hpp"
#include "diag_log.hpp"
#include "file_pool.hpp"
#include "picked_file.hpp"
#include "render_command.hpp"
#include "telemetry_store.hpp"
#include "transcode.hpp"
#include "upload.hpp"
#include "write_file.hpp"

namespace sw {
namespace {

using swfw::AppHandle;
using swfw::Json;
using swfw::Reply;
using swfw::Request;

// Success without a result is answered with JSON null.
Reply done(const std::expected<void, std::string>& r) { return r ? Reply::ok(nullptr) : Reply::fail(r.error()); }

// T must convert to Json, as the numbers and strings here do. File bytes take another way, through
// Reply::raw in read_range_cmd.
template <class T>
Reply value(const std::expected<T, std::string>& r) {
  return r ? Reply::ok(Json(*r)) : Reply::fail(r.error());
}

// Takes the arguments in order; the first one refused answers the call.
#define SW_ARG(var, expr) \
  auto var = (expr);      \
  if (!var) return Reply::fail(std::move(var.error()))

Reply diag_log_cmd(AppHandle& app, const Request& req) {
  CommandArgs a(req);
  SW_ARG(line, a.text("line"));
  return done(diag_log(app, *line));
}

Reply diag_read_cmd(AppHandle& app, const Request& req) {
  CommandArgs a(req);
  SW_ARG(max_bytes, a.u64("maxBytes"));
  return value(diag_read(app, *max_bytes));
}

Reply stat_file_cmd(AppHandle&, const Request& req) {
  CommandArgs a(req);
  SW_ARG(path, a.text("path"));
  return value(stat_file(*path));
}

Reply read_range_cmd(AppHandle& app, const Request& req) {
  FilePool& pool = app.state<FilePool>();
  CommandArgs a(req);
  SW_ARG(path, a.text("path"));
  SW_ARG(offset, a.u64("offset"));
  SW_ARG(len, a.u64("len"));
  // The bytes are moved into a raw reply and not turned into JSON. Fewer than len come back when
  // the file ends first, which is still a success.
  auto bytes = pool.read_range(*path, *offset, *len);
  return bytes ? Reply::raw(std::move(*bytes)) : Reply::fail(bytes.error());
}

Reply close_file_cmd(AppHandle& app, const Request& req) {
  FilePool& pool = app.state<FilePool>();
  CommandArgs a(req);
  SW_ARG(path, a.text("path"));
  return done(pool.close(*path));
}

Reply write_file_cmd(AppHandle& app, const Request& req) {
  // write_file_raw takes the whole request, so no CommandArgs is made here. Its result on success
  // is the key under which the pool is asked to drop a handle.
  auto written = write_file_raw(req);
  if (!written) return Reply::fail(written.error());
  // A pooled read handle would otherwise mix the file's old bytes with the new.
  (void)app.state<FilePool>().close(*written);
  return Reply::ok(nullptr);
}

Reply upload_file_cmd(AppHandle&, const Request& req) {
  CommandArgs a(req);
  SW_ARG(path, a.text("path"));
  SW_ARG(url, a.text("url"));
  SW_ARG(content_type, a.text("contentType"));
  return done(upload_body(*path, *url, *content_type));
}

Reply open_devtools_cmd(AppHandle& app, const Request& req) {
  // The window comes from the request's own label; the command takes no argument that could name
  // another one.
  if (!app.open_devtools(req.window_label))
    return Reply::fail("open_devtools: the calling webview is not the webview of a window");
  return Reply::ok(nullptr);
}

Reply telemetry_put_cmd(AppHandle& app, const Request& req) {
  CommandArgs a(req);
  SW_ARG(bucket, a.text("bucket"));
  SW_ARG(id, a.text("id"));
  SW_ARG(text, a.text("text"));
  return done(telemetry_put(app, *bucket, *id, *text));
}

Reply telemetry_take_cmd(AppHandle& app, const Request& req) {
  CommandArgs a(req);
  SW_ARG(bucket, a.text("bucket"));
  return value(telemetry_take(app, *bucket));
}

Reply telemetry_remove_cmd(AppHandle& app, const Request& req) {
  CommandArgs a(req);
  SW_ARG(bucket, a.text("bucket"));
  SW_ARG(id, a.text("id"));
  return done(telemetry_remove(app, *bucket, *id));
}

Reply telemetry_identity_cmd(AppHandle&, const Request&) { return Reply::ok(telemetry_identity()); }

Reply bookmark_paths_cmd(AppHandle&, const Request& req) {
  CommandArgs a(req);
  SW_ARG(paths, a.texts("paths"));
  // There is no failure branch after the argument check: once the list is accepted, the reply is
  // ok unless something throws. restore_bookmarks_cmd works the same way with the same function.
  return Reply::ok(null_bookmarks(*paths));
}

Reply restore_bookmarks_cmd(AppHandle&, const Request& req) {
  CommandArgs a(req);
  SW_ARG(bookmarks, a.texts("bookmarks"));
  return Reply::ok(null_bookmarks(*bookmarks));
}

Reply adopt_picked_file_cmd(AppHandle&, const Request& req) {
  CommandArgs a(req);
  SW_ARG(picked, a.text("picked"));
  return value(adopt_picked_file(*picked));
}

Reply run_sidecar_render_cmd(AppHandle& app, const Request& req) {
  CommandArgs a(req);
  SW_ARG(plan, a.text("planJson"));
  SW_ARG(media_map, a.text("mediaMapJson"));
  SW_ARG(output, a.text("output"));
  auto out = run_sidecar_render(app, *plan, *media_map, *output);
  // The render may have rewritten a file the pool still holds open, and dropping the handle makes
  // the next read_range open the path anew. The result of close is ignored because the render
  // itself succeeded; after a failed render the pool is left alone.
  if (out) (void)app.state<FilePool>().close(*out);
  return value(out);
}

Reply run_sidecar_transcode_cmd(AppHandle& app, const Request& req) {
  CommandArgs a(req);
  SW_ARG(input, a.text("input"));
  auto out = run_sidecar_transcode(app, *input);
  if (out) (void)app.state<FilePool>().close(*out);  // the copy may have been rewritten
  return value(out);
}

#undef SW_ARG

// Main runs the body inside dispatch_command before it returns. Task passes it to spawn_blocking,
// so the caller does not wait for an upload or a sidecar run.
enum class Runs { Main, Task };

struct Command {
  std::string_view name;
  Reply (*body)(AppHandle&, const Request&);
  Runs runs;
};

// The count is part of the type and must change with the rows. One row too many does not compile,
// but a count set too high compiles and leaves rows with an empty name and a null body.
constexpr std::array<Command, 17> kCommands{{
    {"diag_log", diag_log_cmd, Runs::Main},
    {"diag_read", diag_read_cmd, Runs::Main},
    {"stat_file", stat_file_cmd, Runs::Main},
    {"read_range", read_range_cmd, Runs::Main},
    {"close_file", close_file_cmd, Runs::Main},
    {"write_file", write_file_cmd, Runs::Main},
    {"upload_file", upload_file_cmd, Runs::Task},
    {"open_devtools", open_devtools_cmd, Runs::Main},
    {"telemetry_put", telemetry_put_cmd, Runs::Main},
    {"telemetry_take", telemetry_take_cmd, Runs::Main},
    {"telemetry_remove", telemetry_remove_cmd, Runs::Main},
    {"telemetry_identity", telemetry_identity_cmd, Runs::Main},
    {"bookmark_paths", bookmark_paths_cmd, Runs::Main},
    {"restore_bookmarks", restore_bookmarks_cmd, Runs::Main},
    {"adopt_picked_file", adopt_picked_file_cmd, Runs::Main},
    {"run_sidecar_render", run_sidecar_render_cmd, Runs::Task},
    {"run_sidecar_transcode", run_sidecar_transcode_cmd, Runs::Task},
}};

// A body that throws still answers its call; the failure is recorded like a panic,
// and a pool lock held at that moment stays poisoned.
Reply run_body(const Command& cmd, AppHandle& app, const Request& req) {
  try {
    return cmd.body(app, req);
  } catch (const Panic& p) {
    // Panic has its own handler ahead of the general one: its text goes into the reply without the
    // record_panic call made below.
    return Reply::fail(p.what());
  } catch (const std::exception& e) {
    record_panic(std::string(cmd.name) + ": " + e.what());
    return Reply::fail(e.what());
  }
}

}  // namespace

bool dispatch_command(swfw::AppHandle& app, swfw::Request req, swfw::Responder respond) {
  // Points into the static table, so a task can keep it after this function returns. The request
  // and responder are moved into the task for the same reason, while app is captured by reference
  // and must outlive the task.
  const Command* cmd = nullptr;
  for (const auto& c : kCommands)
    if (c.name == req.command) cmd = &c;
  // False leaves respond uncalled, so an unknown name gets no reply from here.
  if (!cmd) return false;
  if (cmd->runs == Runs::Main) {
    respond(run_body(*cmd, app, req));
    return true;
  }
  // Arguments are taken inside the task; the reply comes from there.
  app.spawn_blocking(
      [&app, cmd, req = std::move(req), respond = std::move(respond)]() { respond(run_body(*cmd, app, req)); });
  // True means the command was recognised, not that it has finished or succeeded.
  return true;
}

}  // namespace sw
