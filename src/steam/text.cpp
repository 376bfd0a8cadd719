/*
 * Decodes, converts, trims, filters and parses text that may hold malformed bytes. The functions
 * that walk UTF-8 here share one decoder, next_code_point, which passes a bad sequence one byte at
 * a time, so their loops move on whatever the input. Each of them decides what a bad byte means:
 * refusal, U+FFFD, or a character to keep. Lower-casing beyond ASCII is left to ICU, and the
 * number parsers share one template. No state is kept between calls.
 */
#include "steam/text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <limits>

namespace quillora::steam {

namespace {

// Decodes one code point at `i`; answers false for a malformed sequence (and advances by one byte).
bool next_code_point(std::string_view s, size_t& i, char32_t& out) {
  // `i` must lie below `s.size()`. On failure `out` is left unwritten, so callers look at the
  // answer first.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    out = b0;
    ++i;
    return true;
  }
  size_t len;
  char32_t cp;
  char32_t min;
  // C0 and C1 could only begin overlong forms of ASCII, and F5 upward would pass U+10FFFF, so
  // neither is a lead byte. `min` is the smallest code point that needs the chosen length.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return false;
  }
  if (i + len > s.size()) {
    ++i;
    return false;
  }
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      // Only the lead byte is given up, so a good character right after it survives: C3 41 fails
      // once, then yields "A".
      ++i;
      return false;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // E0 80 80 decodes to 0, below the minimum of 0x800, and is refused as overlong; ED A0 80
  // decodes to the surrogate 0xD800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return false;
  }
  i += len;
  out = cp;
  return true;
}

// Does not check `cp`: the caller must already have replaced surrogates.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

template <typename T>
std::optional<T> parse_strict_unsigned(std::string_view text) {
  // One sign at most is removed: "++5" fails at the second plus, and "+" alone is empty.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  T value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const T digit = static_cast<T>(c - '0');
    // Tests before multiplying, because unsigned arithmetic would wrap silently. For 32 bits with
    // 429496729 read so far, a 5 gives the maximum 4294967295, while a 6 lowers the bound to
    // 429496728 and is refused.
    if (value > (std::numeric_limits<T>::max() - digit) / 10) return std::nullopt;
    value = static_cast<T>(value * 10 + digit);
  }
  return value;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  size_t i = 0;
  char32_t cp;
  while (i < bytes.size()) {
    // Fast path for ASCII runs.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    if (!next_code_point(bytes, i, cp)) return false;
  }
  return true;
}

std::string utf16le_to_utf8(std::string_view bytes) {
  std::string out;
  const size_t units = bytes.size() / 2;
  auto unit = [&](size_t k) {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                 (static_cast<unsigned char>(bytes[2 * k + 1]) << 8));
  };
  for (size_t k = 0; k < units; ++k) {
    const char16_t u = unit(k);
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      const char16_t v = unit(k + 1);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        append_utf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(v) - 0xDC00));
        ++k;
        continue;
      }
    }
    // After an unpaired high surrogate the next unit has not been consumed, so it is converted in
    // its own pass.
    append_utf8(out, (u >= 0xD800 && u <= 0xDFFF) ? char32_t(0xFFFD) : char32_t(u));
  }
  return out;
}

std::string utf8_to_utf16le(std::string_view text) {
  std::string out;
  size_t i = 0;
  auto put = [&](char16_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  };
  while (i < text.size()) {
    char32_t cp;
    // Each malformed byte gives its own U+FFFD: the cut-off sequence E2 82 becomes two.
    if (!next_code_point(text, i, cp)) cp = 0xFFFD;
    if (cp >= 0x10000) {
      put(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      put(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      put(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string trim_unicode_white_space(std::string_view text) {
  // Walk code points, remembering the first and last non-white-space ones.
  size_t i = 0;
  size_t first = std::string_view::npos;
  size_t end = 0;
  while (i < text.size()) {
    const size_t start = i;
    char32_t cp;
    const bool ok = next_code_point(text, i, cp);
    // A malformed byte counts as text, so trimming stops at it and the result keeps it unchanged.
    if (!ok || !u_isUWhiteSpace(static_cast<UChar32>(cp))) {
      if (first == std::string_view::npos) first = start;
      end = i;
    }
  }
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, end - first));
}

std::string full_lower_case(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result independent of the user's language; Turkish rules, for one,
  // would turn "I" into a dotless i.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string strip_control_chars(std::string_view text, size_t max_chars) {
  std::string out;
  size_t kept = 0;
  size_t i = 0;
  while (i < text.size() && kept < max_chars) {
    const size_t start = i;
    char32_t cp;
    if (!next_code_point(text, i, cp)) {
      out.append("\xEF\xBF\xBD");
      ++kept;
      continue;
    }
    // Dropped characters do not use up `max_chars`, while a replaced malformed byte above does.
    if (cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F)) continue;
    out.append(text.substr(start, i - start));
    ++kept;
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool equals_ascii_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::optional<uint32_t> parse_strict_u32(std::string_view text) { return parse_strict_unsigned<uint32_t>(text); }
std::optional<uint64_t> parse_strict_u64(std::string_view text) { return parse_strict_unsigned<uint64_t>(text); }

}  // namespace quillora::steam
