#pragma once
// The colour-profile rule for the web view's extra browser arguments.
#include <optional>
#include <string>

namespace quillora::lib {

inline constexpr const char* kBrowserArgsVariable = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";

// The new value of the variable given its old value (nullopt when absent). Invalid UTF-8 counts as
// empty.
std::string color_profile_arguments(const std::optional<std::string>& current);

}  // namespace quillora::lib
