/*
 * Seals short texts with AES-256-GCM and opens them again, using one key per user that is kept in
 * the Secret Service or in a private key file. SecretService::call checks the arguments, asks
 * key() for the key and hands the text to seal_secret or unseal_secret. The key is loaded or
 * created on first use and then kept in loaded_ under mutex_; a failed load is not remembered, so
 * the next call tries again. Errors travel up as texts in std::expected and become failed replies
 * in call.
 */
#include "swfw/secret.hpp"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

namespace swfw {
namespace {

// First byte of the sealed data; unseal_secret rejects any other value, so a change of layout
// needs a new number.
constexpr unsigned char kVersion = 1;
constexpr std::size_t kNonce = 12, kTag = 16;
// Authenticated along with the text but not stored in it. Changing this string makes everything
// sealed before fail to open.
constexpr std::string_view kAad = "swfw-secret-v1";
// One message for bad base64, a wrong version, a wrong key and altered data, so callers cannot
// tell these apart.
constexpr const char* kDamaged = "the protected text is damaged or was sealed with another key";

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// Closes the descriptor on every return path. Copying is deleted because two owners would close
// the same number twice.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
// secret_password_free clears the text before releasing it, which g_free would not do.
struct SecretTextFree {
  void operator()(gchar* p) const { secret_password_free(p); }
};

// Wipes a std::string's bytes before it goes.
struct WipedString {
  std::string s;
  ~WipedString() { OPENSSL_cleanse(s.data(), s.size()); }
};

std::string errno_text(int e) { return std::generic_category().message(e); }

// Every started group of 3 bytes takes 4 characters: a 32-byte key gives 4 * (34 / 3) = 44.
// EVP_EncodeBlock also writes a terminating NUL, which lands on the string's own terminator.
std::string base64(const unsigned char* data, std::size_t n) {
  std::string out(4 * ((n + 2) / 3), '\0');
  int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(n));
  out.resize(static_cast<std::size_t>(len));
  return out;
}

// Strict decoder: empty text, a length that is not a multiple of 4, or a character outside the
// base64 alphabet gives nullopt.
std::optional<std::vector<unsigned char>> unbase64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  // EVP_DecodeBlock would skip white space at the ends, so it is refused here. The cast is needed
  // because isalnum is undefined for negative char values.
  for (char c : text)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=')) return std::nullopt;
  std::vector<unsigned char> out(text.size() / 4 * 3);
  int len =
      EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (len < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes. A key's 44 characters end in one '=' and decode
  // to 33 bytes, so one is cut off to leave 32.
  std::size_t pad = 0;
  if (text.back() == '=') pad++;
  if (text.size() > 1 && text[text.size() - 2] == '=') pad++;
  out.resize(static_cast<std::size_t>(len) - pad);
  return out;
}

// Accepts exactly 32 decoded bytes, the key size of AES-256, and wipes the decoded buffer whether
// or not it fits.
std::optional<SecretKey> key_from_text(std::string_view text) {
  auto bytes = unbase64(text);
  if (!bytes || bytes->size() != 32) {
    if (bytes) OPENSSL_cleanse(bytes->data(), bytes->size());
    return std::nullopt;
  }
  SecretKey key;
  std::memcpy(key.bytes.data(), bytes->data(), 32);
  OPENSSL_cleanse(bytes->data(), bytes->size());
  return key;
}

// The kernel's generator, not OpenSSL's: OpenSSL keeps a generator per
// calling thread, freed only when that thread ends, and the blocking pool's
// workers are let go at exit rather than joined.
bool fill_random(unsigned char* out, size_t n) {
  // getrandom may be interrupted by a signal or return fewer bytes than asked, so the loop goes on
  // until the buffer is full.
  while (n > 0) {
    ssize_t got = getrandom(out, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

std::expected<SecretKey, std::string> random_key() {
  SecretKey key;
  if (!fill_random(key.bytes.data(), key.bytes.size())) return std::unexpected("no random bytes for a key");
  return key;
}

// --- Secret Service ---------------------------------------------------------

// Without a session bus, libsecret would try to autolaunch one; skip it then.
bool session_bus_likely() {
  if (const char* addr = std::getenv("DBUS_SESSION_BUS_ADDRESS"); addr && *addr) return true;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
    struct stat st {};
    // The socket's existence is enough here; if nobody answers on it, the lookup fails and the key
    // file is used.
    return ::stat((std::string(run) + "/bus").c_str(), &st) == 0;
  }
  return false;
}

SecretSchema schema_for(const std::string& name) {
  SecretSchema schema{};
  // Only borrows the pointer, so the name must outlive the returned schema.
  schema.name = name.c_str();
  schema.flags = SECRET_SCHEMA_NONE;
  schema.attributes[0] = {"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING};
  // An entry without a name ends the attribute list.
  schema.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
  return schema;
}

// Lookup and store must pass the same value, or a stored key would not be found again.
constexpr const char* kPurpose = "seal-key";

// nullopt: no key stored; an error: the Secret Service did not answer.
std::expected<std::optional<SecretKey>, std::string> secret_service_lookup(const std::string& schema_name) {
  SecretSchema schema = schema_for(schema_name);
  GError* raw = nullptr;
  std::unique_ptr<gchar, SecretTextFree> text(
      secret_password_lookup_sync(&schema, nullptr, &raw, "purpose", kPurpose, nullptr));
  std::unique_ptr<GError, GErrorFree> error(raw);
  if (error) return std::unexpected(std::string(error->message));
  // No text and no error means the service answered but holds no key, which lets the caller create
  // one.
  if (!text) return std::optional<SecretKey>{};
  auto key = key_from_text(text.get());
  if (!key) return std::unexpected("the Secret Service holds a key of the wrong form");
  return key;
}

std::expected<void, std::string> secret_service_store(const std::string& schema_name, const SecretKey& key) {
  SecretSchema schema = schema_for(schema_name);
  WipedString text{base64(key.bytes.data(), key.bytes.size())};
  GError* raw = nullptr;
  gboolean ok = secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "Key that seals saved sign-in tokens",
                                           text.s.c_str(), nullptr, &raw, "purpose", kPurpose, nullptr);
  std::unique_ptr<GError, GErrorFree> error(raw);
  if (!ok)
    return std::unexpected(error ? std::string(error->message) : std::string("the Secret Service refused the key"));
  return {};
}

}  // namespace

SecretKey::SecretKey(const SecretKey& other) : bytes(other.bytes) {}
SecretKey& SecretKey::operator=(const SecretKey& other) {
  bytes = other.bytes;
  return *this;
}
// Each copy of a key wipes its own bytes when it goes.
SecretKey::~SecretKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }

// The result is base64 of version (1 byte), nonce (12), tag (16) and ciphertext. GCM ciphertext is
// as long as the clear text, so 3 bytes of text give 32 bytes, or 44 characters.
std::expected<std::string, std::string> seal_secret(const SecretKey& key, std::string_view clear) {
  std::vector<unsigned char> out(1 + kNonce + kTag + clear.size());
  out[0] = kVersion;
  unsigned char* nonce = out.data() + 1;
  unsigned char* tag = nonce + kNonce;
  unsigned char* body = tag + kTag;
  // GCM must never use a nonce twice with the same key, so each call draws a new one. The same
  // text therefore seals to a different result each time.
  if (!fill_random(nonce, kNonce)) return std::unexpected("no random bytes for sealing");
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  // The order is fixed: key and nonce, then kAad through an update without an output buffer, then
  // the text. The tag can be read only after the final step.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kAad.data()),
                        static_cast<int>(kAad.size())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), body, &len, reinterpret_cast<const unsigned char*>(clear.data()),
                        static_cast<int>(clear.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), body + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, tag) != 1) {
    return std::unexpected("sealing failed");
  }
  return base64(out.data(), out.size());
}

