/*
 * Turns a rectangle reported for the preview into a native child surface and a request to the
 * engine. studio_preview_rect drives the path: it checks the rectangle, gets or creates the
 * surface, stores the rectangle in the shared preview state, places the surface, then tells a
 * running engine. Window calls that create, show or hide the surface go through on_ui_thread with
 * a bounded wait. The preview lock is released before each such wait, while the engine lock is
 * held across placement and request.
 */
#include "studio/preview.hpp"

#include <cmath>
#include <limits>
#include <memory>

#include "studio/frames.hpp"
#include "studio/session.hpp"
#include "studio/ui_dispatch.hpp"

namespace quillora::studio {

namespace {

using nlohmann::json;

// Tests the limits before the cast, because converting an out-of-range double to int is undefined.
// NaN passes both tests, so finiteness must be checked beforehand.
int saturate(double v) {
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int>(v);
}

}  // namespace

StudioPreviewRect preview_rect_from_json(const json& v) {
  StudioPreviewRect r;
  // Both forms use at(), so a missing key or a short array throws instead of yielding a default.
  const auto get = [&](const char* key, size_t index) -> const json& { return v.is_array() ? v.at(index) : v.at(key); };
  r.x = get("x", 0).get<double>();
  r.y = get("y", 1).get<double>();
  r.width = get("width", 2).get<double>();
  r.height = get("height", 3).get<double>();
  r.dpi_scale = get("dpiScale", 4).get<double>();
  r.visible = get("visible", 5).get<bool>();
  return r;
}

bool valid_preview_rect(const StudioPreviewRect& r) {
  for (double v : {r.x, r.y, r.width, r.height, r.dpi_scale})
    if (!std::isfinite(v)) return false;
  // The bounds are inclusive, and a width or height of 0 is valid: it leads to a hidden surface,
  // not an error.
  return r.x >= -65536 && r.x <= 65536 && r.y >= -65536 && r.y <= 65536 && r.width >= 0 && r.width <= 16384 &&
         r.height >= 0 && r.height <= 16384 && r.dpi_scale > 0;
}

PreviewPlacement preview_placement(const StudioPreviewRect& r, bool session_running) {
  // std::round takes halves away from zero.
  PreviewPlacement p;
  p.left = saturate(std::round(r.x));
  p.top = saturate(std::round(r.y));
  p.width = saturate(std::clamp(std::round(r.width), 1.0, 16384.0));
  p.height = saturate(std::clamp(std::round(r.height), 1.0, 16384.0));
  // Tests the unrounded size: a width of 0.6 is placed as 1 but stays hidden, because 0.6 is below
  // 1.
  p.shown = session_running && r.visible && r.width >= 1 && r.height >= 1;
  return p;
}

json preview_rect_request(const StudioPreviewRect& r) {
  return {{"height", r.height},
          {"protocolVersion", 1},
          {"scaleFactor", r.dpi_scale},
          {"type", "previewRect"},
          {"visible", r.visible},
          {"width", r.width},
          {"x", r.x},
          {"y", r.y}};
}

Result<int64_t> ensure_preview_surface(Studio& studio, const std::string& window) {
  auto* windows = studio.services.windows;
  if (!windows) return fail("Quillora could not locate its native window.");
  auto parent = windows->native_handle(window);
  if (!parent) return fail("Quillora could not locate its native window.");
  {
    auto preview = studio.state.preview.lock();
    if (!preview) return fail(kPreviewStateUnavailable);
    // A surface is reused only under the same parent handle; 0 means none has been made yet.
    if ((*preview)->surface != 0 && (*preview)->parent == *parent) return (*preview)->surface;
  }
  const int64_t parent_handle = *parent;
  auto made = on_ui_thread<int64_t>(
      *windows, studio.services.limits.ui_wait,
      [windows, parent_handle] { return windows->create_child_surface(parent_handle); },
      "Quillora could not schedule its Studio preview surface.",
      "Quillora timed out creating its Studio preview surface.");
  if (!made) return made;
  auto preview = studio.state.preview.lock();
  if (!preview) return fail(kPreviewStateUnavailable);
  // A surface under an earlier parent is forgotten (it ends with its window).
  (*preview)->surface = *made;
  (*preview)->parent = parent_handle;
  return *made;
}

Result<void> position_preview_surface(Studio& studio, int64_t surface, const StudioPreviewRect& rect,
                                      bool session_running) {
  auto* windows = studio.services.windows;
  if (!windows) return fail("Quillora could not position its Studio preview surface.");
  const PreviewPlacement p = preview_placement(rect, session_running);
  auto placed = on_ui_thread<bool>(
      *windows, studio.services.limits.ui_wait,
      [windows, surface, p]() -> Result<bool> {
        if (!p.shown) {
          windows->hide_surface(surface);
          return true;
        }
        if (!windows->show_surface(surface, p.left, p.top, p.width, p.height))
          return fail("Quillora could not position its Studio preview surface.");
        return true;
      },
      "Quillora could not schedule its Studio preview position.",
      "Quillora timed out positioning its Studio preview surface.");
  if (!placed) return fail(placed.error());
  return {};
}

Result<void> studio_preview_rect(Studio& studio, const std::string& window, const StudioPreviewRect& rect) {
  if (!valid_preview_rect(rect)) return fail("Studio preview rectangle is invalid.");
  auto surface = ensure_preview_surface(studio, window);
  if (!surface) return fail(surface.error());
  {
    // The rectangle is kept even when no engine is running or the placement below fails.
    auto preview = studio.state.preview.lock();
    if (!preview) return fail(kPreviewStateUnavailable);
    (*preview)->last_rect = rect;
  }
  // Held until return, so the session found running here is the one that gets the request.
  auto engine = studio.state.engine.lock();
  if (!engine) return fail(kEngineStateUnavailable);
  const bool running = (*engine)->has_value();
  if (auto r = position_preview_surface(studio, *surface, rect, running); !r) return r;
  // Without a session the surface has just been hidden, and that counts as success.
  if (!running) return {};
  return request_engine(studio, **engine, preview_rect_request(rect), deadline_in(studio.services.limits.reply));
}

}  // namespace quillora::studio
