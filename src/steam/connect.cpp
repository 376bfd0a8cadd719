/*
 * Turns the JSON argument of a connect request into a launch plan with one canonical "host:port"
 * text. It works in two steps: the reader checks JSON types, number ranges and the strategy name,
 * and validation then checks what the values mean. Validation tries the host as IPv4, then as
 * IPv6, then as a DNS name, and rebuilds the address from the parsed bytes, so different spellings
 * of one IP address give the same text. Nothing here touches the network, and the functions share
 * no state.
 */
#include "steam/connect.hpp"

#include <arpa/inet.h>

#include "platform/json_number.hpp"
#include "steam/text.hpp"

namespace quillora::steam {

const char* strategy_name(SteamLaunchStrategy strategy) {
  switch (strategy) {
    case SteamLaunchStrategy::Launch:
      return "launch";
    case SteamLaunchStrategy::SteamConnect:
      return "steam_connect";
    case SteamLaunchStrategy::Source:
      return "source";
    case SteamLaunchStrategy::SevenDaysInvite:
      return "seven_days_invite";
  }
  return "launch";
}

// ---- Reading the `request` argument ----
namespace {

constexpr const char* kExpectStruct = "struct SteamConnectRequest";

std::string invalid_type(const nlohmann::json& v, const std::string& expected) {
  return "invalid type: " + platform::describe_json(v) + ", expected " + expected;
}

// A null pointer means a missing field. The fields are checked one after the other and the first
// problem is returned, so the order of the checks decides which error a request with several
// faults gets.
Result<SteamConnectRequest> read_fields(const nlohmann::json* app_id, const nlohmann::json* host,
                                        const nlohmann::json* port, const nlohmann::json* strategy) {
  SteamConnectRequest request;
  if (!app_id) return fail("missing field `appId`");
  // The range is checked before the cast below, which would otherwise cut a larger number down to
  // 32 bits.
  auto id = platform::read_unsigned(*app_id, UINT32_MAX, "u32");
  if (!id) return fail(id.error());
  request.app_id = static_cast<uint32_t>(*id);
  if (!host) return fail("missing field `host`");
  if (!host->is_string()) return fail(invalid_type(*host, "a string"));
  request.host = host->get<std::string>();
  if (!port) return fail("missing field `port`");
  auto p = platform::read_unsigned(*port, UINT16_MAX, "u16");
  if (!p) return fail(p.error());
  request.port = static_cast<uint16_t>(*p);
  if (!strategy) return fail("missing field `strategy`");
  if (!strategy->is_string()) return fail(invalid_type(*strategy, "variant identifier"));
  const auto name = strategy->get<std::string>();
  // "launch" is refused here although strategy_name knows it: a connect request cannot ask for a
  // plain launch.
  if (name != "steam_connect" && name != "source" && name != "seven_days_invite")
    return fail("unknown variant `" + name + "`, expected one of `steam_connect`, `source`, `seven_days_invite`");
  request.strategy = name;
  return request;
}

}  // namespace

Result<SteamConnectRequest> read_connect_request(const nlohmann::json& value) {
  if (value.is_object()) {
    auto field = [&](const char* key) -> const nlohmann::json* {
      auto it = value.find(key);
      return it == value.end() ? nullptr : &*it;
    };
    return read_fields(field("appId"), field("host"), field("port"), field("strategy"));
  }
  // The fields may also come by position, as in [10, "example.org", 27015, "source"]. The length
  // must be exactly 4, which also keeps the indexing below in range.
  if (value.is_array()) {
    if (value.size() != 4)
      return fail("invalid length " + std::to_string(value.size()) + ", expected " + kExpectStruct +
                  " with 4 elements");
    return read_fields(&value[0], &value[1], &value[2], &value[3]);
  }
  return fail(invalid_type(value, kExpectStruct));
}

// ---- Addresses ----
std::optional<std::array<uint8_t, 4>> parse_ipv4(std::string_view text) {
  std::array<uint8_t, 4> out{};
  size_t part = 0;
  size_t i = 0;
  while (true) {
    size_t digits = 0;
    unsigned value = 0;
    const size_t start = i;
    // Up to four digits are read so that a fourth one is seen and refused below; value then stays
    // at 9999 or less and cannot overflow.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      ++digits;
      ++i;
    }
    if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
    // "0" is a valid part, "01" is not.
    if (digits > 1 && text[start] == '0') return std::nullopt;
    out[part++] = static_cast<uint8_t>(value);
    // Leaves before a dot is looked for, so whatever follows the fourth part, as in "1.2.3.4." or
    // "1.2.3.4.5", is caught by the end check after the loop.
    if (part == 4) break;
    if (i >= text.size() || text[i] != '.') return std::nullopt;
    ++i;
  }
  if (i != text.size()) return std::nullopt;
  return out;
}

std::optional<std::array<uint8_t, 16>> parse_ipv6(std::string_view text) {
  // inet_pton follows the RFC 4291 text forms strictly (no brackets, zones or surrounding text).
  const std::string s(text);
  // inet_pton reads a C string and would stop at an inner NUL, accepting the text before it and
  // ignoring the rest.
  if (s.find('\0') != std::string::npos) return std::nullopt;
  std::array<uint8_t, 16> out{};
  if (inet_pton(AF_INET6, s.c_str(), out.data()) != 1) return std::nullopt;
  // glibc takes leading zeros in an IPv4 tail; the standard form does not.
  const size_t colon = s.rfind(':');
  const std::string_view tail = std::string_view(s).substr(colon + 1);
  if (tail.find('.') != std::string_view::npos && !parse_ipv4(tail)) return std::nullopt;
  return out;
}

