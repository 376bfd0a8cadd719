#pragma once
// The Studio host's view of the operating system: code signatures, child processes and their private
// channel, the user's value store, data protection, the credential store, random bytes and the clock.
// Linux backends live in *_linux.cpp; tests supply fakes where a real backend cannot be steered.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/result.hpp"

namespace quillora::studio {

// "<strerror> (os error N)", the system's own text for the log.
std::string os_error_text(int error_number);
// "<what>: <a plain reason>." (or "<what>." when there is none to give) for a failed system call; the
// system's own text goes to the log.
std::string failure_sentence(const std::string& what, int error_number);

// ---- Sentences that name the system's own services ----
// Each platform's backend words them for what it really uses.
struct PlatformSentences {
  const char* binding_not_created;    // the system's random source failed
  const char* binding_not_protected;  // data protection refused to seal the device secret
  const char* binding_not_unlocked;   // ... or to unseal it
  const char* binding_empty;          // it handed back nothing
  const char* output_unreadable;      // the credential store could not read the external output
  const char* output_rejected;        // ... refused to keep it
  const char* output_not_forgotten;   // ... could not remove it
  const char* cameras_not_listed;
  const char* capture_sources_not_listed;
  const char* signature_untrusted;
  const char* system_time_invalid;
};
const PlatformSentences& platform_sentences();

// The system libraries the stores need that could not be opened ("libsecret-1.so.0 could not be
// loaded"), joined; empty when every one opened. Each failure is logged once, with the loader's reason.
std::string missing_store_libraries();
// `sentence` with what is missing added before its full stop: "… settings (libsecret-1.so.0 could not
// be loaded)."; unchanged when nothing is missing.
std::string naming_missing_libraries(const std::string& sentence, const std::string& missing);

// An owned file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int f = fd_;
    fd_ = -1;
    return f;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

using Deadline = std::chrono::steady_clock::time_point;
inline Deadline deadline_in(std::chrono::milliseconds ms) { return std::chrono::steady_clock::now() + ms; }

// ---- Code signatures ----
using SignerDigest = std::array<uint8_t, 32>;

// Why a file's signature gives no signer digest, in the order the checks run.
enum class SignatureFailure {
  Untrusted,               // missing, invalid or untrusted signature
  NoProviderData,          // the signature holds no signed data
  NoSigner,                // no signer in it
  NoSigningCertificate,    // the signer's certificate is not in it
  CertificateUnavailable,  // the certificate cannot be encoded
  CertificateMalformed,    // its encoding is empty or over 1 MiB
  HashFailed,              // the digest could not be computed
  DigestLength,            // the digest is not 32 bytes
};

class CodeSignatureVerifier {
 public:
  virtual ~CodeSignatureVerifier() = default;
  // Verifies the file open as `fd` (found at `path`; its detached signature lies beside it).
  virtual std::variant<SignerDigest, SignatureFailure> verify(const std::string& path, int fd) = 0;
};

// ---- Child processes ----
struct SpawnRequest {
  int program_fd = -1;            // the verified program, started from this descriptor
  std::string program_path;       // its path, argv[0]
  std::vector<std::string> args;  // after argv[0]
  std::vector<std::string> env;   // the complete environment, "NAME=value"
  bool pipe_stdin = false;        // else /dev/null
  bool pipe_stdout = false;       // else /dev/null; standard error always goes to /dev/null
};

// A started child in a container of its own (its own process group; it dies with the host).
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  virtual int pid() const = 0;
  // Readable once the child has ended (usable in poll).
  virtual int exit_fd() const = 0;
  // -1 when the standard stream is not piped or was closed.
  virtual int stdin_fd() const = 0;
  virtual int stdout_fd() const = 0;
  virtual void close_stdin() = 0;
  // Ends the child and everything in its container.
  virtual void kill_tree() = 0;
  // The exit code once it has ended (a signal counts as 128 + its number); none when the deadline passes.
  virtual std::optional<int> wait(Deadline deadline) = 0;
};

