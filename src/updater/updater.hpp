#pragma once
// The self-update plug-in (module "updater"): release manifest check, download with progress events,
// minisign verification of the downloaded bytes, and installation of verified bytes only.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ipc.hpp"
#include "platform/result.hpp"
#include "platform/spawn.hpp"

namespace quillora::updater {

struct HttpResponse {
  long status = 0;
  std::vector<std::uint8_t> body;
};

struct FetchLimits {
  std::chrono::milliseconds timeout{15000};
  std::size_t max_bytes = 1 << 20;
};

// Called once with the announced length (nullopt when unknown) before the first chunk, then per chunk.
struct FetchProgress {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::uint64_t chunk_length)> chunk;
};

using Fetcher = std::function<Result<HttpResponse>(const std::string& url, const FetchLimits& limits,
                                                   const FetchProgress* progress)>;
using ExitFunction = std::function<void(int code)>;
// Runs work off the calling thread (the shell calls plug-ins on its UI thread).
using TaskRunner = std::function<void(std::function<void()>)>;

// libcurl GET; http and https only.
Result<HttpResponse> curl_fetch(const std::string& url, const FetchLimits& limits, const FetchProgress* progress);

// Semantic version comparison: negative, zero or positive. Unparsable versions compare as nullopt.
std::optional<int> compare_versions(const std::string& a, const std::string& b);

struct UpdaterOptions {
  std::string target = "linux";
  std::string arch = "x86_64";
  std::string passive_flag = "--passive";
  Fetcher fetch = curl_fetch;
  // Starts the installer in a session of its own, so it outlives this process.
  platform::DetachedSpawner* spawner = &platform::linux_spawner();
  ExitFunction exit;    // default: std::exit
  TaskRunner run_task;  // default: a detached thread
  std::chrono::milliseconds check_timeout{15000};
  std::chrono::milliseconds download_timeout{1800000};
  std::size_t max_manifest_bytes = 1 << 20;
  std::size_t max_installer_bytes = std::size_t{1} << 30;
};

class UpdaterPlugin : public Plugin {
 public:
  // `endpoint` holds the placeholders {{target}}, {{arch}} and {{current_version}}; `public_key` is the
  // base64 text of a minisign public-key file; `current_version` is the program's package version.
  UpdaterPlugin(std::string endpoint, std::string public_key, std::string current_version, UpdaterOptions options = {});

  std::string module() const override { return "updater"; }
  // "check" runs single-flight: a check asked for while one runs shares that one's answer.
  void handle(PluginCall call) override;

  // Releases an update resource; false when the id is unknown. Serves "plugin:resources|close".
  bool close(std::uint64_t rid);

  std::string endpoint_url() const;

 private:
  struct Update {
    std::string version;
    std::string date;
    std::string body;
    std::string url;
    std::string signature;
    std::optional<std::string> installer_path;  // set only after the bytes were verified and written
    bool busy = false;
  };

  CommandReply check(const nlohmann::json& args);
  CommandReply download(std::uint64_t rid, const EventEmitter& emit, const nlohmann::json& args);
  CommandReply install(std::uint64_t rid);
  Result<std::string> write_installer(const std::vector<std::uint8_t>& bytes);

  std::string endpoint_;
  std::string public_key_;
  std::string current_version_;
  UpdaterOptions options_;
  std::mutex mutex_;
  std::map<std::uint64_t, Update> updates_;
  std::uint64_t next_rid_ = 1;
  // One check at a time: callers that arrive while it runs wait for its answer.
  std::mutex check_mutex_;
  std::vector<Responder> check_waiters_;
};

// "plugin:resources|close" {rid}: asks each closer in turn; fails when none knows the id.
class ResourcesPlugin : public Plugin {
 public:
  explicit ResourcesPlugin(std::vector<std::function<bool(std::uint64_t)>> closers) : closers_(std::move(closers)) {}
  std::string module() const override { return "resources"; }
  void handle(PluginCall call) override;

 private:
  std::vector<std::function<bool(std::uint64_t)>> closers_;
};

}  // namespace quillora::updater
