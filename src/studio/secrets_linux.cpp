#include <libsecret/secret.h>
#include <sodium.h>

#include <cstring>
#include <memory>

#include "studio/platform_linux.hpp"

namespace quillora::studio {

namespace {

// Items are found by these attributes only; the schema name is ours.
const SecretSchema* credential_schema() {
  static const SecretSchema schema = {"com.quillora.portal.Credential",
                                      SECRET_SCHEMA_DONT_MATCH_NAME,
                                      {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"NULL", SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder() {
    if (error) g_error_free(error);
  }
};

struct ValueHolder {
  SecretValue* value = nullptr;
  ~ValueHolder() {
    if (value) secret_value_unref(value);
  }
};

// The stored bytes of `target`: the text, not found, or an error.
CredentialRead lookup(const std::string& application, const std::string& target) {
  ErrorHolder err;
  ValueHolder found;
  found.value = secret_password_lookup_binary_sync(credential_schema(), nullptr, &err.error, "application",
                                                   application.c_str(), "target", target.c_str(), nullptr);
  if (err.error) return CredentialError{};
  if (!found.value) return CredentialNotFound{};
  gsize length = 0;
  const gchar* bytes = secret_value_get(found.value, &length);
  return std::string(bytes ? bytes : "", length);
}

bool store(const std::string& application, const std::string& target, const std::string& label, const std::string& bytes) {
  ErrorHolder err;
  ValueHolder value;
  value.value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "application/octet-stream");
  const gboolean ok = secret_password_store_binary_sync(credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                        value.value, nullptr, &err.error, "application",
                                                        application.c_str(), "target", target.c_str(), nullptr);
  return ok && !err.error;
}

bool forget(const std::string& application, const std::string& target) {
  ErrorHolder err;
  secret_password_clear_sync(credential_schema(), nullptr, &err.error, "application", application.c_str(), "target",
                             target.c_str(), nullptr);
  return !err.error;
}

constexpr const char* kProtectorTarget = "Studio device protector key";
constexpr unsigned char kSealVersion = 1;

}  // namespace

bool SecretServiceCredentials::write(const std::string& target, const std::string& user, const std::string& blob) {
  return store(application_, target, user + " (" + target + ")", blob);
}

CredentialRead SecretServiceCredentials::read(const std::string& target) { return lookup(application_, target); }

bool SecretServiceCredentials::remove(const std::string& target) { return forget(application_, target); }

Result<std::string> SecretServiceProtector::protect(const std::string& plain, const std::string& entropy) {
  if (sodium_init() < 0) return fail("sodium");
  auto found = lookup(application_, kProtectorTarget);
  if (std::holds_alternative<CredentialError>(found)) return fail("the key store is unavailable");
  std::string key;
  if (auto* existing = std::get_if<std::string>(&found)) {
    key = std::move(*existing);
  } else {
    key.assign(crypto_aead_xchacha20poly1305_ietf_KEYBYTES, '\0');
    randombytes_buf(key.data(), key.size());
    if (!store(application_, kProtectorTarget, "Quillora Studio device key", key)) {
      sodium_memzero(key.data(), key.size());
      return fail("the key could not be stored");
    }
  }
  if (key.size() != crypto_aead_xchacha20poly1305_ietf_KEYBYTES) return fail("the stored key is invalid");
  std::string sealed(1 + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  out[0] = kSealVersion;
  randombytes_buf(out + 1, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
  unsigned long long length = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(
      out + 1 + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &length, reinterpret_cast<const unsigned char*>(plain.data()),
      plain.size(), reinterpret_cast<const unsigned char*>(entropy.data()), entropy.size(), nullptr, out + 1,
      reinterpret_cast<const unsigned char*>(key.data()));
  sodium_memzero(key.data(), key.size());
  return sealed;
}

Result<std::string> SecretServiceProtector::unprotect(const std::string& sealed, const std::string& entropy) {
  if (sodium_init() < 0) return fail("sodium");
  constexpr size_t header = 1 + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
  if (sealed.size() < header + crypto_aead_xchacha20poly1305_ietf_ABYTES || sealed[0] != kSealVersion)
    return fail("not sealed by this program");
  auto found = lookup(application_, kProtectorTarget);
  auto* key = std::get_if<std::string>(&found);
  if (!key || key->size() != crypto_aead_xchacha20poly1305_ietf_KEYBYTES) return fail("no key");
  const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
  std::string plain(sealed.size() - header - crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
  unsigned long long length = 0;
  const int r = crypto_aead_xchacha20poly1305_ietf_decrypt(
      reinterpret_cast<unsigned char*>(plain.data()), &length, nullptr, in + header, sealed.size() - header,
      reinterpret_cast<const unsigned char*>(entropy.data()), entropy.size(), in + 1,
      reinterpret_cast<const unsigned char*>(key->data()));
  sodium_memzero(key->data(), key->size());
  if (r != 0) return fail("the data does not open with this user's key");
  return plain;
}

}  // namespace quillora::studio
