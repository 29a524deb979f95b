#pragma once
// The secret service (plugin:secret|protect, plugin:secret|unprotect): seals
// short texts (bearer tokens, sign-in verifiers) with AES-256-GCM under one
// per-user key, so the page can keep them at rest in protected form only.
//
// The key lives in the desktop's Secret Service (libsecret). Where none
// answers (CI, headless sessions) it lives in a key file readable only by the
// user. A key found in either place is kept; a new one goes to the Secret
// Service first, else to the key file.
#include <array>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "swfw/command.hpp"
#include "swfw/service_router.hpp"

namespace swfw {

// 32 key bytes, wiped when destroyed.
class SecretKey {
 public:
  SecretKey() = default;
  SecretKey(const SecretKey&);
  SecretKey& operator=(const SecretKey&);
  ~SecretKey();
  std::array<unsigned char, 32> bytes{};
};

// base64(version 1 | 12-byte nonce | 16-byte tag | ciphertext).
std::expected<std::string, std::string> seal_secret(const SecretKey& key, std::string_view clear);
// Refuses any text that was not sealed with this key or was changed since.
std::expected<std::string, std::string> unseal_secret(const SecretKey& key, std::string_view sealed);

enum class KeySource { SecretService, KeyFile };

struct SecretKeyOptions {
  std::filesystem::path key_file;  // e.g. <local data>/secret.key
  std::string schema_name;         // Secret Service schema, e.g. "<identifier>.SecretKey"
  bool use_secret_service = true;  // false: the key file only
};

struct LoadedKey {
  SecretKey key;
  KeySource source;
};

// Reads the key file, refusing one that is not a regular file of this user
// with mode 0600 (or stricter).
std::expected<std::optional<SecretKey>, std::string> read_key_file(const std::filesystem::path& path);
// Creates the key file with mode 0600; fails when it already exists.
std::expected<SecretKey, std::string> create_key_file(const std::filesystem::path& path);

std::expected<LoadedKey, std::string> load_or_create_secret_key(const SecretKeyOptions& options);

// The framework service: operations "protect" and "unprotect", each with the
// argument {"text": string}, answering the other form as a JSON string.
class SecretService {
 public:
  explicit SecretService(SecretKeyOptions options);
  Reply call(std::string_view operation, const Json& args);
  // Which store holds the key, once it has been loaded.
  std::optional<KeySource> source() const;

 private:
  std::expected<const SecretKey*, std::string> key();
  SecretKeyOptions options_;
  mutable std::mutex mutex_;
  std::optional<LoadedKey> loaded_;
};

// Offers secret|protect and secret|unprotect on the router; the capability
// still decides which windows may call them. `run` runs each call (the app
// hands over its worker pool); without it calls run inline.
using SecretRunner = std::function<void(std::function<void()>)>;
void add_secret_operations(ServiceRouter& router, std::shared_ptr<SecretService> service, SecretRunner run = {});

}  // namespace swfw
