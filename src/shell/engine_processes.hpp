#pragma once
// The engine's helper processes. Renderers are forked from the engine's sandboxed zygote; its second,
// unsandboxed zygote only serves helpers that this program runs inside the host process, so it would
// sit idle holding memory of its own (and pages the renderer could otherwise give up when hidden).
// Without it, a helper that does need it is started directly.
//
// The renderer's memory: script's young generation stays small (it otherwise grows to tens of MB during
// a busy moment and is kept afterwards), and the zygote, so every renderer, runs with a C allocator of
// two arenas (the default keeps one per busy thread, each holding what its thread once freed). Only the
// engine's processes get these; programs this one starts keep the allocator's defaults.
#include <string>

namespace quillora::shell {

inline constexpr const char* kNoIdleZygoteFlag = "--no-unsandboxed-zygote";
inline constexpr const char* kScriptFlags = "--js-flags=--max-semi-space-size=2";
// Set by the engine itself, always to "true", when it starts.
inline constexpr const char* kEngineSetsVariable = "force_s3tc_enable";
inline constexpr const char* kZygoteAllocatorFlag = "--zygote-cmd-prefix=\"/usr/bin/env MALLOC_ARENA_MAX=2\"";

// The engine's flags (QTWEBENGINE_CHROMIUM_FLAGS) with the flag added once.
std::string engine_flags_without_idle_zygote(const std::string& flags);

// The engine's flags with all of ours added; a flag the user already gives (script flags, a zygote
// prefix) stands. The allocator prefix needs /usr/bin/env (`has_env`).
std::string engine_flags(const std::string& flags, bool has_env);

// Sets the engine's variables for this process; before any thread starts.
void choose_engine_processes();

}  // namespace quillora::shell
