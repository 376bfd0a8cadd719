/*
 * Supplies the Linux wording of Studio's failures and tells which of GIO, libsecret and libsodium
 * could not be opened. missing_store_libraries() builds the list of those, and
 * naming_missing_libraries() puts such a list in brackets at the end of a sentence.
 */
#include <cstdio>
#include <mutex>

#include "platform/sodium_library.hpp"
#include "studio/gio_library_linux.hpp"
#include "studio/platform.hpp"
#include "studio/secret_library_linux.hpp"

namespace quillora::studio {

const PlatformSentences& platform_sentences() {
  // Filled by position, so the order has to follow the members of PlatformSentences.
  static const PlatformSentences sentences{
      "The system could not create a Studio device binding.",
      "The system keyring could not protect the Studio device binding.",
      "The system keyring could not unlock the Studio device binding.",
      "The system keyring returned an empty Studio device binding.",
      "The system keyring (Secret Service) could not read the external output settings.",
      "The system keyring (Secret Service) rejected the external output settings.",
      "The system keyring (Secret Service) could not forget the external output.",
      "Studio could not enumerate the system's cameras.",
      "Studio could not enumerate the system's capture sources.",
      "Quillora Studio failed signature verification.",
      "The system time is invalid.",
  };
  return sentences;
}

namespace {

// "libsecret-1.so.0 could not be loaded: <loader text>" → what is missing, without the loader's text.
template <typename Table>
void note_missing(const Result<Table>& opened, std::once_flag& logged, std::string& missing) {
  if (opened) return;
  const std::string& why = opened.error();
  // The full reason goes to stderr once per library, while `missing` is built anew on each call.
  std::call_once(logged, [&why] { std::fprintf(stderr, "Quillora Studio: %s\n", why.c_str()); });
  if (!missing.empty()) missing += ", ";
  // Without a ": " the whole reason is kept, as substr() then runs to the end.
  missing += why.substr(0, why.find(": "));
}

}  // namespace

std::string missing_store_libraries() {
  static std::once_flag gio_logged, secret_logged, sodium_logged;
  std::string missing;
  note_missing(gio_library(), gio_logged, missing);
  note_missing(secret_library(), secret_logged, missing);
  note_missing(platform::sodium_library(), sodium_logged, missing);
  return missing;
}

std::string naming_missing_libraries(const std::string& sentence, const std::string& missing) {
  if (missing.empty()) return sentence;
  // The full stop moves behind the bracket: "It failed." with "libx missing" becomes "It failed
  // (libx missing)."
  const bool stop = !sentence.empty() && sentence.back() == '.';
  return (stop ? sentence.substr(0, sentence.size() - 1) : sentence) + " (" + missing + ").";
}

}  // namespace quillora::studio
