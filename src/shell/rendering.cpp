#include "shell/rendering.hpp"

#include <cstdlib>
#include <filesystem>

namespace quillora::shell {

RenderingEnvironment rendering_environment(bool has_gpu, RenderingEnvironment current) {
  if (has_gpu) return current;
  // Flags that already name the GPU are the user's choice.
  const bool engine_chosen = current.chromium_flags.find("gpu") == std::string::npos;
  if (engine_chosen) current.chromium_flags += current.chromium_flags.empty() ? "--disable-gpu" : " --disable-gpu";
  if (current.quick_backend.empty()) current.quick_backend = "software";
  if (engine_chosen && current.quick_backend == "software" && current.gl_integration.empty())
    current.gl_integration = "none";
  return current;
}

bool has_gpu_render_node() {
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().starts_with("renderD")) return true;
  return false;
}

void choose_rendering() {
  const auto get = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  const auto chosen = rendering_environment(
      has_gpu_render_node(),
      {get("QTWEBENGINE_CHROMIUM_FLAGS"), get("QT_QUICK_BACKEND"), get("QT_XCB_GL_INTEGRATION")});
  if (!chosen.chromium_flags.empty()) ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", chosen.chromium_flags.c_str(), 1);
  if (!chosen.quick_backend.empty()) ::setenv("QT_QUICK_BACKEND", chosen.quick_backend.c_str(), 1);
  if (!chosen.gl_integration.empty()) ::setenv("QT_XCB_GL_INTEGRATION", chosen.gl_integration.c_str(), 1);
}

}  // namespace quillora::shell
