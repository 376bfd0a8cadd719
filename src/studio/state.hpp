#pragma once
// The Studio host's application-wide state (the engine session, the preview surface, the browser
// sources, each behind a lock of its own) and the services its operations use.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/native_windows.hpp"
#include "platform/result.hpp"
#include "studio/platform.hpp"

namespace quillora::studio {

// A mutex that stays unusable for the rest of the process once an operation ends abnormally (an
// exception escapes) while holding it.
template <typename T>
class PoisonableLock {
 public:
  class Guard {
   public:
    explicit Guard(PoisonableLock& owner) : owner_(&owner), lock_(owner.mutex_), entered_(std::uncaught_exceptions()) {}
    Guard(Guard&& o) noexcept : owner_(o.owner_), lock_(std::move(o.lock_)), entered_(o.entered_) {
      o.owner_ = nullptr;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (owner_ && lock_.owns_lock() && std::uncaught_exceptions() > entered_) owner_->poisoned_ = true;
    }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }
    void unlock() {
      if (lock_.owns_lock()) lock_.unlock();
    }

   private:
    PoisonableLock* owner_;
    std::unique_lock<std::mutex> lock_;
    int entered_;
  };

  // None when the lock is unusable.
  std::optional<Guard> lock() {
    Guard g(*this);
    if (poisoned_) return std::nullopt;
    return std::optional<Guard>(std::move(g));
  }

 private:
  std::mutex mutex_;
  T value_{};
  bool poisoned_ = false;
};

struct StudioPreviewRect {
  double x = 0, y = 0, width = 0, height = 0, dpi_scale = 1;
  bool visible = false;
};

struct StudioPreviewState {
  int64_t surface = 0;
  int64_t parent = 0;
  std::optional<StudioPreviewRect> last_rect;
};

struct StudioBrowserSource {
  std::string window;            // the window's label
  std::filesystem::path folder;  // its profile folder
};

// The running engine: its process (in a container of its own) and the host's end of its channel.
// Destroying it ends the session (close_studio_session).
class StudioEngineProcess {
 public:
  StudioEngineProcess(std::unique_ptr<ChildProcess> child, std::unique_ptr<ChannelConnection> pipe,
                      std::chrono::milliseconds exit_wait);
  StudioEngineProcess(StudioEngineProcess&&) noexcept;
  StudioEngineProcess& operator=(StudioEngineProcess&&) noexcept;
  ~StudioEngineProcess();
  ChannelConnection& pipe() { return *pipe_; }
  ChildProcess* child() { return child_.get(); }
  int pid() const;

 private:
  std::unique_ptr<ChildProcess> child_;
  std::unique_ptr<ChannelConnection> pipe_;
  std::chrono::milliseconds exit_wait_;
};

// Lets a stop reach work that waits on the engine while holding the engine lock (a start, a request):
// the engine's channel is shut (before it connected, its process tree is ended), so every wait on it ends
// at once and the work ends the session. While a stop is pending, new work of that kind is refused.
class EngineInterrupt {
 public:
  // A stop was asked for: cuts the work in progress. Every call is followed by one `stop_done`.
  void stop_requested();
  void stop_done();
  bool stopping();

  // Work that waits on the engine, from its constructor to its end; `ok()` false when a stop was pending
  // (the work must not start) or has cut it. `watch` names the process and channel a stop ends.
  class Work {
   public:
    explicit Work(EngineInterrupt& owner);
    ~Work();
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;
    // False when a stop is pending: the caller gives up (what it watched has been cut already).
    bool watch(ChildProcess* child, ChannelConnection* pipe);
    bool ok();

   private:
    EngineInterrupt& owner_;
  };

 private:
  void cut();  // with mutex_ held
  std::mutex mutex_;
  int pending_stops_ = 0;
  bool working_ = false;
  bool cut_ = false;
  ChildProcess* child_ = nullptr;
  ChannelConnection* pipe_ = nullptr;
};

struct StudioProcessState {
  EngineInterrupt interrupt;
  PoisonableLock<std::optional<StudioEngineProcess>> engine;
  PoisonableLock<StudioPreviewState> preview;
  PoisonableLock<std::map<std::string, StudioBrowserSource>> browser_sources;
  // The last browser-source id given out: ids only grow, so two sources never share one.
  std::atomic<int64_t> last_source_id{0};
};

inline constexpr const char* kEngineStateUnavailable = "Studio state is unavailable.";
inline constexpr const char* kPreviewStateUnavailable = "Studio preview state is unavailable.";
inline constexpr const char* kSourcesStateUnavailable = "Studio browser-source state is unavailable.";

// Bounds of every wait on the engine (the engine's connection, its replies, its end, one-shot runs)
// and on the UI thread.
struct StudioLimits {
  std::chrono::milliseconds connect{15'000};
  std::chrono::milliseconds start_reply{30'000};
  std::chrono::milliseconds reply{10'000};
  // The stop request's reply: the session ends when it passes, whatever the engine is doing.
  std::chrono::milliseconds stop_reply{500};
  std::chrono::milliseconds exit_wait{5'000};
  std::chrono::milliseconds probe{10'000};
  std::chrono::milliseconds query{15'000};
  std::chrono::milliseconds recover{120'000};
  std::chrono::milliseconds ui_wait{2'000};
  std::chrono::milliseconds folder_retry_scale{1'000};  // 1000: removal attempts at 0.25, 1.25 and 3.25 s
};

// What the Studio operations use of the system.
struct StudioServices {
  StudioServices(std::function<Result<std::string>()> executable_path, CodeSignatureVerifier& verifier,
                 ProcessLauncher& launcher, ChannelFactory& channels, Clock& clock, RandomSource& random,
                 UserValueStore& device_store, UserDataProtector& protector, CredentialStore& credentials)
      : executable_path(std::move(executable_path)),
        verifier(verifier),
        launcher(launcher),
        channels(channels),
        clock(clock),
        random(random),
        device_store(device_store),
        protector(protector),
        credentials(credentials) {}

  // The path of the running executable, or the system's text.
  std::function<Result<std::string>()> executable_path;
  CodeSignatureVerifier& verifier;
  ProcessLauncher& launcher;
  ChannelFactory& channels;
  Clock& clock;
  RandomSource& random;
  UserValueStore& device_store;
  UserDataProtector& protector;
  CredentialStore& credentials;
  platform::NativeWindows* windows = nullptr;
  // The Ed25519 public key that verifies capability grants (base64); empty when none is embedded.
  std::string capability_key;
  // The fixed text that binds protected device secrets to this program (33 ASCII bytes).
  std::string binding_entropy = "Quillora Studio device binding v1";
  // <local application data>/<identifier>/browser-sources; empty when it cannot be found.
  std::filesystem::path browser_sources_dir;
  int host_pid = 0;
  StudioLimits limits;
};

struct Studio {
  explicit Studio(StudioServices s) : services(std::move(s)) {}
  StudioServices services;
  StudioProcessState state;
};

}  // namespace quillora::studio
