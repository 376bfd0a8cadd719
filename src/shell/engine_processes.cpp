#include "shell/engine_processes.hpp"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string_view>

namespace quillora::shell {

namespace {

// Whether a word of `flags` is `flag` itself or, for a flag ending in "=", begins with it.
bool has_flag(const std::string& flags, std::string_view flag) {
  std::istringstream words(flags);
  for (std::string word; words >> word;)
    if (flag.ends_with('=') ? word.starts_with(flag) : word == flag) return true;
  return false;
}

std::string with(const std::string& flags, std::string_view flag) {
  return flags.empty() ? std::string(flag) : flags + " " + std::string(flag);
}

}  // namespace

std::string engine_flags_without_idle_zygote(const std::string& flags) {
  return has_flag(flags, kNoIdleZygoteFlag) ? flags : with(flags, kNoIdleZygoteFlag);
}

std::string engine_flags(const std::string& flags, bool has_env) {
  std::string out = engine_flags_without_idle_zygote(flags);
  if (!has_flag(flags, "--js-flags=")) out = with(out, kScriptFlags);
  if (has_env && !has_flag(flags, "--zygote-cmd-prefix=")) out = with(out, kZygoteAllocatorFlag);
  return out;
}

void choose_engine_processes() {
  const char* current = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
  const bool has_env = ::access("/usr/bin/env", X_OK) == 0;
  ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", engine_flags(current ? current : "", has_env).c_str(), 1);
  // The engine sets this one itself as it starts, on the UI thread, while other threads (D-Bus, workers)
  // may read the environment. Added then, the variable would make the C library move the environment's
  // array under their feet; present already, it is replaced in place.
  ::setenv(kEngineSetsVariable, "true", 0);
}

}  // namespace quillora::shell
