#pragma once
// Fakes of the Studio platform seam, temporary folders, and checks on processes.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "studio/locate.hpp"
#include "studio/platform_linux.hpp"
#include "studio/state.hpp"

namespace quillora::studio::testing {

namespace fs = std::filesystem;
using nlohmann::json;
using quillora::fail;
using quillora::Result;
using namespace std::chrono_literals;

class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X characters in place, so the template has to be a writable string
    // rather than a constant.
    std::string tmpl = (fs::temp_directory_path() / "quillora-studio-test-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which matters because an exception
    // leaving a destructor would end the test process.
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
inline void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // text can be read back as soon as the function returns.
  std::ofstream(p, std::ios::binary) << text;
}

// Two of these digests are equal exactly when their byte is, so digest_of(7) matches the
// verifier's fallback and digest_of(8) is a different signer.
inline SignerDigest digest_of(uint8_t b) {
  SignerDigest d{};
  d.fill(b);
  return d;
}

// A map from path to outcome (a digest, or a failure), and the paths it was asked about.
class FakeVerifier final : public CodeSignatureVerifier {
 public:
  std::map<std::string, std::variant<SignerDigest, SignatureFailure>> outcomes;
  // A path missing from `outcomes` verifies successfully as signer 7, so a test that wants a
  // failure has to list the path or change this value.
  std::variant<SignerDigest, SignatureFailure> fallback = digest_of(7);
  std::vector<std::string> calls;
  std::variant<SignerDigest, SignatureFailure> verify(const std::string& path, int) override {
    // Recorded before the lookup, so paths that end in a failure or in the fallback are listed
    // too, in call order and with repeats.
    calls.push_back(path);
    auto it = outcomes.find(path);
    return it == outcomes.end() ? fallback : it->second;
  }
};

class FakeValueStore final : public UserValueStore {
 public:
  bool open_fails = false;
  bool write_fails = false;
  bool remove_fails = false;
  std::map<std::string, StoredValue> values;
  std::set<std::string> unreadable;
  // Counts successful writes only, because a refused write returns before the increment.
  int writes = 0;
  Result<void> open() override {
    if (open_fails) return fail("open");
    return {};
  }
  ValueRead read(const std::string& name) override {
    // This wins over a stored value, so a test can make an existing entry unreadable without
    // erasing it.
    if (unreadable.count(name)) return ValueUnreadable{};
    auto it = values.find(name);
    if (it == values.end()) return ValueNotFound{};
    return it->second;
  }
  Result<void> write(const std::string& name, const StoredValue& value) override {
    if (write_fails) return fail("write");
    ++writes;
    values[name] = value;
    return {};
  }
  Result<void> remove(const std::string& name) override {
    if (remove_fails) return fail("remove");
    // Erasing an absent name does nothing, so removing twice succeeds both times.
    values.erase(name);
    return {};
  }
};

// Reversible "protection" that marks its output, so a foreign value fails to unprotect.
class FakeProtector final : public UserDataProtector {
 public:
  bool protect_fails = false;
  bool empty_result = false;
  bool locked = false;
  std::string last_entropy;
  Result<std::string> protect(const std::string& plain, const std::string& entropy) override {
    last_entropy = entropy;
    if (locked) return fail(kKeyStoreLocked);
    if (protect_fails) return fail("protect");
    if (empty_result) return std::string();
    // Plain text "k" under entropy "e" becomes "sealed:e:k". Unprotecting that with entropy "f"
    // looks for the prefix "sealed:f:" and fails, so a mismatch of entropy shows up as an error.
    return "sealed:" + entropy + ":" + plain;
  }
  Result<std::string> unprotect(const std::string& sealed, const std::string& entropy) override {
    last_entropy = entropy;
    const std::string prefix = "sealed:" + entropy + ":";
    if (locked) return fail(kKeyStoreLocked);
    if (sealed.rfind(prefix, 0) != 0) return fail("unprotect");
    // Checked after the prefix, so even with `empty_result` set a foreign value still fails
    // instead of giving an empty string.
    if (empty_result) return std::string();
    return sealed.substr(prefix.size());
  }
};

class FakeCredentials final : public CredentialStore {
 public:
  std::map<std::string, std::pair<std::string, std::string>> items;  // target -> (user, blob)
  bool write_fails = false, read_fails = false, remove_fails = false, locked = false;
  std::function<void()> before_write;  // runs first in every write
  CredentialChange write(const std::string& target, const std::string& user, const std::string& blob) override {
    // The hook runs before the flags are looked at, so it can set `locked` or `write_fails` and
    // change the outcome of this very write, or alter `items` just ahead of it.
    if (before_write) before_write();
    if (locked) return CredentialChange::Locked;
    if (write_fails) return CredentialChange::Failed;
    items[target] = {user, blob};
    return CredentialChange::Done;
  }
  CredentialRead read(const std::string& target) override {
    if (locked) return CredentialLocked{};
    if (read_fails) return CredentialError{};
    auto it = items.find(target);
    if (it == items.end()) return CredentialNotFound{};
    return it->second.second;
  }
  CredentialChange remove(const std::string& target) override {
    if (locked) return CredentialChange::Locked;
    if (remove_fails) return CredentialChange::Failed;
    items.erase(target);
    return CredentialChange::Done;
  }
};

class FakeClock final : public Clock {
 public:
  int64_t now_ns = 1'700'000'000'000'000'000;
  bool advance = true;
  int64_t unix_nanoseconds() override {
    // The value is taken before the step, so the first call returns the starting time and the
    // second returns it plus 1000 ns. Successive readings therefore differ unless `advance` is
    // false, which freezes the clock.
    const int64_t v = now_ns;
    if (advance) now_ns += 1000;
    return v;
  }
};

class FakeRandom final : public RandomSource {
 public:
  bool fails = false;
  uint8_t next = 0;
  bool fill(uint8_t* out, size_t n) override {
    if (fails) return false;
    // The counter carries on between calls: two fills of four bytes give 0 to 3 and then 4 to 7.
    // It wraps from 255 to 0, so output repeats after 256 bytes. A failing call leaves both the
    // buffer and the counter untouched.
    for (size_t i = 0; i < n; ++i) out[i] = next++;
    return true;
  }
};

// Windows as the shell would make them, recorded. `on_ui` false with `stall` true models a UI thread
// that never runs queued work.
class FakeWindows final : public quillora::platform::NativeWindows {
 public:
  struct Surface {
    int64_t parent = 0;
    bool shown = false;
    int left = 0, top = 0, width = 1, height = 1;
  };
  bool on_ui = true;
  bool stall = false;
  bool open_fails = false;
  bool show_fails = false;
  std::map<std::string, int64_t> handles{{"main", 0x1000}};
  std::map<int64_t, Surface> surfaces;
  std::vector<quillora::platform::IsolatedWebWindowSpec> opened;
  std::vector<std::string> destroyed;
  std::vector<std::function<void()>> stalled;
  // Shared by surfaces and windows, so a handle from one is not reused for the other.
  int64_t next_handle = 0x5000;

