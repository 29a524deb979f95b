#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "fake_app.hpp"
#include "test_http_server.hpp"
#include "upload.hpp"

namespace {

namespace fs = std::filesystem;
using Server = sw::test::TestHttpServer;
using sw::test::fresh_dir;
using sw::test::write_bytes;

class Upload : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
      ::unsetenv(v);
    dir_ = fresh_dir("upload");
  }
  std::string file(const std::string& name, const std::string& content) {
    write_bytes(dir_ / name, content);
    return (dir_ / name).string();
  }
  fs::path dir_;
};

TEST_F(Upload, SendsTheExactBytesWithContentLength) {
  Server server({201, "Created"});
  std::string content;
  for (int i = 0; i < 300'000; ++i) content.push_back(static_cast<char>(i * 31));
  const std::string path = file("clip.mp4", content);

  sw::test::FakeApp app;
  auto c = sw::test::call_json(
      app, "upload_file",
      {{"path", path}, {"url", server.url("/bucket/clip.mp4?sig=1")}, {"contentType", "video/mp4"}});
  ASSERT_EQ(c.reply.kind, swfw::Reply::Kind::Json) << c.reply.error;
  EXPECT_TRUE(c.reply.json.is_null());

  auto got = server.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].request_line, "PUT /bucket/clip.mp4?sig=1 HTTP/1.1");
  EXPECT_EQ(got[0].headers["content-type"], "video/mp4");
  EXPECT_EQ(got[0].headers["content-length"], "300000");
  EXPECT_EQ(got[0].headers["accept"], "*/*");
  EXPECT_EQ(got[0].headers.count("transfer-encoding"), 0u);
  EXPECT_EQ(got[0].headers.count("expect"), 0u);
  EXPECT_TRUE(got[0].body == content);
}

TEST_F(Upload, EmptyFileAndEmptyContentType) {
  Server server({204, "No Content"});
  auto r = sw::upload_body(file("empty", ""), server.url(), "");
  ASSERT_TRUE(r) << r.error();
  auto got = server.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].headers["content-length"], "0");
  EXPECT_EQ(got[0].headers.count("content-type"), 1u);
  EXPECT_EQ(got[0].headers["content-type"], "");
  EXPECT_TRUE(got[0].body.empty());
}

TEST_F(Upload, RefusalsCarryStatusAndTheStartOfTheBody) {
  const std::string html = "<html>" + std::string(9'987, 'x') + "</html>";
  const std::string accented = std::string(299, 'a') + "\xC3\xA9\xE2\x82\xAC" + "tail";
  struct Case {
    Server::Response response;
    std::string message;
  };
  const Case cases[] = {
      {{300, "Multiple Choices", {}, "pick"}, "storage refused the upload (300 Multiple Choices): pick"},
      {{304, "Not Modified", {}, ""}, "storage refused the upload (304 Not Modified): "},
      {{400, "Bad Request", {}, "bad"}, "storage refused the upload (400 Bad Request): bad"},
      {{403, "Forbidden", {"Content-Type: application/xml"}, "<Error>denied</Error>"},
       "storage refused the upload (403 Forbidden): <Error>denied</Error>"},
      {{500, "Oops", {}, ""}, "storage refused the upload (500 Internal Server Error): "},
      {{599, "Whatever", {}, "x"}, "storage refused the upload (599): x"},
      {{502, "Bad Gateway", {"Content-Type: text/html"}, html},
       "storage refused the upload (502 Bad Gateway): " + html.substr(0, 300)},
      {{403, "Forbidden", {}, accented}, "storage refused the upload (403 Forbidden): " + accented.substr(0, 301)},
      {{403, "Forbidden", {"Content-Type: text/plain; charset=ISO-8859-1"}, "caf\xE9"},
       "storage refused the upload (403 Forbidden): caf\xC3\xA9"},
      {{403, "Forbidden", {"Content-Type: text/plain; charset=\"windows-1252\""}, "\x80"},
       "storage refused the upload (403 Forbidden): \xE2\x82\xAC"},
      {{403,
        "Forbidden",
        {"Content-Type: text/plain; charset=iso-8859-1"},
        "\xEF\xBB\xBF"
        "caf\xC3\xA9"},
       "storage refused the upload (403 Forbidden): caf\xC3\xA9"},
      {{403, "Forbidden", {}, std::string("\xFF\xFEh\0i\0", 6)}, "storage refused the upload (403 Forbidden): hi"},
      {{403, "Forbidden", {}, "bad \xFF byte"}, "storage refused the upload (403 Forbidden): bad \xEF\xBF\xBD byte"},
  };
  const std::string path = file("f", "payload");
  for (const auto& c : cases) {
    Server server(c.response);
    auto r = sw::upload_body(path, server.url(), "application/octet-stream");
    ASSERT_FALSE(r) << c.response.status;
    EXPECT_EQ(r.error(), c.message);
    EXPECT_EQ(server.received().at(0).body, "payload");
  }
}

TEST_F(Upload, ARefusalWhoseBodyBreaksOffHasNoText) {
  Server::Response cut(403, "Forbidden", {}, "part");
  cut.declared_extra = 100;
  Server server(cut);
  auto r = sw::upload_body(file("f", "x"), server.url(), "text/plain");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "storage refused the upload (403 Forbidden): ");

  Server::Response ok_cut(200, "OK", {}, "part");
  ok_cut.declared_extra = 100;
  Server ok_server(ok_cut);
  const std::string path = file("g", "x");
  auto broken = sw::upload_body(path, ok_server.url(), "text/plain");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().rfind("upload " + path + ": ", 0), 0u);
}

