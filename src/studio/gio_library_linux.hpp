#pragma once
// GIO (with GObject), opened the first time the session bus is needed: engine scopes and the key store.
#include <gio/gio.h>

#include "platform/shared_library.hpp"

#define QUILLORA_GIO_FUNCTIONS(X)           \
  X(g_cancellable_cancel)                   \
  X(g_cancellable_is_cancelled)             \
  X(g_cancellable_new)                      \
  X(g_cancellable_source_new)               \
  X(g_dbus_connection_call_sync)            \
  X(g_dbus_connection_close_sync)           \
  X(g_dbus_connection_new_for_address_sync) \
  X(g_dbus_connection_signal_subscribe)     \
  X(g_dbus_connection_signal_unsubscribe)   \
  X(g_dbus_error_strip_remote_error)        \
  X(g_dbus_proxy_get_connection)            \
  X(g_dbus_proxy_get_name)                  \
  X(g_dbus_proxy_get_object_path)           \
  X(g_object_unref)

namespace quillora::studio {

struct GioLibrary {
  static constexpr const char* kSoname = "libgio-2.0.so.0";
  QUILLORA_LIBRARY_TABLE(QUILLORA_GIO_FUNCTIONS)
};

// Opened by the first call; every later call has the same answer. GObject's functions are found through
// GIO's own dependency on it.
inline const Result<GioLibrary>& gio_library() { return platform::library<GioLibrary>(); }

// The table, once gio_library() has answered with one.
inline const GioLibrary& gio() { return *gio_library(); }

}  // namespace quillora::studio
