/*
 * Decides before start-up whether the web view draws in software. choose_rendering reads three
 * environment variables, rendering_environment fills in those left unset when there is no GPU, and
 * the result is written back for Qt and the engine to read. uses_opengl judges the final values,
 * so the user's own settings count too.
 */
#include "shell/rendering.hpp"

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace quillora::shell {

bool uses_opengl(const RenderingEnvironment& chosen) {
  if (chosen.quick_backend != "software") return true;
  // The flags are compared as whole words: "--disable-gpu-compositing" alone is no match, so the
  // answer stays true.
  std::istringstream flags(chosen.chromium_flags);
  for (std::string flag; flags >> flag;)
    if (flag == "--disable-gpu") return false;
  return true;
}

RenderingEnvironment rendering_environment(bool has_gpu, RenderingEnvironment current) {
  if (has_gpu) return current;
  // Flags that already name the GPU are the user's choice.
  if (current.chromium_flags.find("gpu") == std::string::npos)
    current.chromium_flags += current.chromium_flags.empty() ? "--disable-gpu" : " --disable-gpu";
  if (current.quick_backend.empty()) current.quick_backend = "software";
  // Comes after the two defaults because uses_opengl reads them: a user's other backend keeps
  // OpenGL in use, and its integration stays untouched.
  if (current.xcb_gl_integration.empty() && !uses_opengl(current)) current.xcb_gl_integration = "none";
  return current;
}

bool has_gpu_render_node() {
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().starts_with("renderD")) return true;
  return false;
}

bool choose_rendering() {
  const auto get = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  const auto chosen =
      rendering_environment(has_gpu_render_node(),
                            {get("QTWEBENGINE_CHROMIUM_FLAGS"), get("QT_QUICK_BACKEND"), get("QT_XCB_GL_INTEGRATION")});
  if (!chosen.chromium_flags.empty()) ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", chosen.chromium_flags.c_str(), 1);
  if (!chosen.quick_backend.empty()) ::setenv("QT_QUICK_BACKEND", chosen.quick_backend.c_str(), 1);
  if (!chosen.xcb_gl_integration.empty()) ::setenv("QT_XCB_GL_INTEGRATION", chosen.xcb_gl_integration.c_str(), 1);
  return uses_opengl(chosen);
}

}  // namespace quillora::shell
