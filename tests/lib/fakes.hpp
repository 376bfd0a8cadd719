#pragma once
// Recording fakes of the platform interfaces.
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/host.hpp"
#include "platform/process_api.hpp"

namespace quillora::fakes {

class FakeHost final : public platform::WindowHost, public platform::WebViewControl {
 public:
  std::vector<std::string> calls;
  std::set<std::string> windows{"main"};
  bool loop_ended = false;
  bool tray = true;

  bool has_window(const std::string& label) override { return windows.contains(label); }
  Result<void> hide(const std::string& l) override { return record("hide " + l); }
  Result<void> minimize(const std::string& l) override { return record("minimize " + l); }
  Result<void> show(const std::string& l) override { return record("show " + l); }
  Result<void> unminimize(const std::string& l) override { return record("unminimize " + l); }
  Result<void> set_focus(const std::string& l) override { return record("focus " + l); }
  Result<void> with_webview(const std::string& l, std::function<void(platform::WebViewControl&)> task) override {
    if (loop_ended) return fail("the event loop is no longer running");
    if (windows.contains(l)) task(*this);
    return {};
  }
  Result<void> emit_all(const std::string& e, const nlohmann::ordered_json& p) override {
    return record("emit " + e + " " + p.dump());
  }
  void request_exit(int code) override { calls.push_back("exit " + std::to_string(code)); }
  bool tray_available() override { return tray; }

  void set_memory_target(bool low) override { calls.push_back(low ? "memory low" : "memory normal"); }
  void try_suspend() override { calls.push_back("try_suspend"); }
  void resume() override { calls.push_back("resume"); }

 private:
  Result<void> record(std::string c) {
    if (loop_ended) return fail("the event loop is no longer running");
    calls.push_back(std::move(c));
    return {};
  }
};

class FakeProcesses final : public platform::ProcessApi {
 public:
  uint32_t self = 10;
  platform::ProcessSnapshot snap{true, {}};
  std::vector<std::string> calls;
  bool reject_mask5 = false;
  std::mutex mutex;

  uint32_t self_pid() override { return self; }
  platform::ProcessSnapshot snapshot() override { return snap; }
  bool trim_working_set(uint32_t pid) override { return log("trim " + std::to_string(pid)); }
  bool set_priority(uint32_t pid, bool raised) override {
    return log("priority " + std::to_string(pid) + (raised ? " raised" : " normal"));
  }
  bool set_throttling(uint32_t pid, uint32_t mask) override {
    log("throttle " + std::to_string(pid) + " " + std::to_string(mask));
    return !(reject_mask5 && mask == 5);
  }

 private:
  bool log(std::string s) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(s));
    return true;
  }
};

}  // namespace quillora::fakes
