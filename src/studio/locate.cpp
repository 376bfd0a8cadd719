/*
 * Finds the engine in a few fixed places around the running program and proves its signature, then
 * that of each runtime library in the engine's own folder. All of them must carry the same signer
 * digest as the engine. The engine's descriptor, opened before the check, travels out in the
 * result so that the program can be started from it. The first failure ends the search with a
 * sentence for the user.
 */
#include "studio/locate.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

namespace quillora::studio {

namespace {

// A regular file, following links; anything unreadable counts as absent.
bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The return after the switch serves a value outside the enumerators.
std::string failure_sentence(SignatureFailure f) {
  switch (f) {
    case SignatureFailure::Untrusted:
      return platform_sentences().signature_untrusted;
    case SignatureFailure::NoProviderData:
      return "Quillora Studio signature has no provider data.";
    case SignatureFailure::NoSigner:
      return "Quillora Studio signature has no signer.";
    case SignatureFailure::NoSigningCertificate:
      return "Quillora Studio signature has no signing certificate.";
    case SignatureFailure::CertificateUnavailable:
      return "Quillora Studio signature certificate is unavailable.";
    case SignatureFailure::CertificateMalformed:
      return "Quillora Studio signature certificate is malformed.";
    case SignatureFailure::HashFailed:
      return "Quillora Studio could not identify its signer.";
    case SignatureFailure::DigestLength:
      return "Quillora Studio signer identity is invalid.";
  }
  return platform_sentences().signature_untrusted;
}

}  // namespace

// The file is opened once and the verifier gets that descriptor. Handing the same one to `keep`
// ties what is started later to what was checked, even if the path has since been replaced. `keep`
// is left untouched on failure; without it the file is closed on return.
Result<SignerDigest> verify_studio_signature(CodeSignatureVerifier& verifier, const std::string& path, UniqueFd* keep) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!file) return fail(failure_sentence(SignatureFailure::Untrusted));
  auto r = verifier.verify(path, file.get());
  if (const auto* f = std::get_if<SignatureFailure>(&r)) return fail(failure_sentence(*f));
  if (keep) *keep = std::move(file);
  return std::get<SignerDigest>(r);
}

Result<VerifiedEngine> locate_studio_engine(const StudioServices& services) {
  namespace fs = std::filesystem;
  auto exe = services.executable_path();
  if (!exe) return fail(exe.error());
  const fs::path base = fs::path(*exe).parent_path();
  if (base.empty()) return fail("Quillora executable has no parent directory");
  // The order is the preference: an engine beside the host wins over one in "binaries". Only the
  // first regular file is considered, so a bad signature there fails the whole call and does not
  // move on to the next place.
  const fs::path candidates[] = {base / kEngineFileName, base / "binaries" / kEngineFileName,
                                 base / "resources" / kEngineFileName,
                                 base / "resources" / "binaries" / kEngineFileName};
  std::string engine;
  for (const auto& c : candidates) {
    if (is_regular_file(c.string())) {
      engine = c.string();
      break;
    }
  }
  if (engine.empty()) return fail("The signed Quillora Studio engine is not installed in this build.");
  VerifiedEngine found{engine, UniqueFd()};
  auto digest = verify_studio_signature(services.verifier, engine, &found.file);
  if (!digest) return fail(digest.error());
  // Taken from the engine's path, not the host's: an engine found in "resources/binaries" needs
  // its libraries there too.
  const fs::path folder = fs::path(engine).parent_path();
  if (folder.empty()) return fail("Quillora Studio has no runtime directory.");
  for (const char* library : kRuntimeLibraries) {
    const std::string path = (folder / library).string();
    if (!is_regular_file(path)) return fail("Quillora Studio is missing a required signed runtime.");
    auto d = verify_studio_signature(services.verifier, path);
    if (!d) return fail(d.error());
    // A valid signature is not enough, since a library signed by somebody else would pass the
    // check above.
    if (*d != *digest) return fail("Quillora Studio runtimes must use the same signing certificate.");
  }
  return found;
}

}  // namespace quillora::studio
