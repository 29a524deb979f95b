// Build-time tool: embeds every file of the built page as Brotli bytes in a
// generated C++ source that defines sw::page_assets().
//   embed_page_assets <page dir> <output.cpp>
#include <brotli/encode.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string mime_for(const fs::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  static const std::pair<const char*, const char*> table[] = {
      {".html", "text/html"},    {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},      {".json", "application/json"}, {".map", "application/json"},
      {".svg", "image/svg+xml"}, {".png", "image/png"},         {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},   {".gif", "image/gif"},         {".webp", "image/webp"},
      {".ico", "image/x-icon"},  {".woff", "font/woff"},        {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},      {".otf", "font/otf"},          {".wasm", "application/wasm"},
      {".txt", "text/plain"},    {".xml", "application/xml"},   {".webmanifest", "application/manifest+json"},
      {".mp4", "video/mp4"},     {".webm", "video/webm"},       {".wav", "audio/wav"},
  };
  for (auto& [e, m] : table)
    if (ext == e) return m;
  return "application/octet-stream";
}

bool is_text(const std::string& mime) {
  return mime.starts_with("text/") || mime.ends_with("json") || mime.ends_with("xml") || mime == "image/svg+xml";
}

// Every byte outside a plain set as a three-digit octal escape: no escape can
// run into the next character.
std::string literal(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 4 + 2);
  out += '"';
  for (unsigned char c : bytes) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == ' ' || c == '+' || c == '@' ||
        c == '~' || c == ',' || c == ';' || c == ':' || c == '=') {
      out += static_cast<char>(c);
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  out += '"';
  return out;
}

std::string compress(const std::string& data, bool text) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  std::size_t out_size = out.size();
  bool ok = BrotliEncoderCompress(
      BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC, data.size(),
      reinterpret_cast<const uint8_t*>(data.data()), &out_size, reinterpret_cast<uint8_t*>(out.data()));
  if (!ok) throw std::runtime_error("brotli compression failed");
  out.resize(out_size);
  return out;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: embed_page_assets <page dir> <output.cpp>\n";
    return 2;
  }
  try {
    fs::path root = argv[1];
    fs::path output = argv[2];
    if (!fs::is_regular_file(root / "index.html"))
      throw std::runtime_error(root.string() + " holds no index.html: build the page first");

    std::vector<fs::path> files;
    for (auto& entry : fs::recursive_directory_iterator(root))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());

    std::ostringstream src;
    src << "// Generated from the built page by embed_page_assets; do not edit.\n"
        << "#include \"page_assets.hpp\"\n\nnamespace {\n\n";
    std::ostringstream table;
    for (std::size_t i = 0; i < files.size(); ++i) {
      std::string key = "/" + fs::relative(files[i], root).generic_string();
      std::string mime = mime_for(files[i]);
      std::string data = read_file(files[i]);
      std::string packed = compress(data, is_text(mime));
      src << "// " << key.size() << "-byte key, " << data.size() << " bytes, " << packed.size()
          << " stored\nconstexpr char file_" << i << "[] =\n";
      for (std::size_t at = 0; at < packed.size() || at == 0; at += 96) {
        src << "    " << literal(std::string_view(packed).substr(at, 96)) << "\n";
        if (packed.empty()) break;
      }
      src << "    ;\n\n";
      table << "      {" << literal(key) << ", " << literal(mime) << ", std::string_view(file_" << i << ", "
            << packed.size() << "), " << data.size() << "},\n";
    }
    src << "}  // namespace\n\nnamespace sw {\n\nswfw::Assets page_assets() {\n  swfw::Assets assets;\n"
        << "  assets.files = {\n"
        << table.str() << "  };\n  return assets;\n}\n\n}  // namespace sw\n";

    fs::create_directories(output.parent_path());
    fs::path tmp = output;
    tmp += ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out << src.str();
      if (!out.flush()) throw std::runtime_error("cannot write " + tmp.string());
    }
    fs::rename(tmp, output);
  } catch (const std::exception& e) {
    std::cerr << "embed_page_assets: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
