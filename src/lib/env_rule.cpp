/*
 * Adds an sRGB colour profile argument to an existing argument string, unless a token there
 * already sets a profile, and offers a strict UTF-8 check. Both rest on `decode`, whose code
 * points carry byte offsets: white space is judged by code point, while the string is cut by byte.
 */
#include "lib/env_rule.hpp"

#include <string_view>
#include <vector>

namespace quillora::lib {

namespace {

constexpr std::string_view kPrefix = "--force-color-profile=";
constexpr std::string_view kArgument = "--force-color-profile=srgb";

// The Unicode White_Space set, wider than `isspace` in the C locale.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

struct CodePoint {
  char32_t value;
  size_t begin, end;  // byte offsets
};

// Strict UTF-8 decoding (no overlongs, no surrogates, at most U+10FFFF).
std::optional<std::vector<CodePoint>> decode(std::string_view s) {
  std::vector<CodePoint> out;
  size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t len;
    char32_t cp;
    if (b0 < 0x80) {
      len = 1, cp = b0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      // Leads C0 and C1 could only spell values below 0x80, so starting at C2 excludes two-byte
      // overlongs.
      len = 2, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3, cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4, cp = b0 & 0x07;
    } else {
      return std::nullopt;
    }
    if (i + len > s.size()) return std::nullopt;
    for (size_t k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return std::nullopt;
      // E2 82 AC goes 0x2, 0x82, 0x20AC.
      cp = (cp << 6) | (b & 0x3F);
    }
    // Needs the finished value: E0 80 80 gives 0 and ED A0 80 gives the surrogate D800, both
    // refused.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return std::nullopt;
    out.push_back({cp, i, i + len});
    i += len;
  }
  return out;
}

}  // namespace

bool is_valid_utf8(std::string_view text) { return decode(text).has_value(); }

std::string color_profile_arguments(const std::optional<std::string>& current) {
  std::string value = current.value_or("");
  auto points = decode(value);
  if (!points) {
    // Text that is not UTF-8 is dropped and treated like an unset value.
    value.clear();
    points.emplace();
  }
  // Tokens split at runs of white space; a token starting with the prefix leaves the value as it is.
  size_t token_start = std::string::npos;
  // Runs one step past the end, which counts as white space and closes the last token.
  for (size_t k = 0; k <= points->size(); ++k) {
    const bool space = k == points->size() || is_white_space((*points)[k].value);
    if (!space && token_start == std::string::npos) token_start = (*points)[k].begin;
    if (space && token_start != std::string::npos) {
      // Any profile counts, and the value returns untouched, outer spaces included.
      if (std::string_view(value).substr(token_start).starts_with(kPrefix)) return value;
      token_start = std::string::npos;
    }
  }
  size_t first = 0, last = points->size();
  while (first < last && is_white_space((*points)[first].value)) ++first;
  while (last > first && is_white_space((*points)[last - 1].value)) --last;
  if (first == last) return std::string(kArgument);
  // Only the ends are trimmed: " --a  --b " keeps its inner double space.
  const std::string trimmed = value.substr((*points)[first].begin, (*points)[last - 1].end - (*points)[first].begin);
  return trimmed + " " + std::string(kArgument);
}

}  // namespace quillora::lib
