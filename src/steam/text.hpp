#pragma once
// Text helpers shared by the Steam code: strict UTF-8, Unicode white space and case, strict numbers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillora::steam {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Decodes UTF-16LE bytes (an odd trailing byte is ignored); unpaired surrogates become U+FFFD.
std::string utf16le_to_utf8(std::string_view bytes);
std::string utf8_to_utf16le(std::string_view text);

// Removes characters with the Unicode White_Space property from both ends.
std::string trim_unicode_white_space(std::string_view text);

// Full Unicode lower case (root locale). Invalid UTF-8 sequences read as U+FFFD.
std::string full_lower_case(std::string_view text);

// Drops U+0000..U+001F and U+007F..U+009F and keeps at most `max_chars` code points.
std::string strip_control_chars(std::string_view text, size_t max_chars);

// ASCII letters A-Z to a-z; every other byte unchanged.
std::string ascii_lower(std::string_view text);
bool equals_ascii_ignore_case(std::string_view a, std::string_view b);

// One or more ASCII digits with an optional leading "+", no white space, no overflow.
std::optional<uint32_t> parse_strict_u32(std::string_view text);
std::optional<uint64_t> parse_strict_u64(std::string_view text);

}  // namespace quillora::steam