// Transient scope units of the user's service manager: a cgroup of its own for each started program.
class UserScopes {
 public:
  virtual ~UserScopes() = default;
  // Moves process `pid` into the new scope `unit`, whose stop kills every process in its cgroup at once.
  // Answers true once the manager has done it, false when there is no user manager to ask, or why the
  // manager refused (a short text without secrets).
  virtual Result<bool> start_scope(const std::string& unit, int pid) = 0;
  // Stops the unit, ending whatever is left in it; a unit that is gone already is no error.
  virtual void stop_scope(const std::string& unit) = 0;
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // The error is the system's error number.
  virtual std::variant<std::unique_ptr<ChildProcess>, int> spawn(const SpawnRequest& request) = 0;
};

// ---- The private channel between the host and its engine ----
// A connected byte stream. Every call is bounded by its deadline; a failed call answers the system's
// error number (ETIMEDOUT when the deadline passed), a closed peer answers 0 bytes.
class ChannelStream {
 public:
  virtual ~ChannelStream() = default;
  virtual std::variant<size_t, int> read_some(char* buffer, size_t n, Deadline deadline) = 0;
  virtual std::variant<size_t, int> write_some(const char* data, size_t n, Deadline deadline) = 0;
};

class ChannelConnection : public ChannelStream {
 public:
  // The process id of the connected peer, or the system's error number.
  virtual std::variant<int, int> peer_pid() = 0;
  virtual void disconnect() = 0;
};

// A listening channel with a unique name that accepts exactly one local client.
class ChannelListener {
 public:
  virtual ~ChannelListener() = default;
  // The full name the client opens (QUILLORA_STUDIO_PIPE).
  virtual const std::string& name() const = 0;
  // Waits for the first client until the deadline or until `abort_fd` becomes readable (the child ended).
  // Errors: the system's error number; ETIMEDOUT on the deadline, ECHILD when aborted.
  virtual std::variant<std::unique_ptr<ChannelConnection>, int> accept(Deadline deadline, int abort_fd) = 0;
};

class ChannelFactory {
 public:
  virtual ~ChannelFactory() = default;
  // Creates the channel `name` (fails when that name exists already); the error is the system's error number.
  virtual std::variant<std::unique_ptr<ChannelListener>, int> create(const std::string& name) = 0;
};

// ---- The user's value store (the registry key of the Studio device binding) ----
enum class ValueType { Binary, String, ExpandString, MultiString, Dword, Qword };

struct StoredValue {
  ValueType type = ValueType::Binary;
  std::string bytes;  // the value's true size
};

// Not found, unreadable, or the value.
struct ValueNotFound {};
struct ValueUnreadable {};
using ValueRead = std::variant<StoredValue, ValueNotFound, ValueUnreadable>;

class UserValueStore {
 public:
  virtual ~UserValueStore() = default;
  // Opens the store, creating it when missing.
  virtual Result<void> open() = 0;
  virtual ValueRead read(const std::string& name) = 0;
  virtual Result<void> write(const std::string& name, const StoredValue& value) = 0;
  virtual Result<void> remove(const std::string& name) = 0;
};

// What a protector answers when its key store is locked or has no default keyring yet: opening it would
// ask the user, which the stores here never do.
inline constexpr const char* kKeyStoreLocked = "the key store is locked";

// Protects data for the current user only; never prompts.
class UserDataProtector {
 public:
  virtual ~UserDataProtector() = default;
  virtual Result<std::string> protect(const std::string& plain, const std::string& entropy) = 0;
  virtual Result<std::string> unprotect(const std::string& sealed, const std::string& entropy) = 0;
};

// ---- The credential store (one generic credential per target name) ----
// The store never prompts: a locked store (or one without a default keyring yet) answers Locked.
struct CredentialNotFound {};
struct CredentialError {};
struct CredentialLocked {};
using CredentialRead = std::variant<std::string, CredentialNotFound, CredentialError, CredentialLocked>;
enum class CredentialChange { Done, Failed, Locked };

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  virtual CredentialChange write(const std::string& target, const std::string& user, const std::string& blob) = 0;
  virtual CredentialRead read(const std::string& target) = 0;
  // Done when removed or not there.
  virtual CredentialChange remove(const std::string& target) = 0;
};

// ---- Random bytes and the clock ----
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual bool fill(uint8_t* out, size_t n) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Nanoseconds since 1970-01-01 00:00 UTC; negative before it.
  virtual int64_t unix_nanoseconds() = 0;
};

}  // namespace quillora::studio