std::string format_ipv6(const std::array<uint8_t, 16>& a) {
  uint16_t groups[8];
  // The bytes are in network order, high byte first: 0x20 and 0x01 give the group 0x2001.
  for (int g = 0; g < 8; ++g) groups[g] = static_cast<uint16_t>((a[2 * g] << 8) | a[2 * g + 1]);
  const bool mapped =
      groups[0] == 0 && groups[1] == 0 && groups[2] == 0 && groups[3] == 0 && groups[4] == 0 && groups[5] == 0xFFFF;
  if (mapped) {
    return "::ffff:" + std::to_string(a[12]) + "." + std::to_string(a[13]) + "." + std::to_string(a[14]) + "." +
           std::to_string(a[15]);
  }
  int best_start = -1, best_len = 0;
  for (int g = 0; g < 8;) {
    if (groups[g] != 0) {
      ++g;
      continue;
    }
    int end = g;
    while (end < 8 && groups[end] == 0) ++end;
    // The strict comparison keeps the first of equally long runs: 2001:db8:0:0:1:0:0:1 has runs of
    // two at groups 2 and 5, and becomes "2001:db8::1:0:0:1".
    if (end - g > best_len) best_start = g, best_len = end - g;
    g = end;
  }
  // A lone zero group is written as "0"; with a start of -1 the output loop never writes "::".
  if (best_len < 2) best_start = -1;
  static const char* hex = "0123456789abcdef";
  auto group_text = [&](uint16_t v) {
    std::string t;
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const int d = (v >> shift) & 0xF;
      // Skips leading zeros but always writes the last digit, so 0x0db8 gives "db8" and 0 gives
      // "0".
      if (d != 0 || started || shift == 0) {
        t.push_back(hex[d]);
        started = true;
      }
    }
    return t;
  };
  std::string out;
  for (int g = 0; g < 8; ++g) {
    if (g == best_start) {
      out += "::";
      // The loop's own ++g steps over the last group of the run: a start of 2 and a length of 2
      // set g to 3, and writing goes on at group 4.
      g += best_len - 1;
      continue;
    }
    // After "::" no further colon is added.
    if (!out.empty() && out.back() != ':') out.push_back(':');
    out += group_text(groups[g]);
  }
  return out;
}

namespace {

bool is_dns_name(std::string_view host) {
  size_t start = 0;
  while (true) {
    const size_t dot = host.find('.', start);
    const std::string_view label =
        host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // The check for an empty label also refuses an empty host, "a..b" and a name with a trailing
    // dot.
    if (label.empty() || label.size() > 63) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
      if (!ok) return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

Result<SteamLaunchPlan> validate_connect_request(const SteamConnectRequest& request) {
  if (request.app_id == 0) return fail("Steam AppID must be a positive 32-bit number");
  // The field has 16 bits, so zero is the one value left to refuse.
  if (request.port == 0) return fail("Server port must be between 1 and 65535");
  // The trimmed copy is used from here on, so white space around the host neither counts towards
  // the length nor reaches the address.
  const std::string host = trim_unicode_white_space(request.host);
  if (host.empty() || host.size() > 253) return fail("Server host is invalid");
  for (char c : host)
    if (static_cast<unsigned char>(c) >= 0x80) return fail("Server host is invalid");
  const std::string port = std::to_string(request.port);
  std::string address;
  if (auto v4 = parse_ipv4(host)) {
    address = std::to_string((*v4)[0]) + "." + std::to_string((*v4)[1]) + "." + std::to_string((*v4)[2]) + "." +
              std::to_string((*v4)[3]) + ":" + port;
  } else if (auto v6 = parse_ipv6(host)) {
    // The brackets keep the colons of the address apart from the one before the port.
    address = "[" + format_ipv6(*v6) + "]:" + port;
  } else {
    bool digits_and_dots = true;
    for (char c : host)
      if (!((c >= '0' && c <= '9') || c == '.')) digits_and_dots = false;
    if (digits_and_dots) return fail("Server host is not a valid IPv4 address");
    if (!is_dns_name(host)) return fail("Server host must be an IP address or DNS hostname");
    // Lower-casing gives "Example.org" and "example.org" the same address text.
    address = ascii_lower(host) + ":" + port;
  }
  SteamLaunchPlan plan;
  plan.app_id = request.app_id;
  plan.address = std::move(address);
  if (request.strategy == "steam_connect") {
    plan.strategy = SteamLaunchStrategy::SteamConnect;
  } else if (request.strategy == "source") {
    plan.strategy = SteamLaunchStrategy::Source;
  } else if (request.strategy == "seven_days_invite") {
    if (request.app_id != kSevenDaysToDieAppId) return fail("The 7DTD invite adapter is restricted to AppID 251570");
    // The bracket marks an address from the IPv6 branch; the other two branches start with a digit
    // or a letter.
    if (plan.address.front() == '[') return fail("The 7DTD invite adapter requires an IPv4 address or DNS hostname");
    plan.strategy = SteamLaunchStrategy::SevenDaysInvite;
  } else {
    // Only the reader builds requests, and it refuses other names; a hand-made record is refused too.
    return fail("unknown variant `" + request.strategy +
                "`, expected one of `steam_connect`, `source`, `seven_days_invite`");
  }
  return plan;
}

}  // namespace quillora::steam