std::expected<std::string, std::string> unseal_secret(const SecretKey& key, std::string_view sealed) {
  auto raw = unbase64(sealed);
  // The size test comes before the version byte is read and the pointers below are set. The
  // smallest valid input is 29 bytes, an empty text sealed.
  if (!raw || raw->size() < 1 + kNonce + kTag || (*raw)[0] != kVersion) return std::unexpected(kDamaged);
  unsigned char* nonce = raw->data() + 1;
  unsigned char* tag = nonce + kNonce;
  unsigned char* body = tag + kTag;
  std::size_t body_len = raw->size() - 1 - kNonce - kTag;
  // Holds the decrypted bytes until the tag has been checked, and is wiped on the failing paths
  // too.
  WipedString clear{std::string(body_len, '\0')};
  auto* out = reinterpret_cast<unsigned char*>(clear.s.data());
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0, total = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kAad.data()),
                        static_cast<int>(kAad.size())) != 1 ||
      EVP_DecryptUpdate(ctx.get(), out, &len, body, static_cast<int>(body_len)) != 1) {
    return std::unexpected(kDamaged);
  }
  total = len;
  // EVP_DecryptFinal_ex compares the tag, so it must be set first. Until that succeeds the
  // decrypted bytes are unverified and must not be returned.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, tag) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out + total, &len) != 1) {
    return std::unexpected(kDamaged);
  }
  return std::string(clear.s);
}

