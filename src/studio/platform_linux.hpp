#pragma once
// Linux backends of the Studio platform seam.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "studio/platform.hpp"

namespace quillora::studio {

// How long one call to the user's service manager may take before it is given up.
inline constexpr std::chrono::milliseconds kUserManagerBound{5000};

// Scopes of the user's systemd manager, asked on the session bus (a private connection per call).
class SystemdUserScopes final : public UserScopes {
 public:
  explicit SystemdUserScopes(std::string description, std::chrono::milliseconds bound = kUserManagerBound)
      : description_(std::move(description)), bound_(bound) {}
  Result<bool> start_scope(const std::string& unit, int pid) override;
  void stop_scope(const std::string& unit) override;

 private:
  std::string description_;
  std::chrono::milliseconds bound_;
};

// fork + fexecve of the verified descriptor under a supervisor (a child subreaper that ends the whole
// tree when the program ends, when asked, or when the host is gone). With `scopes`, the supervisor is
// put into a scope of its own before it starts the program, and a stop of the child also stops that
// scope; when the manager refuses, one line goes to `log` and the supervisor alone contains the tree.
// The program gets its own process group, every signal at its default and only the requested standard
// streams. Piped streams are socket pairs, so a write to a dead child fails instead of raising SIGPIPE.
class LinuxProcessLauncher final : public ProcessLauncher {
 public:
  explicit LinuxProcessLauncher(UserScopes* scopes = nullptr, std::function<void(const std::string&)> log = {});
  std::variant<std::unique_ptr<ChildProcess>, int> spawn(const SpawnRequest& request) override;

 private:
  std::string contain(int supervisor);
  UserScopes* scopes_;
  std::function<void(const std::string&)> log_;
};

// Unix sockets in one private folder (0700, owned by this user), checked with SO_PEERCRED.
class LinuxChannelFactory final : public ChannelFactory {
 public:
  explicit LinuxChannelFactory(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::variant<std::unique_ptr<ChannelListener>, int> create(const std::string& name) override;
  // $XDG_RUNTIME_DIR/quillora-studio, else a per-user folder under the temporary folder.
  static std::filesystem::path default_folder();

 private:
  std::filesystem::path folder_;
};

// A connected socket as a channel stream (the host side of the engine's channel, and socket pairs in tests).
std::unique_ptr<ChannelConnection> socket_connection(UniqueFd fd);

// Detached CMS signatures: "<file>.p7s" (DER) beside each file, verified with OpenSSL against the trust
// store (a PEM bundle; empty: the system's default store), without network access. The signing
// certificate must allow code signing.
class CmsSignatureVerifier final : public CodeSignatureVerifier {
 public:
  explicit CmsSignatureVerifier(std::string trust_bundle) : trust_bundle_(std::move(trust_bundle)) {}
  std::variant<SignerDigest, SignatureFailure> verify(const std::string& path, int fd) override;

 private:
  std::string trust_bundle_;
};

// A JSON file (0600, written atomically) of typed values.
class JsonValueStore final : public UserValueStore {
 public:
  explicit JsonValueStore(std::filesystem::path file) : file_(std::move(file)) {}
  Result<void> open() override;
  ValueRead read(const std::string& name) override;
  Result<void> write(const std::string& name, const StoredValue& value) override;
  Result<void> remove(const std::string& name) override;

 private:
  std::filesystem::path file_;
};

// How long one Secret Service operation may take before it is given up.
inline constexpr std::chrono::milliseconds kSecretServiceBound{5000};

// Sealed with XChaCha20-Poly1305 under a per-user key that only the Secret Service keeps; the entropy
// is the associated data. The key is made on first protection, in the default collection. Never
// prompts: a locked or missing default collection answers kKeyStoreLocked.
class SecretServiceProtector final : public UserDataProtector {
 public:
  explicit SecretServiceProtector(std::string application, std::chrono::milliseconds bound = kSecretServiceBound)
      : application_(std::move(application)), bound_(bound) {}
  Result<std::string> protect(const std::string& plain, const std::string& entropy) override;
  Result<std::string> unprotect(const std::string& sealed, const std::string& entropy) override;

 private:
  std::string application_;
  std::chrono::milliseconds bound_;
};

// Generic credentials as Secret Service items, written to the default (login) collection; never prompts.
class SecretServiceCredentials final : public CredentialStore {
 public:
  explicit SecretServiceCredentials(std::string application, std::chrono::milliseconds bound = kSecretServiceBound)
      : application_(std::move(application)), bound_(bound) {}
  CredentialChange write(const std::string& target, const std::string& user, const std::string& blob) override;
  CredentialRead read(const std::string& target) override;
  CredentialChange remove(const std::string& target) override;

 private:
  std::string application_;
  std::chrono::milliseconds bound_;
};

class SystemRandom final : public RandomSource {
 public:
  bool fill(uint8_t* out, size_t n) override;
};

class SystemClock final : public Clock {
 public:
  int64_t unix_nanoseconds() override;
};

}  // namespace quillora::studio
