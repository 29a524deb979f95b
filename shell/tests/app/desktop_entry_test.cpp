#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const fs::path kScript = fs::path(SW_SOURCE_DIR) / ".." / "scripts" / "install-desktop-entry";

std::string read(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

class DesktopEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "sw-desktop-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path make_exe(const std::string& name) {
    fs::path exe = root / name;
    fs::create_directories(exe.parent_path());
    std::ofstream(exe) << "#!/bin/sh\n";
    fs::permissions(exe, fs::perms::owner_all);
    return exe;
  }
  int install(const fs::path& exe) {
    std::string cmd = "XDG_DATA_HOME=" + quoted(root / "data") + " XDG_CONFIG_HOME=" + quoted(root / "config") +
                      " " + quoted(kScript) + " " + quoted(exe) + " >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path entry() const { return root / "data" / "applications" / "com.larkspurworks.splicewright.desktop"; }

  fs::path root;
};

TEST_F(DesktopEntry, RegistersTheLinkSchemeForTheGivenExecutable) {
  fs::path exe = make_exe("my apps/splicewright");
  ASSERT_EQ(install(exe), 0);
  std::string text = read(entry());
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\n")) << text;
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nName=Splicewright\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nExec=\"" + exe.string() + "\" %u\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nMimeType=x-scheme-handler/lwkwrenly;\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("@EXEC@"), std::string::npos);
  // Running it again replaces the entry in place.
  ASSERT_EQ(install(exe), 0);
  EXPECT_EQ(read(entry()), text);
}

TEST_F(DesktopEntry, RefusesPathsThatWouldNeedEscapesAndMissingPrograms) {
  for (const char* name : {"a$b/splicewright", "quote\"d/splicewright", "back\\slash", "per%cent", "two\nlines"}) {
    fs::path exe = make_exe(name);
    EXPECT_EQ(install(exe), 1) << name;
    EXPECT_FALSE(fs::exists(entry())) << name;
  }
  EXPECT_EQ(install(root / "nothing-here"), 1);
  EXPECT_FALSE(fs::exists(entry()));
}

}  // namespace
