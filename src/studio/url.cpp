/*
 * Parses absolute URLs along the lines of the WHATWG URL standard, with no base URL and with the
 * file scheme refused, and writes them back in normalised form. parse_url decodes the text to code
 * points, then moves forward through scheme, authority, path, query and fragment, percent-encoding
 * each part by its own character set. Hosts go to parse_host, which picks the IPv6 parser, the
 * opaque form, or the IDNA mapping followed by the IPv4 check. href joins the stored parts without
 * encoding them again. A parse failure gives an empty optional, not a partial URL. The only state
 * kept between calls is one IDNA handle.
 */
#include "studio/url.hpp"

#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/utf8.h>

#include <array>
#include <cstring>

namespace quillora::studio {

namespace {

using Points = std::u32string;

// These schemes need a host, take '\' as '/', and get the domain and IPv4 rules. "file" is absent
// because parse_url refuses it before asking.
bool is_special(std::string_view s) { return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp"; }

// The code points of UTF-8 text, each with the offset just after it; an invalid sequence reads as -1.
template <typename Visit>
void each_code_point(std::string_view text, Visit visit) {
  int32_t i = 0;
  const int32_t n = static_cast<int32_t>(text.size());
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  while (i < n) {
    UChar32 c;
    // U8_NEXT moves i past what it read even when the sequence is invalid, so the loop always
    // advances and i is the offset just after the code point.
    U8_NEXT(s, i, n, c);
    if (!visit(c, static_cast<size_t>(i))) return;
  }
}

// Each invalid sequence becomes one U+FFFD, so an index into the result equals the visit count of
// each_code_point. trim_white_space depends on that.
Points decode_utf8(std::string_view text) {
  Points out;
  each_code_point(text, [&](UChar32 c, size_t) {
    out.push_back(c < 0 ? 0xFFFD : static_cast<char32_t>(c));
    return true;
  });
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  char buf[4];
  int32_t len = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(buf), len, 4, static_cast<UChar32>(c), error);
  if (error) {
    // Surrogates and values above U+10FFFF cannot be encoded. The replacement takes three bytes,
    // which fits the buffer once len is back at 0.
    len = 0;
    U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(buf), len, 0xFFFD);
  }
  out.append(buf, static_cast<size_t>(len));
}

enum class EncodeSet { C0, Fragment, Query, SpecialQuery, Path, Userinfo };

// '%' is in none of the sets, so escapes already present in the input pass through and are not
// encoded twice. The range test comes first and also keeps NUL away from strchr, which would match
// it with the string's terminator.
bool in_set(char32_t c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  const auto any = [c](const char* chars) { return std::strchr(chars, static_cast<int>(c)) != nullptr; };
  switch (set) {
    case EncodeSet::C0:
      return false;
    case EncodeSet::Fragment:
      return any(" \"<>`");
    case EncodeSet::Query:
      return any(" \"#<>");
    case EncodeSet::SpecialQuery:
      return any(" \"#<>'");
    case EncodeSet::Path:
      return any(" \"#<>?`{}");
    case EncodeSet::Userinfo:
      return any(" \"#<>?`{}/:;=@[\\]^|");
  }
  return true;
}

void percent_encode(std::string& out, char32_t c, EncodeSet set) {
  if (!in_set(c, set)) {
    out.push_back(static_cast<char>(c));
    return;
  }
  // Each UTF-8 byte gets its own escape: U+00E9 becomes "%C3%A9".
  std::string bytes;
  append_utf8(bytes, c);
  static const char hex[] = "0123456789ABCDEF";
  for (unsigned char b : bytes) {
    out.push_back('%');
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 0xF]);
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A '%' without two hex digits after it stays as it is: "%41" becomes "A", while "%4" and
    // "%zz" are unchanged.
    if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// ---- IPv4 ----
// The value, or none; `overflow` marks numbers too large for any part.
std::optional<uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  // The prefix picks the base: "10" is 10, "010" is 8 and "0x10" is 16. A bare "0x" has no digits
  // left and reads as 0.
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  uint64_t v = 0;
  for (char c : part) {
    const int d = hex_value(c);
    if (d < 0 || d >= radix) return std::nullopt;
    // Growth stops once the value passes 2^40, so a long run of digits cannot wrap around 64 bits.
    // The frozen value is still above every limit in parse_ipv4 and is refused there.
    v = v > (1ull << 40) ? v : v * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
  }
  return v;
}

