#include <gtest/gtest.h>

#include <string>

#include "studio/gio_library_linux.hpp"
#include "studio/secret_library_linux.hpp"

using namespace quillora::studio;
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
