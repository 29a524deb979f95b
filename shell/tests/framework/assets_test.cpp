#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <random>

#include "swfw/assets.hpp"

using namespace swfw;

namespace {

std::string compress(std::string_view data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                                    reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

}  // namespace

TEST(Assets, BrotliRoundTrip) {
  std::mt19937 rng(7);
  std::string noise(3 << 20, '\0');  // bigger than the decoder's output buffer, and incompressible
  for (auto& c : noise) c = static_cast<char>(rng());
  for (std::string data : {std::string(), std::string("<!doctype html><p>hi</p>"), noise}) {
    auto back = brotli_decompress(compress(data), data.size());
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, data);
  }
  std::string packed = compress("some page text, long enough to be worth a Brotli stream");
  EXPECT_EQ(brotli_decompress(packed.substr(0, packed.size() / 2), 0).error(), "truncated Brotli data");
  EXPECT_FALSE(brotli_decompress("not brotli at all", 0));
}

TEST(Assets, ServedByKeyWithType) {
  std::string index = "<!doctype html>", script = "export const x = 1;\n";
  std::string index_br = compress(index), script_br = compress(script);
  Assets assets;
  assets.files.push_back({"/index.html", "", index_br, index.size()});
  assets.files.push_back({"/assets/index-DOro8I7l.js", "text/javascript", script_br, script.size()});
  assets.files.push_back({"/broken.css", "", "xx", 10});

  auto root = serve_asset(assets, "/");
  EXPECT_EQ(root.status, 200);
  EXPECT_EQ(root.content_type, "text/html");
  EXPECT_EQ(root.body, index);

  auto js = serve_asset(assets, "/assets/index-DOro8I7l.js");
  EXPECT_EQ(js.status, 200);
  EXPECT_EQ(js.content_type, "text/javascript");
  EXPECT_EQ(js.body, script);

  auto missing = serve_asset(assets, "/assets/nope.js");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "not found: /assets/nope.js");
  EXPECT_EQ(serve_asset(assets, "/broken.css").status, 500);

  EXPECT_EQ(mime_for_path("/a/b.css"), "text/css");
  EXPECT_EQ(mime_for_path("/a/b.wasm"), "application/wasm");
  EXPECT_EQ(mime_for_path("/a/noext"), "application/octet-stream");
}