std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // At least one part comes back, even for empty text, so callers may use back() unchecked. "a."
  // gives "a" and an empty part.
  while (true) {
    const size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

bool ends_in_a_number(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<uint64_t> numbers;
  for (auto p : parts) {
    auto n = ipv4_number(p);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  const uint64_t limit = 1ull << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  uint64_t address = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((address >> (8 * i)) & 0xFF);
    if (i) out += ".";
  }
  return out;
}

// ---- IPv6 ----
std::optional<std::array<uint16_t, 8>> parse_ipv6(const Points& in) {
  std::array<uint16_t, 8> a{};
  int piece = 0;
  int compress = -1;
  size_t p = 0;
  // Reading past the end gives 0, which is not a digit, ':' or '.', so the look-ahead below needs
  // no bounds test of its own.
  auto at = [&](size_t i) -> char32_t { return i < in.size() ? in[i] : 0; };
  auto hexv = [](char32_t c) { return c < 128 ? hex_value(static_cast<char>(c)) : -1; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    // Holds the index of the first piece after "::". The increment makes the gap stand for at
    // least one zero piece.
    compress = ++piece;
  }
  while (p < in.size()) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    uint32_t value = 0;
    int length = 0;
    while (length < 4 && hexv(at(p)) >= 0) {
      value = value * 16 + static_cast<uint32_t>(hexv(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read as hex were really the first decimal number of an IPv4 tail, so go
      // back and read them again. The tail fills two pieces, hence the limit of 6.
      p -= static_cast<size_t>(length);
      if (piece > 6) return std::nullopt;
      int seen = 0;
      while (p < in.size()) {
        int v4 = -1;
        if (seen > 0) {
          if (at(p) == '.' && seen < 4)
            ++p;
          else
            return std::nullopt;
        }
        if (!(at(p) >= '0' && at(p) <= '9')) return std::nullopt;
        while (at(p) >= '0' && at(p) <= '9') {
          const int n = static_cast<int>(at(p) - '0');
          // A zero followed by another digit is refused, so "01" is not a valid number here,
          // unlike in parse_ipv4.
          if (v4 == -1)
            v4 = n;
          else if (v4 == 0)
            return std::nullopt;
          else
            v4 = v4 * 10 + n;
          if (v4 > 255) return std::nullopt;
          ++p;
        }
        // Two decimal numbers share one piece: 192 then 168 gives 192 * 256 + 168, or 0xC0A8.
        a[static_cast<size_t>(piece)] = static_cast<uint16_t>(a[static_cast<size_t>(piece)] * 0x100 + v4);
        ++seen;
        if (seen == 2 || seen == 4) ++piece;
      }
      if (seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A lone colon at the end, as in "1:", is refused. "1::" gets past this test because its
      // second colon is still to be read.
      if (p >= in.size()) return std::nullopt;
    } else if (p < in.size()) {
      return std::nullopt;
    }
    a[static_cast<size_t>(piece)] = static_cast<uint16_t>(value);
    ++piece;
  }
  if (compress != -1) {
    // Moves the pieces after the gap to the end, last one first, leaving zeros between. For "::1",
    // compress is 1 and piece is 2, so one swap takes a[1] to a[7].
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(a[static_cast<size_t>(piece)], a[static_cast<size_t>(compress + swaps - 1)]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return a;
}

std::string serialise_ipv6(const std::array<uint16_t, 8>& a) {
  // Starting at 1 means a lone zero piece is written as "0", not shortened. The strict comparison
  // below keeps the first of two equally long runs.
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && a[static_cast<size_t>(j)] == 0) ++j;
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  std::string out = "[";
  bool ignore0 = false;
  static const char hex[] = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && a[static_cast<size_t>(i)] == 0) continue;
    ignore0 = false;
    if (best == i) {
      // A piece before the gap has already written its own colon, so only a gap at the start needs
      // both.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string piece;
    uint16_t v = a[static_cast<size_t>(i)];
    do {
      piece.insert(piece.begin(), hex[v & 0xF]);
      v = static_cast<uint16_t>(v >> 4);
    } while (v);
    out += piece;
    if (i != 7) out += ":";
  }
  return out + "]";
}

// ---- Hosts ----
bool forbidden_host(char32_t c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == '/' || c == ':' || c == '<' ||
         c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|';
}
bool forbidden_domain(char32_t c) { return forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F; }

std::optional<std::string> domain_to_ascii(const std::string& domain) {
  UErrorCode err = U_ZERO_ERROR;
  // Opened on the first call and kept for the life of the process. If opening fails, the null
  // handle is kept too and every domain is refused.
  static UIDNA* idna = uidna_openUTS46(
      UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
      &err);
  if (!idna) return std::nullopt;
  err = U_ZERO_ERROR;
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  // The buffer is not grown: a longer result makes ICU set a failing error code, and the host is
  // refused below.
  std::string out(domain.size() * 4 + 64, '\0');
  const int32_t len = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                             static_cast<int32_t>(out.size()), &info, &err);
  // Lengths and hyphens are not checked by the URL standard.
  const uint32_t ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
                           UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if (U_FAILURE(err) || (info.errors & ~ignored) != 0 || len <= 0) return std::nullopt;
  out.resize(static_cast<size_t>(len));
  return out;
}

std::optional<std::string> parse_host(const Points& in, bool opaque) {
  if (!in.empty() && in.front() == '[') {
    if (in.back() != ']') return std::nullopt;
    auto a = parse_ipv6(Points(in.begin() + 1, in.end() - 1));
    if (!a) return std::nullopt;
    return serialise_ipv6(*a);
  }
  // Hosts of other schemes keep their spelling and case: they get no percent-decoding, IDNA
  // mapping or IPv4 reading.
  if (opaque) {
    std::string out;
    for (char32_t c : in) {
      if (forbidden_host(c)) return std::nullopt;
      percent_encode(out, c, EncodeSet::C0);
    }
    return out;
  }
  std::string raw;
  for (char32_t c : in) append_utf8(raw, c);
  const std::string decoded = percent_decode(raw);
  // Invalid UTF-8 after decoding reads as U+FFFD, which the mapping refuses.
  std::string text;
  for (char32_t c : decode_utf8(decoded)) append_utf8(text, c);
  auto ascii = domain_to_ascii(text);
  if (!ascii) return std::nullopt;
  // Has to follow decoding and mapping, since these can bring out delimiters: "a%2Fb" turns into
  // "a/b" and is refused.
  for (char c : *ascii)
    if (forbidden_domain(static_cast<unsigned char>(c))) return std::nullopt;
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

// The path encoder leaves '%' alone, so a dot written as an escape arrives here still escaped and
// must count as a dot too.
bool single_dot(const std::string& s) { return s == "." || s == "%2e" || s == "%2E"; }
bool double_dot(const std::string& s) {
  std::string l = s;
  for (auto& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

bool ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_valid_utf8(std::string_view text) {
  bool valid = true;
  // The assignment is also the return value, so the walk stops at the first invalid sequence.
  each_code_point(text, [&](UChar32 c, size_t) { return valid = c >= 0; });
  return valid;
}

std::string trim_white_space(std::string_view text) {
  Points p = decode_utf8(text);
  size_t b = 0, e = p.size();
  while (b < e && u_hasBinaryProperty(static_cast<UChar32>(p[b]), UCHAR_WHITE_SPACE)) ++b;
  while (e > b && u_hasBinaryProperty(static_cast<UChar32>(p[e - 1]), UCHAR_WHITE_SPACE)) --e;
  // Cut the original bytes, so invalid sequences inside stay as they were.
  size_t start = b == p.size() ? text.size() : 0, end = 0, k = 0, before = 0;
  // Turns the code point indexes b and e into byte offsets: for " a ", b = 1 and e = 2 select byte
  // 1 alone. For text that is all white space, start stays at the text's end and the result is
  // empty.
  each_code_point(text, [&](UChar32, size_t after) {
    if (k == b) start = before;
    ++k;
    if (k == e) end = after;
    before = after;
    return true;
  });
  return end > start ? std::string(text.substr(start, end - start)) : std::string();
}

std::string ParsedUrl::serialise_path() const {
  if (opaque_path) return opaque;
  std::string out;
  for (const auto& s : path) out += "/" + s;
  return out;
}

std::string ParsedUrl::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
    // Without this, an empty first segment would make the path begin with "//" and be read back as
    // a host. Segments "" and "x" are written as "foo:/.//x".
    out += "/.";
  }
  out += serialise_path();
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::optional<ParsedUrl> parse_url(std::string_view text) {
  Points all = decode_utf8(text);
  size_t b = 0, e = all.size();
  while (b < e && all[b] <= 0x20) ++b;
  while (e > b && all[e - 1] <= 0x20) --e;
  Points in;
  // Tabs and line breaks vanish wherever they stand, even inside the scheme or host, so the later
  // steps never meet them.
  for (size_t i = b; i < e; ++i)
    if (all[i] != '\t' && all[i] != '\n' && all[i] != '\r') in.push_back(all[i]);

  ParsedUrl url;
  size_t p = 0;
  if (in.empty() || !ascii_alpha(in[0])) return std::nullopt;
  while (p < in.size() && (ascii_alpha(in[p]) || ascii_digit(in[p]) || in[p] == '+' || in[p] == '-' || in[p] == '.')) {
    url.scheme.push_back(static_cast<char>(std::tolower(static_cast<int>(in[p]))));
    ++p;
  }
  // The colon is required, so relative references are refused.
  if (p >= in.size() || in[p] != ':' || url.scheme == "file") return std::nullopt;
  ++p;
  const bool special = is_special(url.scheme);
  auto at = [&](size_t i) -> char32_t { return i < in.size() ? in[i] : 0; };
  auto slash = [&](char32_t c) { return c == '/' || (special && c == '\\'); };

  bool authority = false;
  if (special) {
    while (p < in.size() && slash(in[p])) ++p;
    authority = true;
  } else if (at(p) == '/' && at(p + 1) == '/' && p + 1 < in.size()) {
    p += 2;
    authority = true;
  }

  if (authority) {
    size_t end = p;
    while (end < in.size() && !slash(in[end]) && in[end] != '?' && in[end] != '#') ++end;
    size_t at_sign = std::u32string::npos;
    for (size_t i = p; i < end; ++i)
      if (in[i] == '@') at_sign = i;
    size_t host_start = p;
    if (at_sign != std::u32string::npos) {
      bool in_password = false;
      for (size_t i = p; i < at_sign; ++i) {
        if (in[i] == ':' && !in_password) {
          in_password = true;
          continue;
        }
        percent_encode(in_password ? url.password : url.username, in[i], EncodeSet::Userinfo);
      }
      host_start = at_sign + 1;
      if (host_start == end) return std::nullopt;
    }
    // Host and port: the first ':' outside brackets.
    bool brackets = false;
    size_t colon = std::u32string::npos;
    for (size_t i = host_start; i < end; ++i) {
      // Colons inside an IPv6 literal do not start a port: in "[::1]:80" only the last one does.
      if (in[i] == '[') brackets = true;
      if (in[i] == ']') brackets = false;
      if (in[i] == ':' && !brackets) {
        colon = i;
        break;
      }
    }
    const size_t host_end = colon == std::u32string::npos ? end : colon;
    const Points host(in.begin() + static_cast<long>(host_start), in.begin() + static_cast<long>(host_end));
    if (host.empty()) {
      if (special || colon != std::u32string::npos) return std::nullopt;
      if (!url.username.empty() || !url.password.empty()) return std::nullopt;
      url.host = "";
    } else {
      url.host = parse_host(host, !special);
      if (!url.host) return std::nullopt;
    }
    if (colon != std::u32string::npos) {
      uint32_t port = 0;
      bool digits = false;
      for (size_t i = colon + 1; i < end; ++i) {
        if (!ascii_digit(in[i])) return std::nullopt;
        port = port * 10 + static_cast<uint32_t>(in[i] - '0');
        // Tested after each digit, so the sum cannot overflow however many digits follow.
        if (port > 65535) return std::nullopt;
        digits = true;
      }
      if (digits && default_port(url.scheme) != port) url.port = static_cast<uint16_t>(port);
    }
    p = end;
  } else if (at(p) != '/') {
    // An opaque path.
    url.opaque_path = true;
    while (p < in.size() && in[p] != '?' && in[p] != '#') percent_encode(url.opaque, in[p++], EncodeSet::C0);
  }

  if (!url.opaque_path) {
    // Path start, then the path's segments.
    const bool has_path = special || (p < in.size() && in[p] != '?' && in[p] != '#');
    if (has_path) {
      // The first slash opens the path and is not a segment. A special URL without a path still
      // gets one empty segment, which is written as "/".
      if (p < in.size() && slash(in[p])) ++p;
      std::string buffer;
      while (true) {
        const char32_t c = at(p);
        const bool eof = p >= in.size();
        if (eof || slash(c) || c == '?' || c == '#') {
          const bool more = !eof && slash(c);
          if (double_dot(buffer)) {
            // At the root there is nothing to remove, so surplus ".." segments are ignored.
            if (!url.path.empty()) url.path.pop_back();
            // A dot segment at the end leaves an empty segment, which keeps the trailing slash:
            // "/a/b/.." becomes "/a/", while "/a/b/../c" becomes "/a/c".
            if (!more) url.path.emplace_back();
          } else if (single_dot(buffer)) {
            if (!more) url.path.emplace_back();
          } else {
            url.path.push_back(buffer);
          }
          buffer.clear();
          if (!more) break;
          ++p;
          continue;
        }
        percent_encode(buffer, c, EncodeSet::Path);
        ++p;
      }
    }
  }
  if (at(p) == '?' && p < in.size()) {
    ++p;
    // Set before any character is read, so a bare "?" gives an empty query, which href writes
    // back, and not an absent one.
    url.query.emplace();
    while (p < in.size() && in[p] != '#')
      percent_encode(*url.query, in[p++], special ? EncodeSet::SpecialQuery : EncodeSet::Query);
  }
  if (p < in.size() && in[p] == '#') {
    ++p;
    url.fragment.emplace();
    while (p < in.size()) percent_encode(*url.fragment, in[p++], EncodeSet::Fragment);
  }
  return url;
}

}  // namespace quillora::studio