TEST_F(Upload, FailuresBeforeTheRequestSendNothing) {
  Server server({200, "OK"});
  const std::string missing = (dir_ / "missing.mp4").string();
  auto r = sw::upload_body(missing, server.url(), "video/mp4");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "open " + missing + ": No such file or directory");

  const std::string path = file("f", "x");
  struct Case {
    std::string url, content_type;
  };
  const Case cases[] = {
      {"clip.mp4", "video/mp4"},
      {"/relative/path", "video/mp4"},
      {"http://example.com/upload", "video/mp4"},
      {"http://127.0.0.2:" + std::to_string(server.port()) + "/x", "video/mp4"},
      {"ftp://127.0.0.1:" + std::to_string(server.port()) + "/x", "video/mp4"},
      {"file:///etc/passwd", "video/mp4"},
      {server.url(), "video/mp4\r\nX-Injected: 1"},
      {server.url(), std::string("video/mp4\0", 10)},
  };
  for (const auto& c : cases) {
    auto u = sw::upload_body(path, c.url, c.content_type);
    ASSERT_FALSE(u) << c.url;
    EXPECT_EQ(u.error().rfind("upload " + path + ": ", 0), 0u) << u.error();
    EXPECT_EQ(u.error().find(c.url), std::string::npos) << u.error();
  }
  EXPECT_TRUE(server.received().empty());
}

TEST_F(Upload, TransportFailuresDoNotRepeatTheUrl) {
  int port;
  {
    Server gone({200, "OK"});
    port = gone.port();
  }
  const std::string path = file("f", "x");
  auto r = sw::upload_body(path, "http://localhost:" + std::to_string(port) + "/secret-token", "video/mp4");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "upload " + path + ": Couldn't connect to server");
}

TEST_F(Upload, ProxyVariablesInEitherCase) {
  Server proxy({200, "OK"});
  const std::string path = file("f", "via proxy");
  ::setenv("HTTP_PROXY", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
  ASSERT_TRUE(sw::upload_body(path, "http://localhost:9/put", "text/plain"));
  auto got = proxy.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].request_line, "PUT http://localhost:9/put HTTP/1.1");
  EXPECT_EQ(got[0].body, "via proxy");

  ::setenv("no_proxy", "localhost", 1);
  auto direct = sw::upload_body(path, "http://localhost:9/put", "text/plain");
  ASSERT_FALSE(direct);  // straight to port 9, which nobody serves
  EXPECT_EQ(proxy.received().size(), 1u);
}

long rss_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

TEST_F(Upload, ALargeFileStreamsWithFlatMemory) {
  const fs::path big = dir_ / "sparse.bin";
  const std::uint64_t size = 2ull << 30;
  { std::ofstream f(big, std::ios::binary); }
  fs::resize_file(big, size);
  Server server({200, "OK"}, /*keep_body=*/false);

  const long before = rss_kib();
  std::atomic<bool> done{false};
  std::atomic<long> peak{before};
  std::thread sampler([&] {
    while (!done) {
      long now = rss_kib();
      if (now > peak) peak = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  auto r = sw::upload_body(big.string(), server.url(), "application/octet-stream");
  done = true;
  sampler.join();
  ASSERT_TRUE(r) << r.error();
  auto got = server.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].headers["content-length"], std::to_string(size));
  EXPECT_EQ(got[0].body_size, size);
  EXPECT_TRUE(got[0].body_all_zero);
  EXPECT_LT(peak - before, 64 * 1024) << "KiB of growth";
}

}  // namespace