  bool on_ui_thread() const override { return on_ui; }
  bool post(std::function<void()> task) override {
    if (stall) {
      // The task is accepted and kept but not run, so a caller that waits for its effect gets none
      // unless the test runs it from `stalled`.
      stalled.push_back(std::move(task));
      return true;
    }
    // The task runs on a detached thread, possibly after post() has returned, so whatever it
    // refers to has to stay alive until it finishes.
    std::thread(std::move(task)).detach();
    return true;
  }
  Result<int64_t> native_handle(const std::string& label) override {
    auto it = handles.find(label);
    if (it == handles.end()) return fail("no window");
    return it->second;
  }
  Result<int64_t> create_child_surface(int64_t parent) override {
    const int64_t h = next_handle++;
    surfaces[h] = Surface{parent};
    return h;
  }
  Result<void> show_surface(int64_t surface, int left, int top, int width, int height) override {
    if (show_fails) return fail("show");
    // The entry is rebuilt whole, with the parent carried over from the old one. A surface that
    // was not created first gets an entry with parent 0.
    surfaces[surface] = Surface{surfaces[surface].parent, true, left, top, width, height};
    return {};
  }
  void hide_surface(int64_t surface) override { surfaces[surface].shown = false; }
  Result<void> open_isolated_web_window(const quillora::platform::IsolatedWebWindowSpec& spec) override {
    if (open_fails) return fail("open");
    opened.push_back(spec);
    // Registering the label lets native_handle() find the new window until destroy_window_later()
    // erases it, after which the lookup fails with "no window".
    handles[spec.label] = next_handle++;
    return {};
  }
  bool ignore_cursor_events(const std::string&) override { return true; }
  bool destroy_window_later(const std::string& label) override {
    destroyed.push_back(label);
    handles.erase(label);
    return true;
  }
};

// Reads the fake engine's JSON-lines log.
inline std::vector<json> read_log(const fs::path& p) {
  // A log that does not exist yet reads as empty text and gives no entries, while a malformed line
  // throws from the parser.
  std::vector<json> out;
  std::istringstream in(read_file(p));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(json::parse(line));
  return out;
}

// Makes a lock unusable, as a fault while holding it would.
template <typename Lock>
void poison(Lock& lock) {
  try {
    // The guard has to be a local of this block, so that the throw destroys it during unwinding,
    // while the exception is still in flight.
    auto held = lock.lock();
    throw std::runtime_error("fault");
  } catch (const std::runtime_error&) {
  }
}

// Whether the process is gone (a zombie nobody reaped counts as gone).
inline bool process_gone(int pid) {
  // Signal 0 delivers nothing and only checks that the process can be signalled.
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  // The state letter follows the process name, which stands in parentheses and may itself hold
  // spaces or ')'. Searching from the end handles that: in "42 (a) b) Z 1" the last ')' is the one
  // after b, and the letter two places on is 'Z'. Empty text, from a process that ended since the
  // kill, counts as gone.
  const auto close = text.rfind(')');
  return close == std::string::npos || text.size() < close + 3 || text[close + 2] == 'Z';
}

inline bool wait_gone(int pid, std::chrono::milliseconds bound = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + bound;
  // The process is checked before the time, so even a bound of zero gets one look.
  while (!process_gone(pid)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Every fake of the seam beside the real process and channel backends.
struct FakeSystem {
  explicit FakeSystem(fs::path run_folder, UserScopes* scopes = nullptr,
                      std::function<void(const std::string&)> log = {})
      : launcher(scopes, std::move(log)), channels(std::move(run_folder)) {}
  FakeVerifier verifier;
  FakeClock clock;
  FakeRandom random;
  FakeValueStore values;
  FakeProtector protector;
  FakeCredentials credentials;
  FakeWindows windows;
  LinuxProcessLauncher launcher;
  LinuxChannelFactory channels;

  // Services on these fakes; `real_verifier` stands in for the fake one when given.
  StudioServices services(std::function<Result<std::string>()> executable,
                          CodeSignatureVerifier* real_verifier = nullptr) {
    StudioServices s(std::move(executable), real_verifier ? *real_verifier : verifier, launcher, channels, clock,
                     random, values, protector, credentials);
    // A plain pointer into this object, so the FakeSystem must stay in place while the services
    // are used.
    s.windows = &windows;
    // The test process itself plays the host.
    s.host_pid = ::getpid();
    return s;
  }
};

// A Studio on fakes in a folder without an engine.
struct NoEngineStudio {
  TempDir dir;
  FakeSystem fakes{dir.path() / "run"};
  Studio studio{fakes.services([this] { return Result<std::string>((dir.path() / "quillora").string()); })};
};

}  // namespace quillora::studio::testing
