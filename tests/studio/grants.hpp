/*
 * Builds signed grants and the start request that goes with them. GrantKeys turns claims into the
 * text "body.signature", both parts in URL-safe base64 without padding. The claims and the request
 * repeat the same lease, session, participant and video values, so a test can change one side to
 * get a mismatch.
 */
#pragma once
// Capability grants signed with a key pair made for the test.
#include <sodium.h>

#include <string>

#include <nlohmann/json.hpp>

#include "studio/grant.hpp"

namespace quillora::studio::testing {

// Each instance makes a new pair, so a grant has to be checked against the public key of the
// instance that signed it.
struct GrantKeys {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  GrantKeys() {
    // sodium_init gives 1 when the library is already set up, so only a negative result is a
    // failure. It has to come before the key generation.
    if (sodium_init() < 0) throw std::runtime_error("sodium");
    crypto_sign_keypair(pk, sk);
  }
  std::string public_base64() const {
    char out[sodium_base64_ENCODED_LEN(crypto_sign_PUBLICKEYBYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(out, sizeof out, pk, sizeof pk, sodium_base64_VARIANT_ORIGINAL);
    return out;
  }
  static std::string b64url(const std::string& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    // The encoded length counts the closing NUL, which must not stay in the string. A 64-byte
    // signature needs a buffer of 87 and ends up as 86 characters.
    out.resize(std::strlen(out.c_str()));
    return out;
  }
  // Signs `claims` as they are.
  std::string sign(const nlohmann::json& claims) const {
    const std::string body = b64url(claims.dump());
    // The signature covers the context followed by the encoded body, not the raw JSON. The context
    // is not part of the grant, so the checking side has to add the same one.
    const std::string message = kGrantContext + body;
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk);
    return body + "." + b64url(std::string(reinterpret_cast<char*>(sig), sizeof sig));
  }
};

// Claims that match `start_request()` with the binding given, valid around `now`.
inline nlohmann::json grant_claims(const std::string& binding, int64_t now) {
  // With `now` at 1000 the grant runs from 990 to 1600, so a test leaves that window by shifting
  // the time it checks against.
  return {{"grantId", "grant-77"},
          {"leaseId", "lease-1"},
          {"deviceSessionId", "device-session-1"},
          {"participantIdentity", "member-9"},
          {"deviceBinding", binding},
          {"width", 1920},
          {"height", 1080},
          {"fps", 60},
          {"capabilities", {"record", "replay"}},
          {"issuedAt", now - 10},
          {"expiresAt", now + 600}};
}

// The capabilities here differ on purpose from the "record" and "replay" in grant_claims(), so a
// test can tell which of the two lists was used.
inline nlohmann::json start_request(const std::string& grant) {
  return {{"leaseId", "lease-1"},
          {"deviceSessionId", "device-session-1"},
          {"participantIdentity", "member-9"},
          {"capabilityGrant", grant},
          {"width", 1920},
          {"height", 1080},
          {"fps", 60},
          {"livekitUrl", "wss://voice.example"},
          {"token", "room-token"},
          {"e2eeKey", "room-key"},
          {"capabilities", {"everything"}},
          {"previewHwnd", 1},
          {"previewOwnerPid", 1}};
}

}  // namespace quillora::studio::testing
