/*
 * Keeps credentials in the Secret Service and seals data with a random key that is kept there too.
 * Reads, writes and removals go through lookup, store and forget, which each open the libraries,
 * set one time bound for all their calls, and get the service before touching items. A locked
 * collection is reported as its own outcome, so that callers can tell it from a failure. The
 * protector builds on lookup and store: protect creates its key on first use, while unprotect only
 * ever reads it.
 */
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/sodium_library.hpp"
#include "studio/glib_linux.hpp"
#include "studio/platform_linux.hpp"
#include "studio/secret_library_linux.hpp"

namespace quillora::studio {

namespace {

// Items are found by these attributes only; the schema name is ours.
const SecretSchema* credential_schema() {
  // DONT_MATCH_NAME leaves the schema name out of searches, so an item with the same application
  // and target is found whatever schema name it carries.
  static const SecretSchema schema = {"com.quillora.portal.Credential",
                                      SECRET_SCHEMA_DONT_MATCH_NAME,
                                      {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"NULL", SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

// Owns the list and a reference to each item in it. The vector that search returns borrows these
// items, so the owner has to outlive it.
struct ItemList {
  GList* items = nullptr;
  ~ItemList() { g_list_free_full(items, gio().g_object_unref); }
};

// The table stores the c_str() pointers without copying, so both strings must outlive it and stay
// unchanged.
struct Attributes {
  GHashTable* table;
  Attributes(const std::string& application, const std::string& target)
      : table(g_hash_table_new(g_str_hash, g_str_equal)) {
    g_hash_table_insert(table, const_cast<char*>("application"), const_cast<char*>(application.c_str()));
    g_hash_table_insert(table, const_cast<char*>("target"), const_cast<char*>(target.c_str()));
  }
  ~Attributes() { g_hash_table_unref(table); }
};

// The object's Locked property as the service tells it now: libsecret's own copy can be stale.
std::optional<bool> locked_now(gpointer object, const char* interface, const Bounded& bound) {
  GDBusProxy* proxy = static_cast<GDBusProxy*>(object);  // collections and items are proxies
  ErrorHolder err;
  GVariant* reply =
      gio().g_dbus_connection_call_sync(gio().g_dbus_proxy_get_connection(proxy), gio().g_dbus_proxy_get_name(proxy),
                                        gio().g_dbus_proxy_get_object_path(proxy), "org.freedesktop.DBus.Properties",
                                        "Get", g_variant_new("(ss)", interface, "Locked"), G_VARIANT_TYPE("(v)"),
                                        G_DBUS_CALL_FLAGS_NONE, -1, bound.get(), &err.error);
  // No answer is kept apart from "locked": callers report it as a failure, not as something the
  // user could unlock.
  if (!reply) return std::nullopt;
  GVariant* value = nullptr;
  // Unpacking "v" gives a new reference, so value and reply are both released.
  g_variant_get(reply, "(v)", &value);
  std::optional<bool> locked;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) locked = g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return locked;
}

// Both libraries the key store needs, opened on first use; one that cannot be opened is logged once.
bool libraries_open() {
  (void)missing_store_libraries();
  // secret() dereferences the loaded table unchecked, so lookup, store and forget test this before
  // anything else.
  return gio_library() && secret_library();
}

// The service with a session open. Nothing here asks the service to unlock or create a collection: those
// are the calls that prompt.
SecretService* open_service(const Bounded& bound) {
  ErrorHolder err;
  return secret().secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, bound.get(), &err.error);
}

// The items of `target`, with their secrets when their collection is unlocked; none on an error.
std::optional<std::vector<SecretItem*>> search(SecretService* service, const Attributes& attributes,
                                               const Bounded& bound, ItemList& owner) {
  ErrorHolder err;
  // Without SEARCH_ALL only one match would come back. The unlock flag is left out on purpose of
  // the flags below, so locked items are listed without their secrets.
  owner.items = secret().secret_service_search_sync(
      service, credential_schema(), attributes.table,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), bound.get(), &err.error);
  // An empty result is a null list as well, so only the error tells a failed search from one
  // without matches.
  if (err.error) return std::nullopt;
  std::vector<SecretItem*> items;
  for (GList* l = owner.items; l; l = l->next) items.push_back(static_cast<SecretItem*>(l->data));
  return items;
}

// The stored bytes of `target`: the text, not found, locked (only in a locked collection), or an error.
CredentialRead lookup(const std::string& application, const std::string& target, std::chrono::milliseconds bound_ms) {
  if (!libraries_open()) return CredentialError{};
  Bounded bound(bound_ms);
  GObjectRef<SecretService> service{open_service(bound)};
  if (!service.p) return CredentialError{};
  const Attributes attributes(application, target);
  ItemList owner;
  auto items = search(service.p, attributes, bound, owner);
  if (!items) return CredentialError{};
  bool locked = false;
  // The first readable item wins. With a locked match followed by an unlocked one, the second
  // one's bytes are returned; "locked" is the answer only when no match could be read.
  for (SecretItem* item : *items) {
    // Secrets are loaded for unlocked items only.
    SecretValue* value = secret().secret_item_get_secret(item);
    if (!value) {
      locked = true;
      continue;
    }
    gsize length = 0;
    const gchar* bytes = secret().secret_value_get(value, &length);
    // The explicit length keeps zero bytes, which a random key may contain. The copy comes before
    // the unref because bytes belongs to value.
    std::string out(bytes ? bytes : "", length);
    secret().secret_value_unref(value);
    return out;
  }
  if (locked) return CredentialLocked{};
  return CredentialNotFound{};
}

// Stores into the default collection, only when there is one and it is unlocked.
CredentialChange store(const std::string& application, const std::string& target, const std::string& label,
                       const std::string& bytes, std::chrono::milliseconds bound_ms) {
  if (!libraries_open()) return CredentialChange::Failed;
  Bounded bound(bound_ms);
  GObjectRef<SecretService> service{open_service(bound)};
  if (!service.p) return CredentialChange::Failed;
  ErrorHolder err;
  GObjectRef<SecretCollection> collection{secret().secret_collection_for_alias_sync(
      service.p, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, bound.get(), &err.error)};
  if (err.error) return CredentialChange::Failed;
  // No default collection yet: making one asks for a password.
  if (!collection.p) return CredentialChange::Locked;
  // Checked before the create call, which could otherwise be answered with a prompt.
  const auto locked = locked_now(collection.p, "org.freedesktop.Secret.Collection", bound);
  if (!locked) return CredentialChange::Failed;
  if (*locked) return CredentialChange::Locked;
  SecretValue* value =
      secret().secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "application/octet-stream");
  const Attributes attributes(application, target);
  // REPLACE overwrites an item with the same attributes in this collection. Without it a second
  // write would add a duplicate, and lookup might return the old one.
  GObjectRef<SecretItem> item{secret().secret_item_create_sync(collection.p, credential_schema(), attributes.table,
                                                               label.c_str(), value, SECRET_ITEM_CREATE_REPLACE,
                                                               bound.get(), &err.error)};
  secret().secret_value_unref(value);
  return item.p && !err.error ? CredentialChange::Done : CredentialChange::Failed;
}

CredentialChange forget(const std::string& application, const std::string& target, std::chrono::milliseconds bound_ms) {
  if (!libraries_open()) return CredentialChange::Failed;
  Bounded bound(bound_ms);
  GObjectRef<SecretService> service{open_service(bound)};
  if (!service.p) return CredentialChange::Failed;
  const Attributes attributes(application, target);
  ItemList owner;
  auto items = search(service.p, attributes, bound, owner);
  if (!items) return CredentialChange::Failed;
  bool locked = false;
  for (SecretItem* item : *items) {
    // Asked per item, since matches can lie in different collections. A failure here or in the
    // delete ends the loop, and items deleted before it stay deleted.
    const auto item_locked = locked_now(item, "org.freedesktop.Secret.Item", bound);
    if (!item_locked) return CredentialChange::Failed;
    if (*item_locked) {
      locked = true;
      continue;
    }
    // A fresh holder for each item, because GLib expects the error to be clear before a call.
    ErrorHolder err;
    if (!secret().secret_item_delete_sync(item, bound.get(), &err.error) || err.error) return CredentialChange::Failed;
  }
  // With three matches of which one is locked, two are deleted and the answer is Locked. No match
  // at all is Done, so removing twice is no error.
  return locked ? CredentialChange::Locked : CredentialChange::Done;
}

// The lookup name of the sealing key. Under another name the existing key would not be found, and
// data sealed with it would no longer open.
constexpr const char* kProtectorTarget = "Studio device protector key";
// First byte of sealed data; a change of the layout needs a new value, which makes unprotect
// refuse the old form.
constexpr unsigned char kSealVersion = 1;

}  // namespace

