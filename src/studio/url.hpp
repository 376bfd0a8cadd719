#pragma once
// The parts of the WHATWG URL parser the Studio host needs: absolute URLs of special schemes other
// than "file" (domains through UTS #46, IPv4 and IPv6 hosts) and of non-special schemes (opaque hosts),
// with their serialisation. Text trimming by the Unicode White_Space property.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::studio {

struct ParsedUrl {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  std::optional<std::string> host;  // serialised; none for a URL without authority
  std::optional<uint16_t> port;     // none when absent or the scheme's default
  bool opaque_path = false;
  std::string opaque;                // the opaque path
  std::vector<std::string> path;     // the segments otherwise
  std::optional<std::string> query;  // present even when empty ("?")
  std::optional<std::string> fragment;

  std::string serialise_path() const;
  std::string href() const;
};

// None when the text is not an absolute URL (or is a "file" URL).
std::optional<ParsedUrl> parse_url(std::string_view input);

// 80, 443, 21 for the special schemes; none otherwise.
std::optional<uint16_t> default_port(std::string_view scheme);

bool is_valid_utf8(std::string_view text);

// Removes characters with the Unicode White_Space property from both ends.
std::string trim_white_space(std::string_view text);

}  // namespace quillora::studio
