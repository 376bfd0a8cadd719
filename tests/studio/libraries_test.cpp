#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fakes.hpp"
#include "studio/gio_library_linux.hpp"
#include "studio/outputs.hpp"
#include "studio/platform_linux.hpp"
#include "studio/secret_library_linux.hpp"

using namespace quillora::studio;
using namespace quillora::studio::testing;
using quillora::platform::open_library;

// The session bus and key store libraries are opened on first use: one that is missing, or lacks a function
// of the table, is named, not called.
TEST(Libraries, BusAndKeyStoreLibrariesThatCannotBeOpenedAreNamed) {
  const struct {
    std::string error;
    std::string expected;
  } cases[] = {
      {open_library<GioLibrary>("libquillora-absent.so.1").error(), "libquillora-absent.so.1 could not be loaded: "},
      {open_library<GioLibrary>("libz.so.1").error(), "libz.so.1 has no g_cancellable_cancel"},
      {open_library<SecretLibrary>("libquillora-absent.so.1").error(), "libquillora-absent.so.1 could not be loaded: "},
      {open_library<SecretLibrary>("libz.so.1").error(), "libz.so.1 has no secret_collection_for_alias_sync"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.substr(0, c.expected.size()), c.expected);
  EXPECT_TRUE(gio_library()) << gio_library().error();
  EXPECT_TRUE(secret_library()) << secret_library().error();
}

// Run with a broken key store library first on the library path (QUILLORA_TEST_BROKEN_LIBRARY names it):
// the Studio commands say what is missing, and the log names the library and the loader's reason once.
TEST(Libraries, AKeyStoreLibraryThatCannotBeOpenedIsNamedAndLoggedOnce) {
  const char* broken = std::getenv("QUILLORA_TEST_BROKEN_LIBRARY");
  if (!broken) GTEST_SKIP() << "runs under the broken-library test";
  TempDir dir;
  FakeSystem fakes{dir.path() / "run"};
  SecretServiceCredentials credentials("Quillora Studio", 2000ms);
  StudioServices services([&] { return Result<std::string>((dir.path() / "quillora").string()); }, fakes.verifier,
                          fakes.launcher, fakes.channels, fakes.clock, fakes.random, fakes.values, fakes.protector,
                          credentials);
  const std::string missing = std::string(broken) + " has no secret_collection_for_alias_sync";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(studio_rtmp_configured(services).error(),
            "The system keyring (Secret Service) could not read the external output settings (" + missing + ").");
  EXPECT_EQ(studio_rtmp_save(services, "rtmps://ingest.example/app", "sk_1").error(),
            "The system keyring (Secret Service) rejected the external output settings (" + missing + ").");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "Quillora Studio: " + missing + "\n");
}

TEST(Libraries, SentencesNameWhatIsMissing) {
  EXPECT_EQ(naming_missing_libraries("Studio capability verification is unavailable.", ""),
            "Studio capability verification is unavailable.");
  EXPECT_EQ(
      naming_missing_libraries("Studio capability verification is unavailable.", "libsodium.so.23 could not be loaded"),
      "Studio capability verification is unavailable (libsodium.so.23 could not be loaded).");
}
