#include "lib/deep_link.hpp"

#include <algorithm>
#include <cctype>

namespace quillora::lib {

std::optional<std::string> deep_link_from_args(const std::vector<std::string>& args,
                                               const std::vector<std::string>& schemes) {
  if (args.size() != 2) return std::nullopt;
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
  if (std::find(schemes.begin(), schemes.end(), scheme) == schemes.end()) return std::nullopt;
  return url;
}

}  // namespace quillora::lib
