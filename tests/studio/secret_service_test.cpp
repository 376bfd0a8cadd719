// Against a real Secret Service: run by with_keyring.sh inside its own D-Bus session and home.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/stat.h>

#include "harness.hpp"
#include "studio/device_binding.hpp"
#include "studio/outputs.hpp"

using namespace quillora::studio;
using namespace quillora::studio::testing;

namespace {

// HOME must be set before this runs: getenv returns null otherwise, and a path cannot be built
// from null.
fs::path home() { return std::getenv("HOME"); }

// The value file lies in the home, not in `dir`, and the keyring belongs to the bus session, so
// what a test stores outlasts its RealStores. `services` is built from the members above it and
// must stay declared last, as members are initialised in declaration order.
struct RealStores {
  TempDir dir;
  FakeVerifier verifier;
  FakeClock clock;
  SystemRandom random;
  JsonValueStore values{home() / "data" / "com.quillora.portal" / "studio.json"};
  SecretServiceProtector protector{"com.quillora.portal"};
  SecretServiceCredentials credentials{"com.quillora.portal"};
  LinuxProcessLauncher launcher;
  LinuxChannelFactory channels{dir.path()};
  StudioServices services{[] { return Result<std::string>(fail("unused")); },
                          verifier,
                          launcher,
                          channels,
                          clock,
                          random,
                          values,
                          protector,
                          credentials};
};

// Every file under the home whose bytes contain `needle`.
std::vector<std::string> files_containing(const std::string& needle) {
  std::vector<std::string> found;
  // Directories that may not be opened are skipped instead of ending the walk with an exception.
  for (auto it = fs::recursive_directory_iterator(home(), fs::directory_options::skip_permission_denied);
       it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file() && read_file(it->path()).find(needle) != std::string::npos) found.push_back(it->path());
  return found;
}

}  // namespace

TEST(SecretService, DeviceBinding) {
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run through with_keyring.sh";
  RealStores s;
  const auto first = load_device_binding(s.services);
  ASSERT_TRUE(first) << first.error();
  const fs::path store = home() / "data" / "com.quillora.portal" / "studio.json";
  struct stat st {};
  ASSERT_EQ(::stat(store.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: the owner may read and write,
  // group and others get nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string written = read_file(store);

  EXPECT_EQ(load_device_binding(s.services).value(), *first);
  EXPECT_EQ(read_file(store), written) << "the second call writes nothing";

  // Another user's key (a fresh protector key) cannot open the stored value.
  ASSERT_EQ(s.credentials.remove("Studio device protector key"), CredentialChange::Done);
  EXPECT_EQ(load_device_binding(s.services).error(), "The system keyring could not unlock the Studio device binding.");
  EXPECT_EQ(read_file(store), written) << "an unreadable secret is never replaced";

  // With the key and the sealed value both gone there is nothing left to open, so the next load
  // makes a new binding, which must differ from the first.
  ASSERT_TRUE(s.values.remove(kProtectedBindingValue));
  const auto renewed = load_device_binding(s.services);
  ASSERT_TRUE(renewed) << renewed.error();
  EXPECT_NE(*renewed, *first);
}

TEST(SecretService, RtmpsKeyNeverInAPlainFile) {
  RealStores s;
  const std::string key = "sk_live_8f3a1c9e4b7d2f6a";
  ASSERT_TRUE(studio_rtmp_save(s.services, "rtmps://ingest.example/app", key));
  EXPECT_EQ(studio_rtmp_configured(s.services).value(), true);
  auto stored = read_rtmp_credential(s.services);
  // Two checks in one: the read itself succeeded, and it found a credential.
  ASSERT_TRUE(stored && stored->has_value());
  EXPECT_EQ((*stored)->stream_key, key);
  // The search has to run while the key is stored; after the clear below, an empty list would
  // prove nothing.
  EXPECT_EQ(files_containing(key), std::vector<std::string>{});
  ASSERT_TRUE(studio_rtmp_clear(s.services));
  EXPECT_EQ(studio_rtmp_configured(s.services).value(), false);
  // Clearing when nothing is stored counts as success.
  EXPECT_TRUE(studio_rtmp_clear(s.services));
}

// A locked default collection: nothing asks to unlock it, every operation answers a sentence.
TEST(SecretService, LockedKeyringIsNeverOpenedByAPrompt) {
  RealStores s;
  // Both items are stored while the keyring is open, so the refusals below come from the lock and
  // not from missing items.
  ASSERT_TRUE(load_device_binding(s.services));
  ASSERT_TRUE(studio_rtmp_save(s.services, "rtmps://ingest.example/app", "sk_1"));
  GError* error = nullptr;
  // Without this flag the collections would not be loaded and the list taken below would be empty.
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
  ASSERT_NE(service, nullptr);
  GList* collections = secret_service_get_collections(service);
  // The call returns how many collections it locked. Nothing here unlocks them again, so a test
  // that ran later in the same bus session would find them locked.
  ASSERT_GT(secret_service_lock_sync(service, collections, nullptr, nullptr, &error), 0)
      << (error ? error->message : "");
  // The caller owns both the list and a reference to each collection in it.
  g_list_free_full(collections, g_object_unref);
  g_object_unref(service);

  EXPECT_EQ(load_device_binding(s.services).error(), "Unlock your keyring to use the Studio device binding.");
  EXPECT_EQ(studio_rtmp_configured(s.services).error(), "Unlock your keyring to read the external output settings.");
  EXPECT_EQ(studio_rtmp_save(s.services, "rtmps://ingest.example/app", "sk_2").error(),
            "Unlock your keyring to save the external output settings.");
  EXPECT_EQ(studio_rtmp_clear(s.services).error(), "Unlock your keyring to forget the external output.");
}

// No default collection yet (run with --no-default-keyring): making one would ask for a password.
TEST(NoDefaultKeyring, AnswersInsteadOfPrompting) {
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run through with_keyring.sh --no-default-keyring";
  RealStores s;
  EXPECT_EQ(load_device_binding(s.services).error(), "Unlock your keyring to create the Studio device binding.");
  EXPECT_TRUE(std::holds_alternative<ValueNotFound>(s.values.read(kProtectedBindingValue))) << "no binding was kept";
  EXPECT_EQ(studio_rtmp_save(s.services, "rtmps://ingest.example/app", "sk_1").error(),
            "Unlock your keyring to save the external output settings.");
  // With no collection the lookup finds nothing and answers false, unlike the locked keyring
  // above, where the same call is an error.
  EXPECT_EQ(studio_rtmp_configured(s.services).value(), false);
}