CredentialChange SecretServiceCredentials::write(const std::string& target, const std::string& user,
                                                 const std::string& blob) {
  // User "anna" and target "portal" give the label "anna (portal)". The user is not a search
  // attribute, so writing the same target for another user replaces the entry.
  return store(application_, target, user + " (" + target + ")", blob, bound_);
}

CredentialRead SecretServiceCredentials::read(const std::string& target) {
  return lookup(application_, target, bound_);
}

CredentialChange SecretServiceCredentials::remove(const std::string& target) {
  return forget(application_, target, bound_);
}

Result<std::string> SecretServiceProtector::protect(const std::string& plain, const std::string& entropy) {
  const auto& sodium = platform::sodium_library();
  // sodium_init returns 1 when it has already run, so only a negative value is a failure.
  if (!sodium || sodium->sodium_init() < 0) return fail("sodium");
  auto found = lookup(application_, kProtectorTarget, bound_);
  // Only a definite "not found" may lead to a new key. Making one while the old one is merely out
  // of reach could replace it and orphan everything sealed so far.
  if (std::holds_alternative<CredentialLocked>(found)) return fail(kKeyStoreLocked);
  if (std::holds_alternative<CredentialError>(found)) return fail("the key store is unavailable");
  std::string key;
  if (auto* existing = std::get_if<std::string>(&found)) {
    key = std::move(*existing);
  } else {
    key.assign(crypto_aead_xchacha20poly1305_ietf_KEYBYTES, '\0');
    sodium->randombytes_buf(key.data(), key.size());
    // Stored before anything is sealed: data sealed with a key that was not kept could never be
    // opened.
    const CredentialChange stored = store(application_, kProtectorTarget, "Quillora Studio device key", key, bound_);
    if (stored != CredentialChange::Done) {
      sodium->sodium_memzero(key.data(), key.size());
      return fail(stored == CredentialChange::Locked ? kKeyStoreLocked : "the key could not be stored");
    }
  }
  // The cipher reads a fixed number of key bytes through a bare pointer, so a stored item of
  // another length must not reach it.
  if (key.size() != crypto_aead_xchacha20poly1305_ietf_KEYBYTES) return fail("the stored key is invalid");
  // Layout: version byte, 24-byte nonce, ciphertext, 16-byte tag. Ten plain bytes give 1 + 24 + 10
  // + 16 = 51.
  std::string sealed(
      1 + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES,
      '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  out[0] = kSealVersion;
  // A new nonce per call, because the key is reused; a nonce this long can be drawn at random
  // without a counter.
  sodium->randombytes_buf(out + 1, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
  unsigned long long length = 0;
  // The entropy is authenticated but not stored in the result, so unprotect has to be given the
  // same bytes. The written length is already known from the layout.
  sodium->crypto_aead_xchacha20poly1305_ietf_encrypt(out + 1 + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &length,
                                                     reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                                                     reinterpret_cast<const unsigned char*>(entropy.data()),
                                                     entropy.size(), nullptr, out + 1,
                                                     reinterpret_cast<const unsigned char*>(key.data()));
  sodium->sodium_memzero(key.data(), key.size());
  return sealed;
}

Result<std::string> SecretServiceProtector::unprotect(const std::string& sealed, const std::string& entropy) {
  const auto& sodium = platform::sodium_library();
  if (!sodium || sodium->sodium_init() < 0) return fail("sodium");
  constexpr size_t header = 1 + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
  // The shortest valid input is 25 + 16 = 41 bytes, an empty text. The size test comes first: it
  // guards sealed[0] and keeps the subtraction for plain from wrapping. Foreign data is turned
  // away before the key store is asked.
  if (sealed.size() < header + crypto_aead_xchacha20poly1305_ietf_ABYTES || sealed[0] != kSealVersion)
    return fail("not sealed by this program");
  auto found = lookup(application_, kProtectorTarget, bound_);
  if (std::holds_alternative<CredentialLocked>(found)) return fail(kKeyStoreLocked);
  auto* key = std::get_if<std::string>(&found);
  // A missing key and an unavailable store both end here. No key is created, as a new one could
  // not open old data.
  if (!key || key->size() != crypto_aead_xchacha20poly1305_ietf_KEYBYTES) return fail("no key");
  const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
  std::string plain(sealed.size() - header - crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
  unsigned long long length = 0;
  // The input after the header includes the tag. A different key, entropy, nonce or ciphertext
  // makes the check fail with a nonzero result.
  const int r = sodium->crypto_aead_xchacha20poly1305_ietf_decrypt(
      reinterpret_cast<unsigned char*>(plain.data()), &length, nullptr, in + header, sealed.size() - header,
      reinterpret_cast<const unsigned char*>(entropy.data()), entropy.size(), in + 1,
      reinterpret_cast<const unsigned char*>(key->data()));
  // Wiped before the result is looked at, so that a failed opening clears the key too.
  sodium->sodium_memzero(key->data(), key->size());
  if (r != 0) return fail("the data does not open with this user's key");
  return plain;
}

}  // namespace quillora::studio
