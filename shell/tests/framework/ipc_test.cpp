#include <gtest/gtest.h>

#include "swfw/ipc.hpp"

using namespace swfw;

TEST(IpcRequest, RawBodyKeepsBytesAndHeaders) {
  std::string body("\x00\x01\xff payload", 11);
  auto req =
      parse_ipc_request("/__ipc/write_file", "POST",
                        {{"Content-Type", "application/octet-stream"}, {"Path", "%2Ffootage%2Fcut%201.mp4"}}, body);
  ASSERT_TRUE(req) << req.error();
  EXPECT_EQ(req->command, "write_file");
  EXPECT_EQ(req->body, body);
  EXPECT_EQ(req->args, Json::object());
  // The header arrives as sent; decoding it is the command's business.
  EXPECT_EQ(req->header("path"), "%2Ffootage%2Fcut%201.mp4");
  EXPECT_EQ(req->header("PATH"), "%2Ffootage%2Fcut%201.mp4");
  EXPECT_EQ(percent_decode(*req->header("path")), "/footage/cut 1.mp4");
}

TEST(IpcRequest, JsonBodyBecomesArgs) {
  auto req =
      parse_ipc_request("/__ipc/plugin%3Adialog%7Copen", "POST", {{"content-type", "application/json; charset=utf-8"}},
                        R"({"multiple":true,"title":"Import footage"})");
  ASSERT_TRUE(req) << req.error();
  EXPECT_EQ(req->command, "plugin:dialog|open");
  EXPECT_EQ(req->args["title"], "Import footage");
  EXPECT_TRUE(req->body.empty());
  auto empty = parse_ipc_request("/__ipc/ping", "POST", {{"Content-Type", "application/json"}}, "");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->args, Json::object());
}

// The payload's shape is the command's business: nothing here refuses it.
TEST(IpcRequest, AnyPayloadIsHandedOn) {
  HeaderList json{{"Content-Type", "application/json"}};
  auto array = parse_ipc_request("/__ipc/stat_file", "POST", json, "[1,2]");
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(array->args, Json::array({1, 2}));
  EXPECT_FALSE(array->bytes);
  auto broken = parse_ipc_request("/__ipc/stat_file", "POST", json, "{\"path\":");
  ASSERT_TRUE(broken) << broken.error();
  EXPECT_TRUE(broken->bytes);
  EXPECT_EQ(broken->body, "{\"path\":");
  auto raw = parse_ipc_request("/__ipc/open_devtools", "POST", {{"Content-Type", "application/octet-stream"}}, "");
  ASSERT_TRUE(raw);
  EXPECT_TRUE(raw->bytes);
}

TEST(IpcRequest, Refusals) {
  HeaderList json{{"Content-Type", "application/json"}};
  struct Case {
    const char* path;
    const char* method;
    const char* body;
    const char* error;
  };
  for (auto c : std::initializer_list<Case>{
           {"/__ipc/stat_file", "GET", "{}", "IPC calls must use POST, not GET"},
           {"/__ipc/", "POST", "{}", "invalid command name in /__ipc/"},
           {"/__ipc/bad%zz", "POST", "{}", "invalid command name in /__ipc/bad%zz"},
           {"/index.html", "POST", "{}", "not an IPC path: /index.html"},
       }) {
    auto req = parse_ipc_request(c.path, c.method, json, c.body);
    ASSERT_FALSE(req) << c.path;
    EXPECT_EQ(req.error(), c.error);
  }
}

TEST(IpcReply, Encodings) {
  auto ok = encode_reply(Reply::ok(Json{{"size", 12}}));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.content_type, "application/json");
  EXPECT_EQ(ok.body, R"({"size":12})");

  auto raw = encode_reply(Reply::raw(std::string("\x00\x01", 2)));
  EXPECT_EQ(raw.status, 200);
  EXPECT_EQ(raw.content_type, "application/octet-stream");
  EXPECT_EQ(raw.body, std::string("\x00\x01", 2));

  auto err = encode_reply(Reply::fail("stat /x: No such file or directory"));
  EXPECT_EQ(err.status, 400);
  EXPECT_EQ(err.content_type, "application/json");
  EXPECT_EQ(err.body, R"({"error":"stat /x: No such file or directory"})");

  // A message with invalid UTF-8 (a file name) must still give a reply, not an exception.
  auto bad = encode_reply(Reply::fail("open /m/\xff.mp4"));
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(Json::parse(bad.body)["error"], "open /m/\xEF\xBF\xBD.mp4");

  EXPECT_EQ(unknown_command_message("nope"), "Command nope not found");
}
