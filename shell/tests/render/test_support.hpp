#pragma once
// Helpers of the render suite: a fake application handle, private temp
// folders, fake ffmpeg scripts and the real ffmpeg/ffprobe of this machine.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "swfw/app_handle.hpp"

namespace sw::test {

namespace fs = std::filesystem;

class FakeApp : public swfw::AppHandle {
 public:
  swfw::Paths paths_;
  const swfw::Paths& paths() const override { return paths_; }
  void emit(std::string_view, const swfw::Json&) override {}
  void emit_to(std::string_view, std::string_view, const swfw::Json&) override {}
  bool focus_window(std::string_view) override { return false; }
  bool open_devtools(std::string_view) override { return false; }
  void deep_link_from_args(const std::vector<std::string>&) override {}
  void spawn_blocking(std::function<void()> work) override { work(); }
  void post_to_main(std::function<void()> work) override { work(); }

 protected:
  void* state_ptr(std::type_index) override { return nullptr; }
};

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> n{0};
    path_ = fs::temp_directory_path() / ("sw-render-test-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Points the temp directory (and so render scratch directories) somewhere private for one test.
class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const fs::path& dir) {
    fs::create_directories(dir);
    ::setenv("TMPDIR", dir.c_str(), 1);
  }
  ~ScopedTmpdir() { ::unsetenv("TMPDIR"); }
  ScopedTmpdir(const ScopedTmpdir&) = delete;
  ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;
};

inline void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An executable /bin/sh script standing in for ffmpeg.
inline fs::path write_script(const fs::path& p, const std::string& body) {
  write_file(p, "#!/bin/sh\n" + body);
  ::chmod(p.c_str(), 0755);
  return p;
}

// The ffmpeg the build links beside the executable, else the system's.
inline std::string real_ffmpeg() {
  const fs::path beside = fs::path(SW_BINARY_DIR) / "ffmpeg";
  if (fs::exists(beside)) return beside.string();
  return "/usr/bin/ffmpeg";
}

inline std::string real_ffprobe() { return "/usr/bin/ffprobe"; }

// Runs a program and gives its standard output (argument vector, no shell).
inline std::string run_output(const std::string& program, const std::vector<std::string>& args) {
  auto child = spawn_child(program, args, Capture::standard_output);
  if (!child) return "spawn failed: " + child.error();
  std::string out;
  char buf[8192];
  for (;;) {
    const long n = read_some(child->captured.get(), buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  child->captured.reset();
  (void)wait_child(child->pid);
  return out;
}

}  // namespace sw::test
