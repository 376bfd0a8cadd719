/*
 * Supplies the Windows wording of Studio's failures. missing_store_libraries() has nothing to
 * report here, so a sentence passed with its answer through naming_missing_libraries() comes back
 * unchanged.
 */
#include "studio/platform.hpp"

namespace quillora::studio {

const PlatformSentences& platform_sentences() {
  // Filled by position, so swapping two lines would silently swap the sentences shown.
  static const PlatformSentences sentences{
      "Windows could not create a Studio device binding.",
      "Windows could not protect the Studio device binding.",
      "Windows could not unlock the Studio device binding.",
      "Windows returned an empty Studio device binding.",
      "Windows Credential Manager could not read the external output settings.",
      "Windows Credential Manager rejected the external output settings.",
      "Windows Credential Manager could not forget the external output.",
      "Studio could not enumerate Windows cameras.",
      "Studio could not enumerate Windows capture sources.",
      "Quillora Studio failed Windows signature verification.",
      "Windows system time is invalid.",
  };
  return sentences;
}

// The stores' functions are part of the system itself.
std::string missing_store_libraries() { return {}; }

std::string naming_missing_libraries(const std::string& sentence, const std::string& missing) {
  if (missing.empty()) return sentence;
  // The emptiness check guards back(), which must not be called on an empty string. A closing full
  // stop is dropped here, as the bracket brings its own.
  const bool stop = !sentence.empty() && sentence.back() == '.';
  return (stop ? sentence.substr(0, sentence.size() - 1) : sentence) + " (" + missing + ").";
}

}  // namespace quillora::studio
