#pragma once
// The colour-profile rule for the web view's extra browser arguments.
#include <optional>
#include <string>
#include <string_view>

namespace quillora::lib {

inline constexpr const char* kBrowserArgsVariable = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";

// The new value of the variable given its old value (nullopt when absent). Invalid UTF-8 counts as
// empty.
std::string color_profile_arguments(const std::optional<std::string>& current);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

}  // namespace quillora::lib
