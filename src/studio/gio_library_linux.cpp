#include "studio/gio_library_linux.hpp"

namespace quillora::studio {

Result<GioLibrary> open_gio_library(const char* soname) {
  // GObject's functions are found through GIO's own dependency on it.
  return platform::open_library<GioLibrary>(
      soname, [](GioLibrary& table, auto find) { QUILLORA_GIO_FUNCTIONS(QUILLORA_LIBRARY_FIND) });
}

const Result<GioLibrary>& gio_library() {
  static const Result<GioLibrary> loaded = open_gio_library(kGioLibrary);
  return loaded;
}

}  // namespace quillora::studio
