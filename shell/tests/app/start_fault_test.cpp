#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct Outcome {
  int exit_code = -1;
  std::string err;
};

// Runs one of the fault binaries with stdout discarded and stderr captured.
Outcome run_fault(const std::string& name) {
  std::string cmd = std::string("'") + SW_BINARY_DIR + "/splicewright-fault-" + name + "' 2>&1 >/dev/null";
  Outcome out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 512> buf;
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.err.append(buf.data(), n);
  int status = pclose(p);
  out.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

TEST(StartFault, ContextThreadThatCannotStart) {
  auto r = run_fault("thread");
  EXPECT_EQ(r.exit_code, 101);
  EXPECT_EQ(r.err, "unable to create thread with 8MiB stack: Resource temporarily unavailable\n");
}

TEST(StartFault, ContextCreationFailsOnItsThread) {
  auto r = run_fault("context");
  EXPECT_EQ(r.exit_code, 101);
  EXPECT_EQ(r.err, "the generated context failed during its creation: fault switch: context creation\n");
}

TEST(StartFault, ApplicationBuildFails) {
  auto r = run_fault("build");
  EXPECT_EQ(r.exit_code, 101);
  EXPECT_EQ(r.err, "error while running Splicewright: fault switch: application build\n");
}

}  // namespace
