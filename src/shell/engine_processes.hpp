#pragma once
// The engine's helper processes. Renderers are forked from the engine's sandboxed zygote; its second,
// unsandboxed zygote only serves helpers that this program runs inside the host process, so it would
// sit idle holding memory of its own (and pages the renderer could otherwise give up when hidden).
// Without it, a helper that does need it is started directly.
#include <string>

namespace quillora::shell {

inline constexpr const char* kNoIdleZygoteFlag = "--no-unsandboxed-zygote";

// The engine's flags (QTWEBENGINE_CHROMIUM_FLAGS) with the flag added once.
std::string engine_flags_without_idle_zygote(const std::string& flags);

// Sets the variable for this process; before the application object exists.
void choose_engine_processes();

}  // namespace quillora::shell
