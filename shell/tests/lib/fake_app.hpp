/*
 * Runs commands against an in-process application whose paths lie under one temporary folder per
 * process. A request built by json_request or raw_request goes through call, which hands it to
 * dispatch_command, blocks until the first reply and then joins the threads the app started. Work
 * given to spawn_blocking gets a thread of its own, or waits in a queue while defer_tasks is set,
 * until start_deferred launches it. One mutex guards both the threads and the queue.
 */
#pragma once
// A fake application handle for command tests: temp-dir paths, the file pool
// as managed state, and a blocking pool of real threads.
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <stdexcept>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dispatch.hpp"
#include "file_pool.hpp"
#include "swfw/app_handle.hpp"

namespace sw::test {

namespace fs = std::filesystem;

// One temp folder per test process (the telemetry root is resolved once per process).
inline const fs::path& process_root() {
  struct Root {
    fs::path path;
    // A forked child inherits this static, so the pid decides who may delete the folder. Without
    // it, a child leaving through exit would remove files the parent still uses.
    pid_t owner;
    Root() : owner(::getpid()) {
      // mkdtemp writes the final name over the X characters, so it needs a writable buffer.
      std::string tmpl = (fs::temp_directory_path() / "sw-test-XXXXXX").string();
      path = ::mkdtemp(tmpl.data());
    }
    ~Root() {
      std::error_code ec;
      if (::getpid() == owner) fs::remove_all(path, ec);
    }
  };
  static Root root;
  return root.path;
}

// A fresh folder under the process root.
inline fs::path fresh_dir(const std::string& name) {
  // The counter is shared by all names, so asking twice for "logs" gives two folders, for example
  // logs-0 and logs-1.
  static std::atomic<int> n{0};
  fs::path p = process_root() / (name + "-" + std::to_string(n++));
  fs::create_directories(p);
  return p;
}

inline void write_bytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FakeApp : public swfw::AppHandle {
 public:
  FakeApp() {
    // The data and cache folders are the same for every FakeApp in the process, so files written
    // there carry over to the next one. Only the log folder is new each time, and its last
    // component is not created here.
    paths_.local_data = process_root() / "data";
    paths_.roaming_data = process_root() / "data";
    paths_.log_dir = fresh_dir("logs") / "logs";
    paths_.cache_dir = process_root() / "cache";
  }
  // Joins before the members go away, because a running task may still use the pool and destroying
  // a joinable std::thread ends the process.
  ~FakeApp() override { join(); }

  const swfw::Paths& paths() const override { return paths_; }
  swfw::Paths& mutable_paths() { return paths_; }
  void emit(std::string_view, const swfw::Json&) override {}
  void emit_to(std::string_view, std::string_view, const swfw::Json&) override {}
  bool focus_window(std::string_view) override { return false; }
  bool open_devtools(std::string_view label) override {
    // This label stands for a window whose inspector fails. Other labels are recorded even when
    // the answer is false.
    if (label == "throwing") throw std::runtime_error("inspector went away");
    devtools_opened.push_back(std::string(label));
    return label == "main" || label.starts_with("panel-");
  }
  void deep_link_from_args(const std::vector<std::string>&) override {}
  void spawn_blocking(std::function<void()> work) override {
    std::lock_guard lock(mu_);
    if (defer_tasks) {
      deferred_.push_back(std::move(work));
      return;
    }
    workers_.emplace_back(std::move(work));
  }
  // Starts the tasks held back while defer_tasks was set, each on its own thread.
  void start_deferred() {
    std::lock_guard lock(mu_);
    for (auto& w : deferred_) workers_.emplace_back(std::move(w));
    deferred_.clear();
  }
  std::size_t deferred_count() {
    std::lock_guard lock(mu_);
    return deferred_.size();
  }
  void post_to_main(std::function<void()> work) override { work(); }

  void join() {
    // The threads are swapped out under the lock but joined outside it. A running task can then
    // still call spawn_blocking, which needs the same mutex, without a deadlock.
    std::vector<std::thread> ws;
    {
      std::lock_guard lock(mu_);
      ws.swap(workers_);
    }
    for (auto& t : ws) t.join();
  }

  FilePool pool;
  std::vector<std::string> devtools_opened;
  bool defer_tasks = false;

 protected:
  // The file pool is the only managed state; a request for another type gets null.
  void* state_ptr(std::type_index type) override { return type == std::type_index(typeid(FilePool)) ? &pool : nullptr; }

 private:
  swfw::Paths paths_;
  std::mutex mu_;
  std::vector<std::thread> workers_;
  std::vector<std::function<void()>> deferred_;
};

struct Call {
  bool handled = false;
  swfw::Reply reply;
  std::thread::id replied_on;
};

// Dispatches one call and waits for its reply (a task's reply comes from its thread).
inline Call call(FakeApp& app, swfw::Request req) {
  auto promise = std::make_shared<std::promise<std::pair<swfw::Reply, std::thread::id>>>();
  auto fut = promise->get_future();
  auto count = std::make_shared<std::atomic<int>>(0);
  Call c;
  // Only the first reply is kept, since setting a promise twice throws.
  c.handled = sw::dispatch_command(app, std::move(req), [promise, count](swfw::Reply r) {
    if (count->fetch_add(1) == 0) promise->set_value({std::move(r), std::this_thread::get_id()});
  });
  if (!c.handled) return c;
  auto [reply, tid] = fut.get();
  // The reply can arrive before its task has finished, so the join lets tests inspect the app
  // afterwards without a race.
  app.join();
  c.reply = std::move(reply);
  c.replied_on = tid;
  return c;
}

inline swfw::Request json_request(std::string command, swfw::Json args, std::string label = "main") {
  swfw::Request r;
  r.command = std::move(command);
  r.window_label = std::move(label);
  r.args = std::move(args);
  r.headers["content-type"] = "application/json";
  return r;
}

inline swfw::Request raw_request(std::string command, std::string body,
                                 std::map<std::string, std::string> headers = {}) {
  swfw::Request r;
  r.command = std::move(command);
  r.window_label = "main";
  r.body = std::move(body);
  r.headers = std::move(headers);
  // Set after the caller's headers are moved in, so it overrides a content type given there.
  r.headers["content-type"] = "application/octet-stream";
  return r;
}

inline Call call_json(FakeApp& app, std::string command, swfw::Json args) {
  return call(app, json_request(std::move(command), std::move(args)));
}

}  // namespace sw::test
