#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "page_assets.hpp"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::optional<std::string> decompress(const swfw::Asset& a) {
  std::string out(a.size, '\0');
  std::size_t n = out.size();
  auto r = BrotliDecoderDecompress(a.brotli.size(), reinterpret_cast<const uint8_t*>(a.brotli.data()), &n,
                                   reinterpret_cast<uint8_t*>(out.data()));
  if (r != BROTLI_DECODER_RESULT_SUCCESS || n != a.size) return std::nullopt;
  return out;
}

TEST(PageAssets, EveryFileOfTheBuiltPageRoundTrips) {
  auto assets = sw::page_assets();
  std::size_t files = 0;
  for (auto& entry : fs::recursive_directory_iterator(SW_PAGE_DIST)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::string key = "/" + fs::relative(entry.path(), SW_PAGE_DIST).generic_string();
    const swfw::Asset* a = assets.find(key);
    ASSERT_NE(a, nullptr) << key;
    std::string want = read_file(entry.path());
    EXPECT_EQ(a->size, want.size()) << key;
    auto got = decompress(*a);
    ASSERT_TRUE(got) << key << " does not decompress";
    EXPECT_TRUE(*got == want) << key << " differs from the built file";
  }
  EXPECT_EQ(assets.files.size(), files);
  std::set<std::string_view> keys;
  for (auto& a : assets.files) keys.insert(a.key);
  EXPECT_EQ(keys.size(), assets.files.size());
}

TEST(PageAssets, PageEntryScriptAndStylesheetWithTheirTypes) {
  auto assets = sw::page_assets();
  const swfw::Asset* index = assets.find("/index.html");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->mime, "text/html");
  int scripts = 0, sheets = 0;
  for (auto& a : assets.files) {
    EXPECT_TRUE(a.key.starts_with("/")) << a.key;
    if (a.key.starts_with("/assets/") && a.key.ends_with(".js")) {
      ++scripts;
      EXPECT_EQ(a.mime, "text/javascript");
    }
    if (a.key.starts_with("/assets/") && a.key.ends_with(".css")) {
      ++sheets;
      EXPECT_EQ(a.mime, "text/css");
    }
  }
  EXPECT_GE(scripts, 1);
  EXPECT_GE(sheets, 1);
  // Every file the page names is in the table.
  std::string html = *decompress(*index);
  int named = 0;
  for (std::size_t at = html.find("\"/assets/"); at != std::string::npos; at = html.find("\"/assets/", at + 1)) {
    auto end = html.find('"', at + 1);
    std::string key = html.substr(at + 1, end - at - 1);
    EXPECT_NE(assets.find(key), nullptr) << key;
    ++named;
  }
  EXPECT_GE(named, 2) << "the entry script and the stylesheet";
}

TEST(PageAssets, MissingKeysAreNotFound) {
  auto assets = sw::page_assets();
  for (const char* key : {"/missing.js", "index.html", "/INDEX.HTML", "", "/", "/assets/", "/index.html/",
                          "/../index.html", "//index.html"})
    EXPECT_EQ(assets.find(key), nullptr) << key;
}

}  // namespace
