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
    std::string cmd = "XDG_DATA_HOME=" + quoted(root / "data") + " XDG_CONFIG_HOME=" + quoted(root / "config") + " " +
                      quoted(kScript) + " " + quoted(exe) + " >/dev/null 2>&1";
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

// The PNG's own width and height, from its header.
std::pair<int, int> png_size(const fs::path& p) {
  std::string b = read(p);
  if (b.size() < 24 || b.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be = [&](std::size_t at) {
    return (static_cast<unsigned char>(b[at]) << 24) | (static_cast<unsigned char>(b[at + 1]) << 16) |
           (static_cast<unsigned char>(b[at + 2]) << 8) | static_cast<unsigned char>(b[at + 3]);
  };
  return {static_cast<int>(be(16)), static_cast<int>(be(20))};
}

// The icons the build rendered from the SVG go into the hicolor theme, named as the entry's Icon= line.
TEST_F(DesktopEntry, InstallsTheBuiltIconsIntoTheHicolorTheme) {
  const fs::path built = fs::path(SW_BINARY_DIR) / "icons";
  const std::pair<const char*, int> sizes[] = {{"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}};
  for (auto [name, px] : sizes) EXPECT_EQ(png_size(built / name), std::make_pair(px, px)) << name;

  fs::path exe = make_exe("app/splicewright");
  fs::copy(built, root / "app" / "icons");
  ASSERT_EQ(install(exe), 0);
  EXPECT_NE(read(entry()).find("\nIcon=com.larkspurworks.splicewright\n"), std::string::npos);
  for (auto [dir, px] : {std::pair{"32x32", 32}, std::pair{"128x128", 128}, std::pair{"256x256", 256}})
    EXPECT_EQ(png_size(root / "data" / "icons" / "hicolor" / dir / "apps" / "com.larkspurworks.splicewright.png"),
              std::make_pair(px, px))
        << dir;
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
