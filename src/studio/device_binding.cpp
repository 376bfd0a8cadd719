/*
 * Derives a stable identifier for this user's device by hashing a random secret. The secret is
 * stored only after the protector has sealed it, and the digest is computed again on every load,
 * not stored. load_device_binding opens the store, then either unseals the saved secret or, when
 * none exists, has create_binding make one. Both paths finish by removing the older plain-text
 * value.
 */
#include "studio/device_binding.hpp"

#include "platform/crypto_library.hpp"
#include "studio/wipe.hpp"

namespace quillora::studio {

namespace {

constexpr size_t kSecretSize = 32;
// Upper bound on the sealed bytes accepted from the store: 1024 bytes pass, 1025 are refused
// before the protector sees them.
constexpr size_t kMaxProtected = 1024;

Result<void> remove_legacy_binding(UserValueStore& store) {
  auto legacy = store.read(kLegacyBindingValue);
  // Only text values count as the legacy binding. A missing, unreadable or binary value is left
  // alone and reported as success.
  const auto* v = std::get_if<StoredValue>(&legacy);
  if (!v || (v->type != ValueType::String && v->type != ValueType::ExpandString && v->type != ValueType::MultiString))
    return {};
  if (!store.remove(kLegacyBindingValue)) return fail("Quillora could not remove its legacy Studio device binding.");
  return {};
}

// The order matters: the digest is computed before the write, so a failed digest saves nothing,
// and the legacy value goes only after the new one is stored. If that removal fails, the next load
// finds the saved secret and tries the removal again.
Result<std::string> create_binding(StudioServices& s) {
  Wiped secret{std::string(kSecretSize, '\0')};
  if (!s.random.fill(reinterpret_cast<uint8_t*>(secret.text.data()), kSecretSize))
    return fail(platform_sentences().binding_not_created);
  auto sealed = s.protector.protect(secret.text, s.binding_entropy);
  // Tested before the general failure, because a locked keyring is something the user can fix by
  // unlocking it.
  if (!sealed && sealed.error() == kKeyStoreLocked)
    return fail("Unlock your keyring to create the Studio device binding.");
  if (!sealed)
    return fail(naming_missing_libraries(platform_sentences().binding_not_protected, missing_store_libraries()));
  if (sealed->empty()) return fail(platform_sentences().binding_empty);
  auto binding = device_binding_digest(secret.text);
  if (!binding) return binding;
  if (!s.device_store.write(kProtectedBindingValue, StoredValue{ValueType::Binary, *sealed}))
    return fail("Quillora could not save its Studio device binding.");
  if (auto r = remove_legacy_binding(s.device_store); !r) return fail(r.error());
  return binding;
}

}  // namespace

std::string hex_encode(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The unsigned type keeps bytes from 0x80 up from becoming negative indexes. Byte 0x4F gives
  // "4f", so a 32-byte digest gives 64 characters.
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 0xF]);
  }
  return out;
}

Result<std::string> device_binding_digest(const std::string& secret) {
  // Also the length check for a secret that came back from the store, since unsealing does not
  // prove its size.
  if (secret.size() != kSecretSize) return fail("Saved Studio device binding is invalid.");
  const auto& crypto = platform::crypto_library();
  if (!crypto) return fail("Quillora could not compute its Studio device binding.");
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // EVP_Digest returns 1 on success, and the length check holds the result to 32 bytes.
  if (crypto->EVP_Digest(secret.data(), secret.size(), md, &len, crypto->EVP_sha256(), nullptr) != 1 || len != 32)
    return fail("Saved Studio device binding is invalid.");
  return hex_encode(std::string(reinterpret_cast<const char*>(md), len));
}

Result<std::string> load_device_binding(StudioServices& s) {
  if (!s.device_store.open())
    return fail(
        naming_missing_libraries("Quillora could not open its Studio device store.", missing_store_libraries()));
  auto stored = s.device_store.read(kProtectedBindingValue);
  // Only a missing secret makes a new one; an unreadable one is never replaced.
  if (std::holds_alternative<ValueNotFound>(stored)) return create_binding(s);
  if (std::holds_alternative<ValueUnreadable>(stored)) return fail("Quillora could not open its Studio device store.");
  // Not found and unreadable have both returned above, so the variant holds a StoredValue here.
  const StoredValue& value = std::get<StoredValue>(stored);
  if (value.type != ValueType::Binary || value.bytes.empty() || value.bytes.size() > kMaxProtected)
    return fail("Saved Studio device binding is invalid.");
  auto plain = s.protector.unprotect(value.bytes, s.binding_entropy);
  if (!plain && plain.error() == kKeyStoreLocked) return fail("Unlock your keyring to use the Studio device binding.");
  if (!plain)
    return fail(naming_missing_libraries(platform_sentences().binding_not_unlocked, missing_store_libraries()));
  Wiped secret{std::move(*plain)};
  if (secret.text.empty()) return fail(platform_sentences().binding_empty);
  auto binding = device_binding_digest(secret.text);
  if (auto r = remove_legacy_binding(s.device_store); !r) return fail(r.error());
  return binding;
}

}  // namespace quillora::studio
