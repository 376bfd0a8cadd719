#include "lib/deep_link.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "lib/env_rule.hpp"

namespace quillora::lib {

namespace {

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// An IPv6 address as it stands between the brackets of a URL host.
bool valid_ipv6(std::string_view text) {
  int pieces = 0;
  bool compressed = false;
  size_t i = 0;
  if (text.starts_with("::")) {
    compressed = true;
    i = 2;
    if (text.size() == 2) return true;
  } else if (text.starts_with(":")) {
    return false;
  }
  while (i < text.size()) {
    if (pieces == 8) return false;
    if (text[i] == ':') {
      if (compressed) return false;
      compressed = true;
      ++i;
      if (i == text.size()) break;
      continue;
    }
    size_t len = 0;
    while (i + len < text.size() && len < 4 && is_hex(text[i + len])) ++len;
    if (i + len < text.size() && text[i + len] == '.') {
      // A trailing IPv4 address: four decimal numbers, each 0..255 without leading zeros, as two pieces.
      if (pieces > 6) return false;
      const std::string_view v4 = text.substr(i);
      int numbers = 0;
      size_t k = 0;
      while (k <= v4.size()) {
        size_t end = v4.find('.', k);
        if (end == std::string_view::npos) end = v4.size();
        const std::string_view n = v4.substr(k, end - k);
        if (n.empty() || n.size() > 3 || (n.size() > 1 && n[0] == '0')) return false;
        int value = 0;
        for (char c : n) {
          if (!std::isdigit(static_cast<unsigned char>(c))) return false;
          value = value * 10 + (c - '0');
        }
        if (value > 255 || ++numbers > 4) return false;
        k = end + 1;
      }
      if (numbers != 4) return false;
      pieces += 2;
      i = text.size();
      break;
    }
    if (len == 0) return false;
    ++pieces;
    i += len;
    if (i < text.size()) {
      if (text[i] != ':') return false;
      ++i;
      if (i == text.size()) return false;  // a single trailing colon
      if (text[i] == ':') continue;        // "::" handled at the top of the loop
    }
  }
  return compressed ? pieces < 8 : pieces == 8;
}

// The failures the URL parser reports for a URL of a non-special scheme once its scheme is read:
// an authority with a missing host, a forbidden host code point, an unclosed or invalid IPv6
// address, or a port that is not a number up to 65535. Paths, queries and fragments never fail.
bool valid_after_scheme(std::string_view rest) {
  if (!rest.starts_with("//")) return true;
  rest.remove_prefix(2);
  const size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
    if (authority.empty()) return false;
  }
  std::string_view host = authority;
  std::string_view port;
  bool has_port = false;
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos || !valid_ipv6(authority.substr(1, close - 1))) return false;
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return false;
      has_port = true;
      port = after.substr(1);
    }
  } else {
    if (const size_t colon = authority.find(':'); colon != std::string_view::npos) {
      has_port = true;
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
    }
    if (has_port && host.empty()) return false;
    for (char c : host)
      if (c == '\0' || c == ' ' || c == '#' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' || c == '@' ||
          c == '[' || c == '\\' || c == ']' || c == '^' || c == '|')
        return false;
  }
  if (has_port) {
    long value = 0;
    for (char c : port) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
      value = value * 10 + (c - '0');
      if (value > 65535) return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> deep_link_from_args(const std::vector<std::string>& args,
                                               const std::vector<std::string>& schemes) {
  if (args.size() != 2 || !is_valid_utf8(args[1])) return std::nullopt;
  std::string url = args[1];
  // As the URL parser does: strip leading and trailing C0 controls and spaces, drop tabs and newlines.
  auto is_c0_or_space = [](unsigned char c) { return c <= 0x20; };
  while (!url.empty() && is_c0_or_space(static_cast<unsigned char>(url.front()))) url.erase(url.begin());
  while (!url.empty() && is_c0_or_space(static_cast<unsigned char>(url.back()))) url.pop_back();
  std::erase_if(url, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
  const auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  if (!std::isalpha(static_cast<unsigned char>(url[0]))) return std::nullopt;
  for (size_t i = 0; i < colon; ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    url[i] = static_cast<char>(std::tolower(c));
  }
  const std::string scheme = url.substr(0, colon);
  if (!valid_after_scheme(std::string_view(url).substr(colon + 1))) return std::nullopt;
  if (std::find(schemes.begin(), schemes.end(), scheme) == schemes.end()) return std::nullopt;
  return url;
}

}  // namespace quillora::lib
