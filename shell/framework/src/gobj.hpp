#pragma once
// RAII owners for GLib and GObject handles.
#include <glib-object.h>

#include <memory>
#include <string>
#include <utility>

namespace swfw {

// Owns one reference of a GObject.
template <class T>
class GRef {
 public:
  GRef() = default;
  // Takes over a reference the caller owns (transfer full).
  static GRef adopt(T* p) {
    GRef r;
    r.p_ = p;
    return r;
  }
  // Adds a reference of its own (transfer none); sinks a floating one.
  static GRef retain(T* p) {
    GRef r;
    r.p_ = p ? static_cast<T*>(g_object_ref_sink(p)) : nullptr;
    return r;
  }
  GRef(const GRef& o) : p_(o.p_ ? static_cast<T*>(g_object_ref(o.p_)) : nullptr) {}
  GRef(GRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  GRef& operator=(GRef o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~GRef() {
    if (p_) g_object_unref(p_);
  }
  T* get() const { return p_; }
  T* release() { return std::exchange(p_, nullptr); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GChars = std::unique_ptr<char, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GStrvDeleter {
  void operator()(char** v) const { g_strfreev(v); }
};
using GStrv = std::unique_ptr<char*, GStrvDeleter>;

struct GBytesDeleter {
  void operator()(GBytes* b) const { g_bytes_unref(b); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

inline std::string take_error(GError* e) {
  GErrorPtr owned(e);
  return owned ? owned->message : "unknown error";
}

}  // namespace swfw
