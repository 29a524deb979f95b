/*
 * Stores small texts as one .json file per id, in a fixed set of bucket folders under a telemetry
 * root. Put, take and remove each resolve the root, then let telemetry_entry_path check the names
 * and create the folder, before they touch an entry. Put replaces an entry by rename and then
 * trims the queue bucket; take returns a bucket's entries in path order and deletes them. The
 * mutex guards only the cached root, not the file operations.
 */
#include "telemetry_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "posix_io.hpp"
#include "utf8.hpp"

namespace fs = std::filesystem;

namespace sw {
namespace {

constexpr std::string_view kBuckets[] = {"flights", "crashes", "queue"};
constexpr std::string_view kVersion = "1.0.0";

bool id_char_ok(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The id becomes a file name, so dots and slashes must stay out: they could lead outside the
// bucket folder or change the extension.
bool id_ok(std::string_view id) {
  return !id.empty() && id.size() <= kMaxIdLength && std::all_of(id.begin(), id.end(), id_char_ok);
}

std::string path_text(const fs::path& p) { return utf8_lossy(p.native()); }

// Milliseconds of the last modification, 0 before 1970 or when unknown.
std::uint64_t mtime_ms(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
         static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1'000'000;
}

// The explicit close at the end reports an error that the destructor would drop; the early returns
// leave closing to UniqueFd.
std::expected<void, std::string> write_temp(const fs::path& temp, std::string_view text) {
  auto fd = open_file(temp.native(), O_WRONLY | O_CREAT | O_TRUNC);
  if (!fd) return std::unexpected(fd.error());
  if (auto w = write_all(fd->get(), text); !w) return w;
  return fd->close();
}

// Deletes from the front of the path order, not by modification time: with kQueueLimit + 3 files
// the first three go. Names compare as text, so "10.json" goes before "9.json".
std::expected<void, std::string> apply_queue_limit(const fs::path& root) {
  auto folder = telemetry_entry_path(root, "queue", std::nullopt);
  if (!folder) return std::unexpected(folder.error());
  auto files = list_json_files(*folder);
  if (!files) return std::unexpected(files.error());
  if (files->size() <= kQueueLimit) return {};
  sort_paths(*files);
  std::size_t excess = files->size() - kQueueLimit;
  for (std::size_t i = 0; i < excess; ++i) ::unlink((*files)[i].c_str());  // a failure is ignored
  return {};
}

std::string trim(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// One os-release value: unquoted, or in single or double quotes (with
// backslash escapes inside double quotes).
std::string unquote_os_release(std::string_view v) {
  std::string s = trim(v);
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
    char q = s.front();
    std::string out;
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
      // The bound keeps a backslash just before the closing quote from taking that quote as its
      // escaped character; such a backslash is copied as it stands.
      if (q == '"' && s[i] == '\\' && i + 2 < s.size()) {
        out.push_back(s[++i]);
      } else {
        out.push_back(s[i]);
      }
    }
    return trim(out);
  }
  return s;
}

std::string os_version(const fs::path& os_release) {
  auto text = read_whole_file(os_release.native());
  if (!text || !is_utf8(*text)) return "";
  std::string_view rest = *text;
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    constexpr std::string_view key = "PRETTY_NAME=";
    // The key must start the line, and the first match wins.
    if (line.substr(0, key.size()) == key) return unquote_os_release(line.substr(key.size()));
  }
  return "";
}

std::string device_text() {
  struct utsname u {};
  std::string arch = ::uname(&u) == 0 ? u.machine : "unknown";
  return "linux-" + arch;
}

}  // namespace

std::expected<fs::path, std::string> telemetry_dir(const swfw::AppHandle& app) {
  static std::mutex mu;
  static std::optional<fs::path> root;
  std::lock_guard lock(mu);
  // Only a success is cached. An empty data directory is looked up again on the next call, while a
  // resolved root stays for the life of the process, whichever app handle is passed later.
  if (root) return *root;
  const fs::path& roaming = app.paths().roaming_data;
  if (roaming.empty()) return std::unexpected(std::string("the roaming data directory is unknown"));
  root = roaming / "telemetry";
  return *root;
}

