#pragma once
// Capability grants: what the community service allows one broadcast, signed with Ed25519.
//
// A grant is "<claims>.<signature>", both base64url without padding. The claims are a JSON object
// {"grantId", "leaseId", "deviceSessionId", "participantIdentity", "deviceBinding", "width", "height",
// "fps", "capabilities", "issuedAt", "expiresAt"} (times in seconds since 1970); the signature covers
// the bytes "quillora-studio-capability-grant-v1." followed by the claims text as sent.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace quillora::studio {

struct StudioCapabilityClaims {
  std::string lease_id;
  std::string device_session_id;
  std::string participant_identity;
  std::string device_binding;
  uint32_t width = 0, height = 0, fps = 0;
};

struct StudioVerifiedGrant {
  std::string id;
  std::vector<std::string> capabilities;
};

inline constexpr const char* kGrantContext = "quillora-studio-capability-grant-v1.";

// `public_key` is the base64 of the 32-byte Ed25519 key; empty when no key was embedded.
Result<StudioVerifiedGrant> verify_studio_capability_grant(const std::string& public_key, const std::string& grant,
                                                           const StudioCapabilityClaims& claims, int64_t now_seconds);

}  // namespace quillora::studio
