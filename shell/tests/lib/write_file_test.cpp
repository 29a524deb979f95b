#include <gtest/gtest.h>

#include "fake_app.hpp"
#include "write_file.hpp"

namespace {

namespace fs = std::filesystem;
using sw::test::call;
using sw::test::FakeApp;
using sw::test::fresh_dir;
using sw::test::raw_request;
using swfw::Reply;

Reply write(FakeApp& app, const std::string& body, std::map<std::string, std::string> headers) {
  auto c = call(app, raw_request("write_file", body, std::move(headers)));
  EXPECT_TRUE(c.handled);
  return c.reply;
}

TEST(WriteFile, RefusesAnythingButARawBodyWithAPrintablePathHeader) {
  FakeApp app;
  auto dir = fresh_dir("wf-refuse");
  const std::string target = (dir / "x").string();

  auto json = sw::test::json_request("write_file", {{"path", target}});
  json.headers["path"] = target;
  auto r = call(app, json).reply;
  EXPECT_EQ(r.error, "write_file: expected the file's bytes as a raw body");

  EXPECT_EQ(write(app, "abc", {}).error, "write_file: no path header");
  EXPECT_EQ(write(app, "abc", {{"path", target + "\xC3\xA9"}}).error, "write_file: no path header");
  EXPECT_EQ(write(app, "abc", {{"path", target + "\n"}}).error, "write_file: no path header");
  EXPECT_FALSE(fs::exists(target));
}

TEST(WriteFile, DecodesThePathHeader) {
  FakeApp app;
  auto dir = fresh_dir("wf-decode");
  const std::string d = dir.string();
  struct Case {
    std::string header, file_name;
  };
  const Case cases[] = {
      {"%2Fsub%20one", "sub one"}, {"%2fcaf%c3%a9.mp4", "caf\xC3\xA9.mp4"},
      {"%2Fa+b.mp4", "a+b.mp4"},   {"%2Fend%", "end%"},
      {"%2Fpct%zzx", "pct%zzx"},   {"%2Ftab\there", "tab\there"},
  };
  for (const auto& c : cases) {
    auto r = write(app, "data", {{"path", d + c.header}});
    EXPECT_EQ(r.kind, Reply::Kind::Json) << c.header << ": " << r.error;
    EXPECT_EQ(sw::test::read_bytes(dir / c.file_name), "data") << c.header;
  }
}

TEST(WriteFile, RefusesAPathThatIsNotUtf8) {
  FakeApp app;
  struct Case {
    std::string header, message;
  };
  const Case cases[] = {
      {"/tmp/%FF", "write_file: path header is not UTF-8: invalid utf-8 sequence of 1 bytes from index 5"},
      {"/tmp/%C3", "write_file: path header is not UTF-8: incomplete utf-8 byte sequence from index 5"},
      {"/%E2%82x", "write_file: path header is not UTF-8: invalid utf-8 sequence of 2 bytes from index 1"},
      {"/%ED%A0%80", "write_file: path header is not UTF-8: invalid utf-8 sequence of 1 bytes from index 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(write(app, "x", {{"path", c.header}}).error, c.message) << c.header;
}

TEST(WriteFile, WritesExactlyTheBody) {
  FakeApp app;
  auto dir = fresh_dir("wf-write");
  const fs::path target = dir / "out.bin";
  sw::test::write_bytes(target, std::string(10000, 'o'));
  std::string body = "short";
  body.push_back('\0');
  body += "\xFF\x01";
  EXPECT_EQ(write(app, body, {{"path", target.string()}}).kind, Reply::Kind::Json);
  EXPECT_EQ(sw::test::read_bytes(target), body);  // truncated first

  // An empty body empties the file.
  EXPECT_EQ(write(app, "", {{"path", target.string()}}).kind, Reply::Kind::Json);
  EXPECT_EQ(fs::file_size(target), 0u);

  auto missing = dir / "no-folder" / "x";
  EXPECT_EQ(write(app, "x", {{"path", missing.string()}}).error,
            "create " + missing.string() + ": No such file or directory");
  EXPECT_FALSE(fs::exists(dir / "no-folder"));
}

TEST(WriteFile, ALaterReadRangeSeesTheNewBytes) {
  FakeApp app;
  auto dir = fresh_dir("wf-pool");
  const std::string target = (dir / "clip.mp4").string();
  sw::test::write_bytes(target, "old old old");
  EXPECT_EQ(app.pool.read_range(target, 0, 3).value(), "old");
  // Replace the file under the pooled handle: the pool must not keep the old inode.
  fs::remove(target);
  EXPECT_EQ(write(app, "new", {{"path", target}}).kind, Reply::Kind::Json);
  EXPECT_EQ(app.pool.read_range(target, 0, 3).value(), "new");
}

TEST(WriteFile, DataIsOnDiskWhenTheReplyComes) {
  FakeApp app;
  auto dir = fresh_dir("wf-big");
  const std::string target = (dir / "big.bin").string();
  std::string body(32 << 20, '\0');
  for (std::size_t i = 0; i < body.size(); i += 4096) body[i] = static_cast<char>(i / 4096);
  EXPECT_EQ(write(app, body, {{"path", target}}).kind, Reply::Kind::Json);
  // Read back through read_range in 1 MiB blocks, as the page does.
  std::string back;
  for (std::uint64_t off = 0; off < body.size(); off += 1 << 20)
    back += app.pool.read_range(target, off, 1 << 20).value();
  EXPECT_TRUE(back == body);
}

}  // namespace
