#pragma once
// A temporary engine folder with the fake engine, its scenario and its log, and a Studio wired to it.
#include "fakes.hpp"

namespace quillora::studio::testing {

// A host folder with the fake engine (linked) and its seven runtimes, the scenario, and a Studio
// wired to the real process and channel backends with short bounds.
class EngineWorld {
 private:
  TempDir dir_;
  FakeSystem system_;

 public:
  // `scopes` and `log` go to the process launcher.
  explicit EngineWorld(const std::string& engine_subdir = "", UserScopes* scopes = nullptr,
                       std::function<void(const std::string&)> log = {})
      : system_(dir_.path() / "run", scopes, std::move(log)) {
    base_ = dir_.path() / "app";
    fs::create_directories(base_);
    engine_dir_ = engine_subdir.empty() ? base_ : base_ / engine_subdir;
    fs::create_directories(engine_dir_);
    fs::create_symlink(QUILLORA_FAKE_ENGINE_BIN, engine_dir_ / kEngineFileName);
    for (const char* lib : kRuntimeLibraries) write_file(engine_dir_ / lib, lib);
    scenario_path_ = dir_.path() / "scenario.json";
    log_path_ = dir_.path() / "engine.log";
    set_scenario(json::object());
    ::setenv("QUILLORA_FAKE_ENGINE", scenario_path_.c_str(), 1);
    StudioServices services =
        system_.services([this]() -> Result<std::string> { return (base_ / "quillora").string(); });
    services.browser_sources_dir = dir_.path() / "data" / "browser-sources";
    services.limits.connect = 3000ms;
    services.limits.start_reply = 3000ms;
    services.limits.reply = 3000ms;
    services.limits.exit_wait = 3000ms;
    services.limits.probe = 3000ms;
    services.limits.query = 3000ms;
    services.limits.recover = 3000ms;
    services.limits.ui_wait = 2000ms;
    studio_ = std::make_unique<Studio>(std::move(services));
  }
  ~EngineWorld() { ::unsetenv("QUILLORA_FAKE_ENGINE"); }

  void set_scenario(json scenario) {
    scenario["log"] = log_path_.string();
    write_file(scenario_path_, scenario.dump());
  }
  std::vector<json> log() const { return read_log(log_path_); }
  // The log entry of the engine's session run; null when there is none.
  json session_entry() const {
    for (const auto& e : log())
      if (e.value("mode", "") == "session") return e;
    return nullptr;
  }
  // The requests the engine received, in order.
  std::vector<json> requests() const {
    std::vector<json> out;
    for (const auto& e : log())
      if (e.contains("request")) out.push_back(e["request"]);
    return out;
  }
  Studio& studio() { return *studio_; }
  const fs::path& base() const { return base_; }
  const fs::path& engine_dir() const { return engine_dir_; }
  const fs::path& root() const { return dir_.path(); }

  FakeVerifier& verifier = system_.verifier;
  FakeClock& clock = system_.clock;
  FakeRandom& random = system_.random;
  FakeValueStore& values = system_.values;
  FakeProtector& protector = system_.protector;
  FakeCredentials& credentials = system_.credentials;
  FakeWindows& windows = system_.windows;

 private:
  fs::path base_, engine_dir_, scenario_path_, log_path_;
  std::unique_ptr<Studio> studio_;
};

}  // namespace quillora::studio::testing
