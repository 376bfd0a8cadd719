#pragma once
// How the web view draws. Without a GPU, OpenGL is a software rasteriser: the engine's own software
// compositing and Qt Quick's software renderer then cost far less, idle and in memory, so both are
// chosen, unless the environment already says otherwise. Neither then needs OpenGL, so the X11 backend is
// told to load none: the engine still asks for a shared OpenGL context at start, and loading the software
// rasteriser for it alone held the window up by 150-250 ms.
#include <string>

namespace quillora::shell {

struct RenderingEnvironment {
  std::string chromium_flags;      // QTWEBENGINE_CHROMIUM_FLAGS
  std::string quick_backend;       // QT_QUICK_BACKEND
  std::string xcb_gl_integration;  // QT_XCB_GL_INTEGRATION
};

RenderingEnvironment rendering_environment(bool has_gpu, RenderingEnvironment current);

// Whether the engine and Qt Quick draw with OpenGL in this environment, and so need the shared context.
bool uses_opengl(const RenderingEnvironment& chosen);

// Whether the machine has a GPU render node (/dev/dri/renderD*).
bool has_gpu_render_node();

// Sets the variables for this process; before the application object exists. Answers `uses_opengl`.
bool choose_rendering();

}  // namespace quillora::shell