// Without an id the result is the bucket folder itself. The bucket is checked before anything is
// created, but the folder is made before the id is checked, so a bad id can still leave a new,
// empty folder.
std::expected<fs::path, std::string> telemetry_entry_path(const fs::path& root, std::string_view bucket,
                                                          std::optional<std::string_view> id) {
  if (std::find(std::begin(kBuckets), std::end(kBuckets), bucket) == std::end(kBuckets))
    return std::unexpected("unknown telemetry bucket " + std::string(bucket));
  fs::path folder = root / std::string(bucket);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected("create " + path_text(folder) + ": " + ec.message());
  if (!id) return folder;
  if (!id_ok(*id)) return std::unexpected("bad telemetry id " + quote_text(*id));
  return folder / (std::string(*id) + ".json");
}

bool is_json_file(std::string_view name) {
  auto dot = name.rfind('.');
  // A name that is only ".json" has its dot at 0 and is refused, as is the "tmp" file of a put.
  return dot != std::string_view::npos && dot > 0 && name.substr(dot + 1) == "json";
}

std::expected<std::vector<fs::path>, std::string> list_json_files(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::unexpected(ec.message());
  std::vector<fs::path> out;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    // An error partway ends the listing, and the paths found so far are returned as a success.
    if (ec) break;
    const fs::path& p = it->path();
    if (is_json_file(p.filename().native())) out.push_back(p);
  }
  return out;
}

void sort_paths(std::vector<fs::path>& paths) { std::stable_sort(paths.begin(), paths.end()); }

std::string quote_text(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out + "\"";
}

std::expected<void, std::string> telemetry_put(const swfw::AppHandle& app, std::string_view bucket, std::string_view id,
                                               std::string_view text) {
  auto root = telemetry_dir(app);
  if (!root) return std::unexpected(root.error());
  auto entry = telemetry_entry_path(*root, bucket, id);
  if (!entry) return std::unexpected(entry.error());
  // The temporary file sits in the same folder, so the rename stays on one file system and readers
  // see either the old entry or the whole new one. Its extension keeps it out of list_json_files.
  fs::path temp = *entry;
  temp.replace_extension("tmp");
  if (auto w = write_temp(temp, text); !w) return std::unexpected("write " + path_text(temp) + ": " + w.error());
  if (::rename(temp.c_str(), entry->c_str()) != 0)
    return std::unexpected("rename " + path_text(*entry) + ": " + errno_text(errno));
  // The entry is already in place here, so an error from the trim doesn't mean it wasn't stored.
  // The new entry itself can be trimmed if its name sorts first.
  if (bucket == "queue") return apply_queue_limit(*root);
  return {};
}

std::expected<swfw::Json, std::string> telemetry_take(const swfw::AppHandle& app, std::string_view bucket) {
  auto root = telemetry_dir(app);
  if (!root) return std::unexpected(root.error());
  auto folder = telemetry_entry_path(*root, bucket, std::nullopt);
  if (!folder) return std::unexpected(folder.error());
  auto files = list_json_files(*folder);
  if (!files) return std::unexpected("read " + path_text(*folder) + ": " + files.error());
  sort_paths(*files);
  swfw::Json out = swfw::Json::array();
  for (const fs::path& p : *files) {
    auto text = read_whole_file(p.native());
    if (!text || !is_utf8(*text)) continue;  // left for a later take
    std::string id = utf8_lossy(p.stem().native());
    // The modification time has to be read before the unlink below, since stat would then find
    // nothing and give 0.
    out.push_back(swfw::Json::array({id, std::move(*text), mtime_ms(p)}));
    ::unlink(p.c_str());  // a failure is ignored: the entry comes again next time
  }
  return out;
}

std::expected<void, std::string> telemetry_remove(const swfw::AppHandle& app, std::string_view bucket,
                                                  std::string_view id) {
  auto root = telemetry_dir(app);
  if (!root) return std::unexpected(root.error());
  auto entry = telemetry_entry_path(*root, bucket, id);
  if (!entry) return std::unexpected(entry.error());
  // An entry that is already gone counts as removed, so a repeated call succeeds.
  if (::unlink(entry->c_str()) != 0 && errno != ENOENT)
    return std::unexpected("remove " + path_text(*entry) + ": " + errno_text(errno));
  return {};
}

// The values are told apart by position alone. An unreadable or non-UTF-8 os-release gives an
// empty third value, not an error.
swfw::Json telemetry_identity(const fs::path& os_release) {
  return swfw::Json::array({std::string(kVersion), "", os_version(os_release), device_text()});
}

}  // namespace sw
