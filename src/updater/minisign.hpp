#pragma once
// Detached minisign signatures (Ed25519) over a whole file, checked with libsodium.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace quillora::updater {

// `public_key` is the base64 text of a whole minisign public-key file (or the file text itself).
// `signature` is the base64 text of a whole minisign signature file (or the file text itself).
// Succeeds only when both the file signature and the trusted-comment signature verify.
Result<void> verify_minisign(std::string_view public_key, std::string_view signature,
                             const std::vector<std::uint8_t>& data);

// Helpers shared with the tests.
std::string base64_encode(const std::uint8_t* bytes, std::size_t size);
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace quillora::updater
