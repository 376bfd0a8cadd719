#pragma once
// The device binding: the digest of a random per-user secret that is stored only in protected form.
#include <string>

#include "platform/result.hpp"
#include "studio/state.hpp"

namespace quillora::studio {

inline constexpr const char* kProtectedBindingValue = "ProtectedDeviceBinding";
inline constexpr const char* kLegacyBindingValue = "DeviceBinding";

std::string hex_encode(const std::string& bytes);

// The lower-case hex SHA-256 of a 32-byte secret.
Result<std::string> device_binding_digest(const std::string& secret);

Result<std::string> load_device_binding(StudioServices& services);

}  // namespace quillora::studio
