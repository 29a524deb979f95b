/*
 * Sends requests through the command dispatcher with a fake application and compares the replies,
 * from argument errors to the shape of results. Requests are built from a name with JSON or raw
 * bytes, or parsed from an IPC path and body. The dispatcher returns whether it knows the command
 * and answers through a callback, either inside the call or later from a task that the
 * application's join waits for. Error texts are compared word for word, so a change in wording or
 * in the order of checks fails here.
 */
#include <gtest/gtest.h>

#include "fake_app.hpp"
#include "swfw/ipc.hpp"

namespace {

using sw::test::call;
using sw::test::call_json;
using sw::test::FakeApp;
using swfw::Json;
using swfw::Reply;

// Arguments as the framework hands them over: parsed from the page's JSON text.
sw::test::Call call_text(FakeApp& app, const std::string& command, const std::string& args) {
  // Starting from text lets the tables hold spellings such as 1e3 or 18446744073709551616, so the
  // type that the parser gives them shows in the error.
  return call_json(app, command, Json::parse(args));
}

// Checks that the command was handled and failed, then returns its message. The checks do not stop
// the test, so the caller still compares the text.
std::string error_of(const sw::test::Call& c) {
  EXPECT_TRUE(c.handled);
  EXPECT_EQ(c.reply.kind, Reply::Kind::Error);
  return c.reply.error;
}

TEST(Dispatch, NamesThatAreNotCommandsAreLeftUnanswered) {
  FakeApp app;
  // Names have to match exactly: a different case, a trailing space and an empty name are all
  // unknown.
  for (std::string name : {"no_such_command", "Stat_file", "stat_file ", "STAT_FILE", ""}) {
    bool answered = false;
    EXPECT_FALSE(sw::dispatch_command(app, sw::test::json_request(name, Json::object()), [&](Reply) {
      answered = true;
    })) << name;
    // The callback must stay unused when the result is false, because the caller then answers the
    // request itself, as call_program does below with its "not found" message.
    EXPECT_FALSE(answered) << name;
  }
}

// From the wire through the dispatcher: a name that is not a command is refused
// by name whatever its payload; a payload that is not an object is refused per argument.
TEST(Dispatch, CallsFromTheWireAreRefusedByNameFirst) {
  FakeApp app;
  const swfw::HeaderList json{{"Content-Type", "application/json"}};
  const swfw::HeaderList bytes{{"Content-Type", "application/octet-stream"}};
  struct Case {
    const char* path;
    const swfw::HeaderList* headers;
    const char* body;
    const char* message;
  };
  // The %20 in the path is decoded, so that message has two spaces after the name. In the last row
  // the content type is JSON but the body does not parse; the request still gets through, as a
  // bytes payload, and the refusal comes from the argument check. With an unknown name, the same
  // broken body is not mentioned at all.
  const Case cases[] = {
      {"/__ipc/no_such_command", &json, "{}", "Command no_such_command not found"},
      {"/__ipc/Stat_file", &json, "{\"path\":", "Command Stat_file not found"},
      {"/__ipc/stat_file%20", &json, "[1,2]", "Command stat_file  not found"},
      {"/__ipc/STAT_FILE", &bytes, "\x01\x02", "Command STAT_FILE not found"},
      {"/__ipc/stat_file", &json, "[1,2]",
       "invalid args `path` for command `stat_file`: command stat_file missing required key path"},
      {"/__ipc/stat_file", &json, "7",
       "invalid args `path` for command `stat_file`: command stat_file missing required key path"},
      {"/__ipc/read_range", &json, "{\"path\":",
       "invalid args `path` for command `read_range`: command read_range expected a value for key path but the IPC "
       "call used a bytes payload"},
  };
  for (const auto& c : cases) {
    auto req = swfw::parse_ipc_request(c.path, "POST", *c.headers, c.body);
    ASSERT_TRUE(req) << req.error();
    req->window_label = "main";
    std::vector<Reply> replies;
    swfw::call_program(sw::dispatch_command, app, std::move(*req), [&](Reply r) { replies.push_back(r); });
    // Waits for answers that come from tasks before they are counted. Exactly one reply is
    // expected, so a second answer fails the test just as a missing one does.
    app.join();
    ASSERT_EQ(replies.size(), 1u) << c.path;
    EXPECT_EQ(replies[0].kind, Reply::Kind::Error) << c.path;
    EXPECT_EQ(replies[0].error, c.message) << c.path;
  }

  // Commands without arguments run whatever arrives.
  for (const char* body : {"[1,2]", "\"text\"", "{\"x\":", "null"}) {
    for (const char* command : {"/__ipc/telemetry_identity", "/__ipc/open_devtools"}) {
      auto req = swfw::parse_ipc_request(command, "POST", json, body);
      ASSERT_TRUE(req) << req.error();
      // open_devtools acts on the calling window, so the label has to be filled in before the
      // call.
      req->window_label = "main";
      std::vector<Reply> replies;
      swfw::call_program(sw::dispatch_command, app, std::move(*req), [&](Reply r) { replies.push_back(r); });
      ASSERT_EQ(replies.size(), 1u);
      EXPECT_EQ(replies[0].kind, Reply::Kind::Json) << command << " " << body << ": " << replies[0].error;
    }
  }
}

TEST(Dispatch, RefusedArgumentsAnswerTheArgumentMessage) {
  FakeApp app;
  struct Case {
    const char* command;
    const char* args;
    const char* message;
  };
  // The first bad argument is the one reported: read_range with just a path complains about
  // offset, although len is missing too. A missing key and a wrong type have different messages,
  // and null counts as a wrong type, not as missing. An array or a string in place of the object
  // is treated like an object without keys. Inside a list, the message describes the bad element,
  // as with the 1 in ["a", 1].
  const Case cases[] = {
      {"stat_file", "{}", "invalid args `path` for command `stat_file`: command stat_file missing required key path"},
      {"stat_file", "[]", "invalid args `path` for command `stat_file`: command stat_file missing required key path"},
      {"stat_file", "\"x\"",
       "invalid args `path` for command `stat_file`: command stat_file missing required key path"},
      {"stat_file", R"({"path": null})",
       "invalid args `path` for command `stat_file`: invalid type: null, expected a string"},
      {"stat_file", R"({"path": 7})",
       "invalid args `path` for command `stat_file`: invalid type: integer `7`, expected a string"},
      {"stat_file", R"({"path": true})",
       "invalid args `path` for command `stat_file`: invalid type: boolean `true`, expected a string"},
      {"stat_file", R"({"path": {"a": 1}})",
       "invalid args `path` for command `stat_file`: invalid type: map, expected a string"},
      {"read_range", R"({"path": "a", "offset": -1, "len": 1})",
       "invalid args `offset` for command `read_range`: invalid value: integer `-1`, expected an unsigned 64-bit "
       "integer"},
      {"read_range", R"({"path": "a", "offset": 1.5, "len": 1})",
       "invalid args `offset` for command `read_range`: invalid type: floating point `1.5`, expected an unsigned "
       "64-bit integer"},
      {"read_range", R"({"path": "a", "offset": 1e3, "len": 1})",
       "invalid args `offset` for command `read_range`: invalid type: floating point `1000.0`, expected an unsigned "
       "64-bit integer"},
      {"read_range", R"({"path": "a", "offset": "0", "len": 1})",
       "invalid args `offset` for command `read_range`: invalid type: string \"0\", expected an unsigned 64-bit "
       "integer"},
      {"read_range", R"({"path": "a"})",
       "invalid args `offset` for command `read_range`: command read_range missing required key offset"},
      {"read_range", R"({"path": "a", "offset": 0})",
       "invalid args `len` for command `read_range`: command read_range missing required key len"},
      {"diag_read", R"({"maxBytes": 18446744073709551616})",
       "invalid args `maxBytes` for command `diag_read`: invalid type: floating point `18446744073709551616.0`, "
       "expected an unsigned 64-bit integer"},
      {"bookmark_paths", R"({"paths": "a"})",
       "invalid args `paths` for command `bookmark_paths`: invalid type: string \"a\", expected a sequence"},
      {"bookmark_paths", R"({"paths": ["a", 1]})",
       "invalid args `paths` for command `bookmark_paths`: invalid type: integer `1`, expected a string"},
      {"restore_bookmarks", "{}",
       "invalid args `bookmarks` for command `restore_bookmarks`: command restore_bookmarks missing required key "
       "bookmarks"},
      {"telemetry_put", R"({"bucket": "queue", "text": "x"})",
       "invalid args `id` for command `telemetry_put`: command telemetry_put missing required key id"},
      {"diag_log", R"({"line": ["x"]})",
       "invalid args `line` for command `diag_log`: invalid type: sequence, expected a string"},
      {"close_file", R"({"path": ["a"]})",
       "invalid args `path` for command `close_file`: invalid type: sequence, expected a string"},
      {"diag_read", "{}",
       "invalid args `maxBytes` for command `diag_read`: command diag_read missing required key maxBytes"},
      {"telemetry_take", R"({"bucket": 1.0})",
       "invalid args `bucket` for command `telemetry_take`: invalid type: floating point `1.0`, expected a string"},
      {"telemetry_remove", R"({"bucket": "queue", "id": false})",
       "invalid args `id` for command `telemetry_remove`: invalid type: boolean `false`, expected a string"},
      {"upload_file", R"({"path": "/a", "url": "https://x"})",
       "invalid args `contentType` for command `upload_file`: command upload_file missing required key contentType"},
      {"run_sidecar_render", R"({"planJson": null})",
       "invalid args `planJson` for command `run_sidecar_render`: invalid type: null, expected a string"},
      {"adopt_picked_file", "{}",
       "invalid args `picked` for command `adopt_picked_file`: command adopt_picked_file missing required key picked"},
      {"upload_file", R"({"path": "/a", "contentType": "video/mp4"})",
       "invalid args `url` for command `upload_file`: command upload_file missing required key url"},
      {"run_sidecar_transcode", "{}",
       "invalid args `input` for command `run_sidecar_transcode`: command run_sidecar_transcode missing required key "
       "input"},
      {"run_sidecar_render", R"({"planJson": "{}", "output": "/o.mp4"})",
       "invalid args `mediaMapJson` for command `run_sidecar_render`: command run_sidecar_render missing required key "
       "mediaMapJson"},
  };
  // Numbers are judged by their form as well as their value. 1e3 is floating point and is printed
  // as 1000.0, although it is whole. 18446744073709551616 is one more than an unsigned 64-bit
  // integer can hold, so it arrives as floating point too. -1 is an integer out of range, hence
  // "invalid value" and not "invalid type".
  for (const auto& c : cases) EXPECT_EQ(error_of(call_text(app, c.command, c.args)), c.message) << c.args;
}

TEST(Dispatch, ABytesPayloadIsRefusedForTheFirstArgument) {
  FakeApp app;
  EXPECT_EQ(error_of(call(app, sw::test::raw_request("read_range", "bytes"))),
            "invalid args `path` for command `read_range`: command read_range expected a value for key path but the "
            "IPC call used a bytes payload");
  // An empty body sent as bytes is still a bytes payload, so it gets this message and not the one
  // for a missing key.
  EXPECT_EQ(error_of(call(app, sw::test::raw_request("upload_file", ""))),
            "invalid args `path` for command `upload_file`: command upload_file expected a value for key path but the "
            "IPC call used a bytes payload");
}

TEST(Dispatch, CommandsWithoutArgumentsIgnoreThePayload) {
  FakeApp app;
  auto id = call(app, sw::test::raw_request("telemetry_identity", "\x01\x02"));
  ASSERT_EQ(id.reply.kind, Reply::Kind::Json);
  ASSERT_TRUE(id.reply.json.is_array());
  // The length is fixed at four, but only the first two elements are compared.
  EXPECT_EQ(id.reply.json.size(), 4u);
  EXPECT_EQ(id.reply.json[0], "1.0.0");
  EXPECT_EQ(id.reply.json[1], "");

  auto req = sw::test::raw_request("open_devtools", "junk");
  req.window_label = "panel-bin";
  auto dev = call(app, req);
  ASSERT_EQ(dev.reply.kind, Reply::Kind::Json);
  EXPECT_TRUE(dev.reply.json.is_null());
  // The fake application records the label it was asked for, which shows that the window comes
  // from the request and not from the payload.
  EXPECT_EQ(app.devtools_opened, std::vector<std::string>{"panel-bin"});

  // A label without a window gives an error reply, not the null of a success.
  auto gone = sw::test::json_request("open_devtools", Json::object(), "closed-window");
  EXPECT_EQ(error_of(call(app, gone)), "open_devtools: the calling webview is not the webview of a window");

  // A body that throws still answers, once.
  auto throwing = sw::test::json_request("open_devtools", Json::object(), "throwing");
  // The message stands alone here, without the command's name in front, unlike the one for the
  // closed window.
  EXPECT_EQ(error_of(call(app, throwing)), "inspector went away");
}

TEST(Dispatch, ReplyShapes) {
  FakeApp app;
  auto dir = sw::test::fresh_dir("shapes");
  sw::test::write_bytes(dir / "f.bin", "hello world");
  const std::string f = (dir / "f.bin").string();

  // The extra key is ignored, so a page may send arguments that the command does not know. The
  // reply is the bare size, 11 for "hello world".
  auto size = call_json(app, "stat_file", {{"path", f}, {"unread", 1}});
  ASSERT_EQ(size.reply.kind, Reply::Kind::Json);
  EXPECT_EQ(size.reply.json.dump(), "11");

  // Offset 6 leaves five of the eleven bytes, so a length of 100 is cut at the end of the file and
  // is not an error. The content comes back as bytes, not as JSON.
  auto bytes = call_text(app, "read_range", R"({"path": ")" + f + R"(", "offset": 6, "len": 100})");
  ASSERT_EQ(bytes.reply.kind, Reply::Kind::Bytes);
  EXPECT_EQ(bytes.reply.bytes, "world");

  // A command with nothing to return answers JSON null, which is still a reply.
  EXPECT_EQ(call_text(app, "close_file", R"({"path": ")" + f + R"("})").reply.json.dump(), "null");
  // The list has one entry for each path, null here, and an empty input gives an empty list and
  // not null.
  EXPECT_EQ(call_text(app, "bookmark_paths", R"({"paths": ["/a", "/b"]})").reply.json.dump(), "[null,null]");
  EXPECT_EQ(call_text(app, "bookmark_paths", R"({"paths": []})").reply.json.dump(), "[]");
  EXPECT_EQ(call_text(app, "restore_bookmarks", R"({"bookmarks": ["x", "y", "z"]})").reply.json.dump(),
            "[null,null,null]");
  // The picked path comes back as a JSON string, with its space unchanged.
  EXPECT_EQ(call_text(app, "adopt_picked_file", R"({"picked": "/media/a b.mp4"})").reply.json.dump(),
            "\"/media/a b.mp4\"");

  // Failures are the body's message, unchanged.
  EXPECT_EQ(error_of(call_json(app, "stat_file", {{"path", (dir / "missing").string()}})),
            "stat " + (dir / "missing").string() + ": No such file or directory");
}

TEST(Dispatch, AsyncCommandsAnswerLaterFromTheirTask) {
  FakeApp app;
  // Holds tasks back, so that the state between the dispatch and the answer can be examined.
  app.defer_tasks = true;
  // The counter is atomic because the callback runs on the task's thread. replied_on is a plain
  // variable and may be read only after join.
  std::atomic<int> replies{0};
  std::thread::id replied_on;
  // The empty object lacks the required input, yet even that error is answered from the task and
  // not inside this call.
  bool handled =
      sw::dispatch_command(app, sw::test::json_request("run_sidecar_transcode", Json::object()), [&](Reply r) {
        replied_on = std::this_thread::get_id();
        EXPECT_EQ(r.kind, Reply::Kind::Error);
        replies++;
      });
  // Handled at once; nothing is answered until the task runs.
  EXPECT_TRUE(handled);
  EXPECT_EQ(replies.load(), 0);
  EXPECT_EQ(app.deferred_count(), 1u);
  // From here tasks are no longer held back. start_deferred starts the waiting one, and join has
  // to come before the checks, since they read what its callback wrote.
  app.defer_tasks = false;
  app.start_deferred();
  app.join();
  EXPECT_EQ(replies.load(), 1);
  EXPECT_NE(replied_on, std::this_thread::get_id());

  // Synchronous commands answer inside the call, on the calling thread.
  auto sync = call_text(app, "bookmark_paths", R"({"paths": []})");
  EXPECT_EQ(sync.replied_on, std::this_thread::get_id());
  // The path does not exist, so the command fails at opening the file. The error still arrives
  // from another thread, as a success would.
  auto task = call_text(app, "upload_file", R"({"path": "/nonexistent/x", "url": "https://a", "contentType": "a"})");
  EXPECT_NE(task.replied_on, std::this_thread::get_id());
  EXPECT_EQ(error_of(task), "open /nonexistent/x: No such file or directory");
}

}  // namespace
