/*
 * Opens two crypto libraries at run time through open_library and checks the error for a missing
 * file, a missing function and a complete library. libz.so.1 plays the second role: it loads but
 * lacks the functions, so the error must name one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/crypto_library.hpp"
#include "platform/sodium_library.hpp"

using namespace quillora::platform;

// A library that is not installed, or one without a function of the table, gives no table and says which.
TEST(SharedLibrary, MissingLibraryOrFunctionIsNamedNotCalled) {
  const std::function<std::string(const char*)> crypto = [](const char* s) {
    auto r = open_library<CryptoLibrary>(s);
    return r ? std::string() : r.error();
  };
  const std::function<std::string(const char*)> sodium = [](const char* s) {
    auto r = open_library<SodiumLibrary>(s);
    return r ? std::string() : r.error();
  };
  const struct {
    std::function<std::string(const char*)> open;
    const char* soname;
    std::string expected;
  } cases[] = {
      {crypto, "libquillora-absent.so.1", "libquillora-absent.so.1 could not be loaded: "},
      {crypto, "libz.so.1", "libz.so.1 has no BIO_free_all"},
      {crypto, CryptoLibrary::kSoname, ""},
      {sodium, "libquillora-absent.so.1", "libquillora-absent.so.1 could not be loaded: "},
      {sodium, "libz.so.1", "libz.so.1 has no crypto_aead_xchacha20poly1305_ietf_decrypt"},
      {sodium, SodiumLibrary::kSoname, ""},
  };
  for (const auto& c : cases) {
    const std::string error = c.open(c.soname);
    // Compares only the start, since the text after "could not be loaded: " is left open. For an
    // expected "" this compares nothing, so the next check demands that the error itself is empty.
    EXPECT_EQ(error.substr(0, c.expected.size()), c.expected) << c.soname;
    EXPECT_EQ(error.empty(), c.expected.empty()) << c.soname << ": " << error;
  }
}
