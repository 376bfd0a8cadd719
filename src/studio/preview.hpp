#pragma once
// The preview surface: a native child window over the page that the engine draws its preview into.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/result.hpp"
#include "studio/state.hpp"

namespace quillora::studio {

struct PreviewPlacement {
  int left = 0, top = 0, width = 1, height = 1;
  bool shown = false;
};

// The six members of an object, or the six values of an array (already checked for their types).
StudioPreviewRect preview_rect_from_json(const nlohmann::json& value);
bool valid_preview_rect(const StudioPreviewRect& rect);
PreviewPlacement preview_placement(const StudioPreviewRect& rect, bool session_running);
// The "previewRect" request: the rectangle's members at the top level, numbers as received.
nlohmann::json preview_rect_request(const StudioPreviewRect& rect);

Result<int64_t> ensure_preview_surface(Studio& studio, const std::string& window);
Result<void> position_preview_surface(Studio& studio, int64_t surface, const StudioPreviewRect& rect,
                                      bool session_running);

Result<void> studio_preview_rect(Studio& studio, const std::string& window, const StudioPreviewRect& rect);

}  // namespace quillora::studio
