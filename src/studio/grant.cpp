/*
 * Checks a signed grant against the broadcast it is meant for and hands back its id and
 * capabilities. The order of the steps matters: the key and both halves of the grant are decoded,
 * the signature is checked over the text as it was sent, and only then is the JSON parsed. The
 * claims must next equal what the caller expects, and the time window is tested last. A step that
 * fails returns at once, so later steps can rely on what earlier ones proved.
 */
#include "studio/grant.hpp"

#include <nlohmann/json.hpp>

#include "platform/sodium_library.hpp"
#include "studio/platform.hpp"

namespace quillora::studio {

namespace {

using nlohmann::json;

// Decoded bytes are fewer than the characters they come from (44 characters give a 32-byte key),
// so a buffer of the text's length is large enough. Given an `end` pointer, libsodium stops at the
// first character it cannot use and still answers 0; comparing `end` with the end of the text is
// what refuses trailing rubbish.
bool decode_base64(const platform::SodiumLibrary& sodium, const std::string& text, int variant, std::string& out) {
  out.assign(text.size(), '\0');
  size_t len = 0;
  const char* end = nullptr;
  if (sodium.sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                               nullptr, &len, &end, variant) != 0 ||
      end != text.data() + text.size())
    return false;
  out.resize(len);
  return true;
}

// Negative numbers, fractions and values over 32 bits are refused before the cast, which would
// otherwise turn 4294967297 into 1.
bool read_u32(const json& claims, const char* key, uint32_t& out) {
  auto it = claims.find(key);
  if (it == claims.end() || !it->is_number_unsigned() || it->get<uint64_t>() > 0xFFFFFFFFull) return false;
  out = static_cast<uint32_t>(it->get<uint64_t>());
  return true;
}

bool read_i64(const json& claims, const char* key, int64_t& out) {
  auto it = claims.find(key);
  if (it == claims.end() || !it->is_number_integer()) return false;
  // The JSON library keeps a non-negative number as unsigned, so one above INT64_MAX still counts
  // as an integer and would come out negative.
  if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return false;
  out = it->get<int64_t>();
  return true;
}

bool read_text(const json& claims, const char* key, std::string& out) {
  auto it = claims.find(key);
  if (it == claims.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// Allowance for a signer whose clock runs ahead: with `now` at 1000, a grant issued at 1300 passes
// and one issued at 1301 does not. Expiry gets no such allowance.
constexpr int64_t kClockSkewSeconds = 300;

}  // namespace

Result<StudioVerifiedGrant> verify_studio_capability_grant(const std::string& public_key, const std::string& grant,
                                                           const StudioCapabilityClaims& expected, int64_t now) {
  if (public_key.empty()) return fail("Studio capability verification key is not embedded.");
  const auto& sodium = platform::sodium_library();
  if (!sodium) {
    (void)missing_store_libraries();
    // Only the part before the first ": " goes into the sentence; without that separator the whole
    // text is used.
    const std::string& why = sodium.error();
    return fail(
        naming_missing_libraries("Studio capability verification is unavailable.", why.substr(0, why.find(": "))));
  }
  // sodium_init answers 1 when it has run before, so only a negative answer is a failure.
  if (sodium->sodium_init() < 0) return fail("Studio capability verification is unavailable.");
  std::string key;
  if (!decode_base64(*sodium, public_key, sodium_base64_VARIANT_ORIGINAL, key) ||
      key.size() != crypto_sign_PUBLICKEYBYTES)
    return fail("Studio capability verification key is invalid.");

  const std::string malformed = "Studio capability grant is malformed.";
  // Exactly one dot must be there, so the two halves can be cut without doubt.
  const auto dot = grant.find('.');
  if (dot == std::string::npos || grant.find('.', dot + 1) != std::string::npos) return fail(malformed);
  const std::string claims_text = grant.substr(0, dot);
  std::string claims_bytes, signature;
  if (!decode_base64(*sodium, claims_text, sodium_base64_VARIANT_URLSAFE_NO_PADDING, claims_bytes) ||
      !decode_base64(*sodium, grant.substr(dot + 1), sodium_base64_VARIANT_URLSAFE_NO_PADDING, signature) ||
      signature.size() != crypto_sign_BYTES)
    return fail(malformed);
  // The encoded claims are used as they arrived, so nothing depends on encoding them again in the
  // same way. The prefix keeps a signature made with this key for another purpose from passing
  // here.
  const std::string message = kGrantContext + claims_text;
  if (sodium->crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                          reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                          reinterpret_cast<const unsigned char*>(key.data())) != 0)
    return fail("Studio capability grant signature is invalid.");

  // Only signed claims are read from here on.
  const json claims = json::parse(claims_bytes, nullptr, false);
  // Parsing does not throw here; broken text gives a discarded value, which fails this test just
  // as an array or a number does.
  if (!claims.is_object()) return fail(malformed);
  StudioVerifiedGrant verified;
  StudioCapabilityClaims got;
  int64_t issued = 0, expires = 0;
  if (!read_text(claims, "grantId", verified.id) || verified.id.empty() ||
      !read_text(claims, "leaseId", got.lease_id) || !read_text(claims, "deviceSessionId", got.device_session_id) ||
      !read_text(claims, "participantIdentity", got.participant_identity) ||
      !read_text(claims, "deviceBinding", got.device_binding) || !read_u32(claims, "width", got.width) ||
      !read_u32(claims, "height", got.height) || !read_u32(claims, "fps", got.fps) ||
      !read_i64(claims, "issuedAt", issued) || !read_i64(claims, "expiresAt", expires))
    return fail(malformed);
  auto caps = claims.find("capabilities");
  if (caps == claims.end() || !caps->is_array()) return fail(malformed);
  for (const auto& c : *caps) {
    if (!c.is_string()) return fail(malformed);
    verified.capabilities.push_back(c.get<std::string>());
  }
  // The match is exact in both directions: a grant for 60 fps does not cover a broadcast at 30.
  if (got.lease_id != expected.lease_id || got.device_session_id != expected.device_session_id ||
      got.participant_identity != expected.participant_identity || got.device_binding != expected.device_binding ||
      got.width != expected.width || got.height != expected.height || got.fps != expected.fps)
    return fail("Studio capability grant does not match this broadcast.");
  // The expiry second itself is already too late.
  if (now >= expires) return fail("Studio capability grant has expired.");
  if (issued > now + kClockSkewSeconds) return fail("Studio capability grant is not valid yet.");
  return verified;
}

}  // namespace quillora::studio
