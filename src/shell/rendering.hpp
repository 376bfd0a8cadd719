#pragma once
// How the web view draws. Without a GPU, OpenGL is a software rasteriser: the engine's own software
// compositing and Qt Quick's software renderer then cost far less, idle and in memory, so both are
// chosen, unless the environment already says otherwise. Nothing draws with OpenGL then, so the window
// system's OpenGL integration is left out too: it would only load the rasteriser (tens of MB of code).
#include <string>

namespace quillora::shell {

struct RenderingEnvironment {
  std::string chromium_flags;  // QTWEBENGINE_CHROMIUM_FLAGS
  std::string quick_backend;   // QT_QUICK_BACKEND
  std::string gl_integration;  // QT_XCB_GL_INTEGRATION
};

RenderingEnvironment rendering_environment(bool has_gpu, RenderingEnvironment current);

// Whether the machine has a GPU render node (/dev/dri/renderD*).
bool has_gpu_render_node();

// Sets the variables for this process; before the application object exists.
void choose_rendering();

}  // namespace quillora::shell
