// Owning handles for GLib-family objects.
#pragma once
#include <glib-object.h>

#include <memory>
#include <utility>

namespace fw {

struct GObjectUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns (a "transfer full" return value).
template <class T>
GObjectPtr<T> adopt(T* p) {
    return GObjectPtr<T>(p);
}
// Adds a reference of our own.
template <class T>
GObjectPtr<T> retain(T* p) {
    return GObjectPtr<T>(p ? static_cast<T*>(g_object_ref(p)) : nullptr);
}

struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GBytesUnref {
    void operator()(GBytes* b) const { g_bytes_unref(b); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// Hands a C++ object to a C API as user data; c_release<T> is the matching GDestroyNotify.
template <class T>
gpointer to_user_data(std::unique_ptr<T> p) {
    return p.release();
}
template <class T>
void c_release(gpointer p) {
    std::unique_ptr<T> owned(static_cast<T*>(p));
}
template <class T>
void c_release_closure(gpointer p, GClosure*) {
    c_release<T>(p);
}

}  // namespace fw
