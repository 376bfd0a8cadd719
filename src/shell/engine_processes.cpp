#include "shell/engine_processes.hpp"

#include <cstdlib>
#include <sstream>

namespace quillora::shell {

std::string engine_flags_without_idle_zygote(const std::string& flags) {
  std::istringstream words(flags);
  for (std::string word; words >> word;)
    if (word == kNoIdleZygoteFlag) return flags;
  return flags.empty() ? kNoIdleZygoteFlag : flags + " " + kNoIdleZygoteFlag;
}

void choose_engine_processes() {
  const char* current = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
  ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", engine_flags_without_idle_zygote(current ? current : "").c_str(), 1);
}

}  // namespace quillora::shell
