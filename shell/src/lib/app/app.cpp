/*
 * Starts the application and stays in it until the framework's run call returns an exit code. run
 * registers the framework services, shared file pool, hooks and command handler on a builder, has
 * the context made on a separate thread, then builds and runs the app. A thread that can't be
 * created, a context that throws or a failed build ends in fail_startup, which prints one line and
 * never returns.
 */
#include "app.hpp"

#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "application_context.hpp"
#include "crash_hook.hpp"
#include "dispatch.hpp"
#include "file_pool.hpp"
#include "page_assets.hpp"
#include "second_instance.hpp"
#include "start_fault.hpp"
#include "swfw/app.hpp"

namespace sw {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;
constexpr int kStartupFailure = 101;

// Handed to the context thread by move and back by move; nothing else is shared.
struct ContextJob {
  swfw::Assets page_files;
  std::optional<swfw::Context> context;
  std::string failure;
};

void* create_context(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  pthread_setname_np(pthread_self(), "create-context");
  // An exception leaving a thread's start routine would end the process through std::terminate, so
  // it is kept as text in the job for the joining thread to report.
  try {
    if constexpr (kStartFault == StartFault::Context) throw std::logic_error("fault switch: context creation");
    job->context = build_application_context(std::move(job->page_files));
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown exception";
  }
  return nullptr;
}

[[noreturn]] void fail_startup(const std::string& line) {
  std::string one_line = line;
  for (auto& c : one_line)
    if (c == '\n' || c == '\r') c = ' ';
  std::fprintf(stderr, "%s\n", one_line.c_str());
  std::fflush(stderr);
  // _Exit runs no static destructors or atexit handlers and need not flush stdio, hence the fflush
  // before it.
  std::_Exit(kStartupFailure);
}

// Builds the context on a thread with an 8 MiB stack and waits for it.
swfw::Context create_context_on_its_thread(swfw::Assets page_files) {
  ContextJob job{std::move(page_files), std::nullopt, {}};

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  // pthread_create returns its error number instead of setting errno, so rc can go straight to
  // strerror.
  int rc = kStartFault == StartFault::Thread ? EAGAIN : pthread_create(&thread, &attr, create_context, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fail_startup(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));

  // The thread writes into job, which lives in this stack frame, so the join must come before job
  // is read or the function returns.
  pthread_join(thread, nullptr);
  if (!job.context) fail_startup("the generated context failed during its creation: " + job.failure);
  return std::move(*job.context);
}

}  // namespace

int run(std::vector<std::string> argv) {
  swfw::Builder builder;
  builder.args(std::move(argv));

  builder.single_instance(on_second_instance);
  builder.dialog();
  builder.http();
  builder.deep_link();
  builder.opener();

  // The file commands fetch this same pool through app.state<FilePool>().
  builder.manage(std::make_shared<FilePool>());
  builder.setup(install_crash_hook);
  // A page whose process died loads again; the page reports the crash file at its next start.
  builder.web_process_ended([](swfw::AppHandle&, const swfw::WebProcessEnd& end) {
    record_panic("the web process of the window \"" + end.label + "\" " + end.reason +
                 (end.reloading ? "; its page was loaded again" : "; its page was not loaded again"));
  });
  builder.commands(dispatch_command);

  swfw::Context context = create_context_on_its_thread(page_assets());

  std::expected<swfw::App, std::string> app = kStartFault == StartFault::Build
                                                  ? std::unexpected(std::string("fault switch: application build"))
                                                  : builder.build(std::move(context));
  if (!app) fail_startup("error while running Splicewright: " + app.error());

  return app->run();
}

}  // namespace sw