// Tells three cases apart: a key, an empty optional when the file does not exist, and an error
// when it exists but cannot be used.
std::expected<std::optional<SecretKey>, std::string> read_key_file(const std::filesystem::path& path) {
  // With O_NOFOLLOW a symbolic link as the last path component is an error, not a missing file.
  Fd f(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (f.fd < 0) {
    if (errno == ENOENT) return std::optional<SecretKey>{};
    return std::unexpected("open " + path.string() + ": " + errno_text(errno));
  }
  struct stat st {};
  // Checks the open descriptor rather than the path, so the file examined is the one that is read.
  if (::fstat(f.fd, &st) != 0) return std::unexpected("stat " + path.string() + ": " + errno_text(errno));
  // The mask 077 covers the group and other bits: 0640 leaves 040 and is refused, 0600 leaves 0.
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    return std::unexpected("the key file " + path.string() + " must be a file of this user with mode 0600");
  }
  // A key takes 44 characters plus a line end, so 128 bytes leave room to spare.
  WipedString text{std::string(128, '\0')};
  ssize_t n = ::read(f.fd, text.s.data(), text.s.size());
  if (n < 0) return std::unexpected("read " + path.string() + ": " + errno_text(errno));
  text.s.resize(static_cast<std::size_t>(n));
  while (!text.s.empty() && (text.s.back() == '\n' || text.s.back() == '\r')) text.s.pop_back();
  auto key = key_from_text(text.s);
  if (!key) return std::unexpected("the key file " + path.string() + " does not hold a key");
  return key;
}

std::expected<SecretKey, std::string> create_key_file(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected("create " + path.parent_path().string() + ": " + ec.message());
  auto key = random_key();
  if (!key) return std::unexpected(key.error());
  // O_EXCL makes this fail if the file already exists, so an existing key is never overwritten.
  Fd f(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (f.fd < 0) return std::unexpected("create " + path.string() + ": " + errno_text(errno));
  WipedString text{base64(key->bytes.data(), key->bytes.size()) + "\n"};
  // fchmod sets the mode whatever the umask took away, and fsync pushes the key to disk before
  // anything is sealed with it.
  if (::fchmod(f.fd, 0600) != 0 || ::write(f.fd, text.s.data(), text.s.size()) != static_cast<ssize_t>(text.s.size()) ||
      ::fsync(f.fd) != 0) {
    // Saved first, because unlink can change errno. Removing the file keeps an incomplete key from
    // blocking later starts.
    int e = errno;
    ::unlink(path.c_str());
    return std::unexpected("write " + path.string() + ": " + errno_text(e));
  }
  return key;
}

// Looks in the Secret Service, then in the key file, and makes a new key only when neither holds
// one.
std::expected<LoadedKey, std::string> load_or_create_secret_key(const SecretKeyOptions& options) {
  bool service = options.use_secret_service && !options.schema_name.empty() && session_bus_likely();
  if (service) {
    auto found = secret_service_lookup(options.schema_name);
    if (!found)
      service = false;  // no Secret Service answers: the key file serves
    else if (*found)
      return LoadedKey{**found, KeySource::SecretService};
  }
  // A key file that exists holds the key earlier tokens were sealed with.
  auto from_file = read_key_file(options.key_file);
  // An unusable key file stops here: going on with a new key would leave texts sealed with the old
  // one unreadable.
  if (!from_file) return std::unexpected(from_file.error());
  if (*from_file) return LoadedKey{**from_file, KeySource::KeyFile};
  // Still true only if the service answered and had no key. If it refuses the new one, that key is
  // dropped and create_key_file makes another.
  if (service) {
    auto key = random_key();
    if (!key) return std::unexpected(key.error());
    if (secret_service_store(options.schema_name, *key)) return LoadedKey{*key, KeySource::SecretService};
  }
  auto created = create_key_file(options.key_file);
  if (!created) {
    // Another process may have created it first.
    if (auto again = read_key_file(options.key_file); again && *again) return LoadedKey{**again, KeySource::KeyFile};
    // Reports why the creation failed, not what the second read said.
    return std::unexpected(created.error());
  }
  return LoadedKey{*created, KeySource::KeyFile};
}

SecretService::SecretService(SecretKeyOptions options) : options_(std::move(options)) {}

// Gives nullopt until key() has loaded a key, and does not start a load itself.
std::optional<KeySource> SecretService::source() const {
  std::lock_guard lock(mutex_);
  if (!loaded_) return std::nullopt;
  return loaded_->source;
}

std::expected<const SecretKey*, std::string> SecretService::key() {
  // Held during the load, so callers that arrive together wait and share one key instead of each
  // creating their own.
  std::lock_guard lock(mutex_);
  if (!loaded_) {
    auto loaded = load_or_create_secret_key(options_);
    if (!loaded) return std::unexpected(loaded.error());
    loaded_ = std::move(*loaded);
  }
  // Points into loaded_, which key() does not replace once set, so callers use it after the lock
  // is released. It must not outlive this service.
  return &loaded_->key;
}

Reply SecretService::call(std::string_view operation, const Json& args) {
  if (operation != "protect" && operation != "unprotect")
    return Reply::fail("unknown secret operation " + std::string(operation));
  if (!args.is_object() || !args.contains("text") || !args["text"].is_string())
    return Reply::fail("text must be a string");
  auto key = this->key();
  if (!key) return Reply::fail(key.error());
  const auto& text = args["text"].get_ref<const std::string&>();
  // The operation was checked at the top, so anything other than "protect" is "unprotect" here.
  auto result = operation == "protect" ? seal_secret(**key, text) : unseal_secret(**key, text);
  if (!result) return Reply::fail(result.error());
  return Reply::ok(Json(std::move(*result)));
}

}  // namespace swfw
