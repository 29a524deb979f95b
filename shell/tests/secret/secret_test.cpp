/*
 * Tests the sealing of short texts with a secret key, the file that holds this key, and the
 * service that joins the two. The seal tests use fixed keys in memory, the file tests check
 * permissions and refusals on disk, and the service tests go through call() as a caller would.
 * Tests that touch the disk get a fresh folder, and the one that allows a secret service first
 * cuts off the session bus.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "swfw/secret.hpp"

namespace fs = std::filesystem;
using swfw::KeySource;
using swfw::SecretKey;
using swfw::SecretService;

namespace {

constexpr const char* kDamaged = "the protected text is damaged or was sealed with another key";

SecretKey key_of(unsigned char fill) {
  SecretKey k;
  k.bytes.fill(fill);
  return k;
}

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "swfw-secret-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

// Points libsecret at a bus that does not exist, for the length of a test.
class NoSecretService {
 public:
  NoSecretService() {
    save("DBUS_SESSION_BUS_ADDRESS", old_bus_);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/swfw-test-bus", 1);
  }
  ~NoSecretService() {
    // A variable that was not set before must be removed again, since an empty value would not be
    // the same state for later tests.
    if (old_bus_)
      setenv("DBUS_SESSION_BUS_ADDRESS", old_bus_->c_str(), 1);
    else
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }

 private:
  static void save(const char* name, std::optional<std::string>& out) {
    // Leaves the optional empty when the variable is unset, which the destructor relies on.
    if (const char* v = std::getenv(name)) out = v;
  }
  std::optional<std::string> old_bus_;
};

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  // Keeps only the nine permission bits, dropping the file type, so the result compares directly
  // with 0600.
  return st.st_mode & 0777;
}

}  // namespace

TEST(SecretSeal, RoundTripsTextsAndNeverRepeatsACiphertext) {
  SecretKey key = key_of(7);
  for (std::string text :
       {std::string(), std::string("swt_abc-DEF_123"), std::string("naïve — ünïcode ✓"), std::string(5000, 'x')}) {
    auto sealed = swfw::seal_secret(key, text);
    ASSERT_TRUE(sealed) << sealed.error();
    // An empty text is found at position 0 of any string, so this check would fail for it.
    if (!text.empty()) {
      EXPECT_EQ(sealed->find(text), std::string::npos);
    }
    auto clear = swfw::unseal_secret(key, *sealed);
    ASSERT_TRUE(clear) << clear.error();
    EXPECT_EQ(*clear, text);
  }
  // The same key and text must seal differently each time; equal results would mean a repeated
  // nonce.
  EXPECT_NE(*swfw::seal_secret(key, "same"), *swfw::seal_secret(key, "same"));
}

TEST(SecretSeal, RefusesTamperedTruncatedForeignAndWrongKeyTexts) {
  SecretKey key = key_of(1);
  std::string sealed = *swfw::seal_secret(key, "bearer-token-value");
  // Flip one bit in the version, the nonce, the tag and the body (base64 positions 0, 4, 20, last full group).
  for (std::size_t pos : {std::size_t{0}, std::size_t{4}, std::size_t{20}, sealed.size() - 5}) {
    std::string bad = sealed;
    // Writing 'A', or 'B' where an 'A' already stands, always changes the character and keeps it
    // within the base64 alphabet. Index size() - 5 is the last one before the final group of four,
    // where padding may stand.
    bad[pos] = bad[pos] == 'A' ? 'B' : 'A';
    auto r = swfw::unseal_secret(key, bad);
    ASSERT_FALSE(r) << "position " << pos;
    EXPECT_EQ(r.error(), kDamaged);
  }
  // Empty, cut short, not base64, and lengthened: each gives the same message as a changed byte or
  // a wrong key, so the caller learns nothing about the cause.
  for (std::string bad : {std::string(), sealed.substr(0, 8), std::string("not base64 at all!"), sealed + "AAAA"}) {
    auto r = swfw::unseal_secret(key, bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error(), kDamaged);
  }
  auto other = swfw::unseal_secret(key_of(2), sealed);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), kDamaged);
}

TEST(SecretKeyFile, IsCreatedWithMode0600AndReadBack) {
  TempDir dir;
  // The folder "nested" does not exist yet, so create_key_file has to make it.
  fs::path file = dir.path / "nested" / "secret.key";
  ::umask(0);  // the file must not depend on a strict umask
  auto created = swfw::create_key_file(file);
  ::umask(022);
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(mode_of(file), 0600u);
  // The result has two layers: the outer one tells whether reading worked, the inner one whether
  // there was a file. The missing file below is therefore a success without a key, not an error.
  auto read = swfw::read_key_file(file);
  ASSERT_TRUE(read && *read);
  EXPECT_EQ((*read)->bytes, created->bytes);
  EXPECT_FALSE(swfw::create_key_file(file)) << "an existing key is never replaced";
  auto missing = swfw::read_key_file(dir.path / "none.key");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
}

TEST(SecretKeyFile, RefusesAFileOthersCanReadOrALink) {
  TempDir dir;
  fs::path file = dir.path / "secret.key";
  ASSERT_TRUE(swfw::create_key_file(file));
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  auto open = swfw::read_key_file(file);
  ASSERT_FALSE(open);
  EXPECT_EQ(open.error(), "the key file " + file.string() + " must be a file of this user with mode 0600");
  // The mode is put right again first, so that the link can only be refused for being a link.
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  fs::create_symlink(file, dir.path / "link.key");
  EXPECT_FALSE(swfw::read_key_file(dir.path / "link.key"));
}

TEST(SecretService, FallsBackToTheKeyFileWhenNoSecretServiceRuns) {
  NoSecretService no_bus;
  TempDir dir;
  swfw::SecretKeyOptions options{dir.path / "secret.key", "org.example.swfw-test.SecretKey", true};
  SecretService first(options);
  auto sealed = first.call("protect", {{"text", "tok-123"}});
  ASSERT_EQ(sealed.kind, swfw::Reply::Kind::Json) << sealed.error;
  ASSERT_TRUE(sealed.json.is_string());
  EXPECT_EQ(first.source(), KeySource::KeyFile);
  EXPECT_EQ(mode_of(options.key_file), 0600u);

  // A later run finds the same key and opens what the first sealed.
  SecretService second(options);
  auto clear = second.call("unprotect", {{"text", sealed.json}});
  ASSERT_EQ(clear.kind, swfw::Reply::Kind::Json) << clear.error;
  EXPECT_EQ(clear.json, "tok-123");
}

TEST(SecretService, AnswersBadCallsWithOneMessage) {
  TempDir dir;
  SecretService service({dir.path / "secret.key", "", false});
  EXPECT_EQ(service.call("protect", swfw::Json::object()).error, "text must be a string");
  EXPECT_EQ(service.call("protect", {{"text", 5}}).error, "text must be a string");
  EXPECT_EQ(service.call("reveal", {{"text", "x"}}).error, "unknown secret operation reveal");
  // "AAAA" is valid base64 but decodes to three bytes, too few to hold the nonce and the tag.
  EXPECT_EQ(service.call("unprotect", {{"text", "AAAA"}}).error, kDamaged);
  EXPECT_EQ(service.source(), KeySource::KeyFile);
}
