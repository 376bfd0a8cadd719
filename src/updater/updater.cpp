/*
 * Finds, downloads, verifies and starts updates on behalf of the page. UpdaterPlugin::handle()
 * runs its commands through options_.run_task: check() reads the release manifest and keeps a
 * newer version in updates_ under a new rid, download() fetches, verifies and saves the installer
 * for that rid, and install() starts it and ends the program. The updates_ map is guarded by
 * mutex_, which is not held during a transfer, so an entry can be closed while its download runs.
 * Simultaneous checks share one run through check_waiters_. ResourcesPlugin closes resources by
 * the same kind of id.
 */
#include "updater/updater.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/detached_thread.hpp"
#include "updater/curl_library.hpp"

#include "updater/minisign.hpp"

namespace quillora::updater {
namespace {

// Goes on behind the inserted text, so a replacement containing its own placeholder is not
// expanded again. `from` must not be empty, as it would match at every position.
void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) {
    s.replace(pos, from.size(), to);
  }
}

bool allowed_scheme(const std::string& url) { return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0; }

std::optional<std::uint64_t> read_rid(const nlohmann::json& args) {
  if (!args.is_object() || !args.contains("rid")) return std::nullopt;
  const auto& v = args["rid"];
  // A negative number, a fraction or a numeric string is no rid.
  if (!v.is_number_unsigned()) return std::nullopt;
  return v.get<std::uint64_t>();
}

std::chrono::milliseconds read_timeout(const nlohmann::json& args, std::chrono::milliseconds fallback) {
  // Only a number above zero and below the fallback is taken: with a fallback of 30000 ms, 5000 is
  // used, while 60000 or a text leaves 30000.
  if (args.is_object() && args.contains("timeout") && args["timeout"].is_number() &&
      args["timeout"].get<double>() > 0 && args["timeout"].get<double>() < fallback.count()) {
    return std::chrono::milliseconds(static_cast<long long>(args["timeout"].get<double>()));
  }
  return fallback;
}

std::string text_field(const nlohmann::json& obj, const char* key) {
  if (obj.contains(key) && obj[key].is_string()) return obj[key].get<std::string>();
  return "";
}

struct SemVer {
  std::vector<unsigned long long> core;
  std::vector<std::string> pre;
};

std::optional<SemVer> parse_semver(std::string v) {
  // "v1.2.3-beta.1+7" loses its "v" and "+7", then splits into the core 1, 2, 3 and the
  // pre-release parts "beta" and "1".
  if (!v.empty() && (v[0] == 'v' || v[0] == 'V')) v.erase(0, 1);
  if (auto plus = v.find('+'); plus != std::string::npos) v.resize(plus);
  SemVer out;
  std::string core = v;
  if (auto dash = v.find('-'); dash != std::string::npos) {
    core = v.substr(0, dash);
    std::string rest = v.substr(dash + 1);
    std::size_t start = 0;
    while (true) {
      auto dot = rest.find('.', start);
      out.pre.push_back(rest.substr(start, dot - start));
      if (out.pre.back().empty()) return std::nullopt;
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
  }
  std::size_t start = 0;
  while (true) {
    auto dot = core.find('.', start);
    std::string part = core.substr(start, dot - start);
    // 18 digits always fit unsigned long long, so stoull() below cannot throw for range.
    if (part.empty() || part.size() > 18 || part.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    out.core.push_back(std::stoull(part));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (out.core.size() != 3) return std::nullopt;
  return out;
}

// Removes a written installer and its private folder.
void remove_installer(const std::string& path) {
  ::unlink(path.c_str());
  auto slash = path.rfind('/');
  if (slash != std::string::npos) ::rmdir(path.substr(0, slash).c_str());
}

bool all_digits(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

}  // namespace

// Negative when `a` is older, positive when it is newer, 0 when equal and none when one of them
// does not parse. Build text behind "+" does not count.
std::optional<int> compare_versions(const std::string& a, const std::string& b) {
  auto x = parse_semver(a), y = parse_semver(b);
  if (!x || !y) return std::nullopt;
  // parse_semver() guarantees three numbers. They are compared as numbers, so 1.10.0 is newer than
  // 1.9.0.
  for (int i = 0; i < 3; ++i) {
    if (x->core[i] != y->core[i]) return x->core[i] < y->core[i] ? -1 : 1;
  }
  if (x->pre.empty() || y->pre.empty()) {
    if (x->pre.empty() && y->pre.empty()) return 0;
    return x->pre.empty() ? 1 : -1;  // a release is newer than its pre-releases
  }
  for (std::size_t i = 0; i < std::min(x->pre.size(), y->pre.size()); ++i) {
    const auto &p = x->pre[i], &q = y->pre[i];
    if (p == q) continue;
    bool pn = all_digits(p), qn = all_digits(q);
    if (pn && qn) {
      // Numbers of different length are ordered by length, which avoids converting them and any
      // overflow: beta.2 is older than beta.11, as 1 digit is less than 2.
      if (p.size() != q.size()) return p.size() < q.size() ? -1 : 1;
      return p < q ? -1 : 1;
    }
    // A numeric part is older than one with letters, so rc.1 comes before rc.x.
    if (pn != qn) return pn ? -1 : 1;
    return p < q ? -1 : 1;
  }
  // With the shared parts equal, the longer list is newer: alpha is older than alpha.1.
  if (x->pre.size() == y->pre.size()) return 0;
  return x->pre.size() < y->pre.size() ? -1 : 1;
}

// ---- libcurl -------------------------------------------------------------------------------------

namespace {

struct CurlSink {
  std::vector<std::uint8_t>* body;
  std::size_t max_bytes;
  const FetchProgress* progress;
  const CurlLibrary* lib;
  CURL* curl;
  bool started = false;
  bool too_big = false;
};

size_t curl_write(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<CurlSink*>(user);
  const size_t n = size * count;
  // Announced with the first data, when the headers have been read and the length is known if the
  // server sent one. An empty body never gets here, so `started` is not called for it.
  if (!sink->started) {
    sink->started = true;
    if (sink->progress && sink->progress->started) {
      curl_off_t length = -1;
      sink->lib->curl_easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      // libcurl gives -1 for an unknown length, which is passed on as none.
      sink->progress->started(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
    }
  }
  // Tested before copying, so the body never grows above max_bytes; exactly max_bytes still
  // passes.
  if (sink->body->size() + n > sink->max_bytes) {
    sink->too_big = true;
    return 0;  // aborts the transfer
  }
  sink->body->insert(sink->body->end(), data, data + n);
  if (sink->progress && sink->progress->chunk) sink->progress->chunk(n);
  return n;
}

}  // namespace

Result<HttpResponse> curl_fetch(const std::string& url, const FetchLimits& limits, const FetchProgress* progress) {
  if (!allowed_scheme(url)) return fail("Update addresses must use http or https");
  const auto& loaded = curl_library();
  if (!loaded) return fail("The network library could not start (" + loaded.error() + ")");
  const CurlLibrary& lib = *loaded;
  // A static runs the global set-up once, even when two threads come here together, and keeps its
  // result.
  static const bool initialised = lib.curl_global_init(CURL_GLOBAL_DEFAULT) == 0;
  if (!initialised) return fail("The network library could not start");
  CURL* curl = lib.curl_easy_init();
  if (!curl) return fail("The network library could not start");
  HttpResponse response;
  CurlSink sink{&response.body, limits.max_bytes, progress, &lib, curl};
  lib.curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // curl_easy_setopt() is variadic and reads a long for these options, hence the L suffixes.
  lib.curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  lib.curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
#if LIBCURL_VERSION_NUM >= 0x075500
  // allowed_scheme() sees only the first address; these options hold redirects to http and https
  // too.
  lib.curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  lib.curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
  lib.curl_easy_setopt(curl, CURLOPT_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS);
  lib.curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS);
#endif
  lib.curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.timeout.count()));
  lib.curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
  // Fetches can run on background threads, where libcurl's signal-based timeouts must not be used.
  lib.curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib.curl_easy_setopt(curl, CURLOPT_USERAGENT, "Quillora-Updater");
  lib.curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, curl_write);
  lib.curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  const CURLcode rc = lib.curl_easy_perform(curl);
  // Read before the cleanup, which frees the handle.
  lib.curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  lib.curl_easy_cleanup(curl);
  // Tested before `rc`: aborting in curl_write() makes the transfer fail too, and that would read
  // as an unreachable server.
  if (sink.too_big) return fail("The update server sent more data than allowed");
  if (rc != CURLE_OK)
    return fail(std::string("The update server could not be reached (") + lib.curl_easy_strerror(rc) + ")");
  return response;
}

// ---- the plug-in ---------------------------------------------------------------------------------

UpdaterPlugin::UpdaterPlugin(std::string endpoint, std::string public_key, std::string current_version,
                             UpdaterOptions options)
    : endpoint_(std::move(endpoint)),
      public_key_(std::move(public_key)),
      current_version_(std::move(current_version)),
      options_(std::move(options)) {
  // Options left empty get their real versions, so the other methods can call them without a
  // check.
  if (!options_.exit) options_.exit = [](int code) { std::exit(code); };
  if (!options_.run_task)
    options_.run_task = [](std::function<void()> work) {
      if (!platform::start_detached(std::move(work)))
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
  if (!options_.fetch) options_.fetch = curl_fetch;
  if (!options_.spawner) options_.spawner = &platform::linux_spawner();
}

std::string UpdaterPlugin::endpoint_url() const {
  std::string url = endpoint_;
  replace_all(url, "{{target}}", options_.target);
  replace_all(url, "{{arch}}", options_.arch);
  replace_all(url, "{{current_version}}", current_version_);
  return url;
}

void UpdaterPlugin::handle(PluginCall call) {
  const std::string command = call.command;
  if (command == "check") {
    {
      std::lock_guard lock(check_mutex_);
      check_waiters_.push_back(std::move(call.reply));
      // Only the first waiter starts a run; later ones get its answer, and their own arguments are
      // not used.
      if (check_waiters_.size() > 1) return;
    }
    const auto answer_all = [this](const CommandReply& reply) {
      std::vector<Responder> waiters;
      {
        std::lock_guard lock(check_mutex_);
        // The list is emptied under the lock and answered outside it, so a reply that asks for a
        // new check neither deadlocks nor joins the finished one.
        waiters.swap(check_waiters_);
      }
      for (const auto& waiter : waiters) waiter(reply);
    };
    try {
      options_.run_task([this, args = std::move(call.args), answer_all] {
        CommandReply reply;
        try {
          reply = check(args);
        } catch (const std::exception&) {
          reply = CommandReply::failure("The update check could not complete");
        }
        answer_all(reply);
      });
    } catch (const std::exception&) {
      // Without this the waiters would stay listed, and each later check would join a run that
      // never started.
      answer_all(CommandReply::failure("The update check could not be started"));
    }
    return;
  }
  if (command == "download" || command == "install" || command == "download_and_install") {
    auto rid = read_rid(call.args);
    if (!rid) {
      call.reply(
          CommandReply::failure("invalid args `rid` for command `" + command + "`: expected an update resource id"));
      return;
    }
    options_.run_task([this, rid = *rid, command, call = std::move(call)]() {
      CommandReply reply;
      try {
        if (command == "download") {
          reply = download(rid, call.send_event, call.args);
        } else if (command == "install") {
          reply = install(rid);
        } else {
          reply = download(rid, call.send_event, call.args);
          if (reply.ok) reply = install(rid);
        }
      } catch (const std::exception&) {
        reply = CommandReply::failure("The update could not be installed");
      }
      call.reply(std::move(reply));
    });
    return;
  }
  call.reply(CommandReply::failure("Command plugin:updater|" + command + " not found"));
}

CommandReply UpdaterPlugin::check(const nlohmann::json& args) {
  FetchLimits limits{read_timeout(args, options_.check_timeout), options_.max_manifest_bytes};
  auto response = options_.fetch(endpoint_url(), limits, nullptr);
  if (!response) return CommandReply::failure(response.error());
  // 204 means there is no update; a null reply is used for that here and for a version that is not
  // newer.
  if (response->status == 204) return CommandReply::success(nullptr);
  if (response->status < 200 || response->status > 299) {
    return CommandReply::failure("The update server answered with status " + std::to_string(response->status));
  }
  nlohmann::json manifest = nlohmann::json::parse(response->body.begin(), response->body.end(), nullptr, false);
  if (!manifest.is_object()) return CommandReply::failure("The release manifest is not valid JSON");

  Update update;
  update.version = text_field(manifest, "version");
  if (!update.version.empty() && (update.version[0] == 'v' || update.version[0] == 'V')) update.version.erase(0, 1);
  update.date = text_field(manifest, "pub_date");
  update.body = text_field(manifest, "notes");
  const nlohmann::json* source = &manifest;
  const std::string platform = options_.target + "-" + options_.arch;
  // With `platforms` the address and signature come from an entry such as "linux-x86_64"; without
  // it, from the manifest's top level.
  if (manifest.contains("platforms") && manifest["platforms"].is_object()) {
    if (!manifest["platforms"].contains(platform) || !manifest["platforms"][platform].is_object()) {
      return CommandReply::failure("The release manifest has no build for " + platform);
    }
    source = &manifest["platforms"][platform];
  }
  update.url = text_field(*source, "url");
  update.signature = text_field(*source, "signature");

  // An empty version does not parse, so a manifest without one fails here.
  auto order = compare_versions(update.version, current_version_);
  if (!order) return CommandReply::failure("The release manifest's version is invalid");
  if (*order <= 0) return CommandReply::success(nullptr);
  // Checked after the version, so a manifest that offers nothing newer needs no address.
  if (update.url.empty() || update.signature.empty()) {
    return CommandReply::failure("The release manifest has no download address or signature");
  }
  if (!allowed_scheme(update.url)) return CommandReply::failure("Update addresses must use http or https");

  nlohmann::ordered_json answer;
  std::uint64_t rid;
  {
    std::lock_guard lock(mutex_);
    rid = next_rid_++;
    // The answer is filled before emplace(), which moves `update` away.
    answer["rid"] = rid;
    answer["currentVersion"] = current_version_;
    answer["version"] = update.version;
    answer["date"] = update.date.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(update.date);
    answer["body"] = update.body;
    updates_.emplace(rid, std::move(update));
  }
  return CommandReply::success(std::move(answer));
}

CommandReply UpdaterPlugin::download(std::uint64_t rid, const EventEmitter& emit, const nlohmann::json& args) {
  std::string url, signature;
  {
    std::lock_guard lock(mutex_);
    auto it = updates_.find(rid);
    if (it == updates_.end()) return CommandReply::failure("This update is no longer available");
    if (it->second.busy) return CommandReply::failure("This update is already downloading");
    // Set under the same lock as the test, so two downloads of one rid cannot both start.
    it->second.busy = true;
    url = it->second.url;
    signature = it->second.signature;
  }
  // Each exit from here on goes through finish(), which clears `busy`. It looks the rid up again,
  // because close() may have removed the entry during the transfer; then the new installer is
  // deleted.
  auto finish = [&](CommandReply reply, std::optional<std::string> path) {
    std::lock_guard lock(mutex_);
    auto it = updates_.find(rid);
    if (it == updates_.end()) {
      if (path) remove_installer(*path);  // closed meanwhile
      return CommandReply::failure("This update is no longer available");
    }
    it->second.busy = false;
    if (path) it->second.installer_path = std::move(path);
    return reply;
  };

  // A failure thrown on the way still ends the download, so the update can be fetched again.
  try {
    auto send = [&](nlohmann::ordered_json payload) {
      if (emit) emit("updater://download", std::move(payload));
    };
    FetchProgress progress;
    progress.started = [&](std::optional<std::uint64_t> length) {
      nlohmann::ordered_json data;
      data["contentLength"] = length ? nlohmann::ordered_json(*length) : nlohmann::ordered_json(nullptr);
      send({{"event", "Started"}, {"data", data}});
    };
    progress.chunk = [&](std::uint64_t n) { send({{"event", "Progress"}, {"data", {{"chunkLength", n}}}}); };

    FetchLimits limits{read_timeout(args, options_.download_timeout), options_.max_installer_bytes};
    auto response = options_.fetch(url, limits, &progress);
    if (!response) return finish(CommandReply::failure(response.error()), std::nullopt);
    if (response->status < 200 || response->status > 299) {
      return finish(
          CommandReply::failure("The update download answered with status " + std::to_string(response->status)),
          std::nullopt);
    }
    // Sent when the transfer is over; verification and saving are still to come and can fail.
    send({{"event", "Finished"}});

    // Nothing reaches the disk before the signature is verified, so a stored installer_path
    // implies a verified file.
    auto verified = verify_minisign(public_key_, signature, response->body);
    if (!verified) return finish(CommandReply::failure(verified.error()), std::nullopt);
    auto path = write_installer(response->body);
    if (!path) return finish(CommandReply::failure(path.error()), std::nullopt);
    return finish(CommandReply::success(nullptr), *path);
  } catch (const std::exception&) {
    return finish(CommandReply::failure("The update download could not complete"), std::nullopt);
  }
}

Result<std::string> UpdaterPlugin::write_installer(const std::vector<std::uint8_t>& bytes) {
  const char* base = std::getenv("XDG_RUNTIME_DIR");
  // mkdtemp() replaces the six X in place and makes a folder open to its owner only. An empty
  // variable counts as unset.
  std::string dir = std::string(base && *base ? base : "/tmp") + "/quillora-update-XXXXXX";
  if (!::mkdtemp(dir.data())) return fail(std::string("The update could not be saved: ") + std::strerror(errno));
  std::string path = dir + "/installer";
  // O_EXCL refuses an existing file; the mode has the execute bit because install() starts this
  // file directly.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
  if (fd < 0) return fail(std::string("The update could not be saved: ") + std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first, as close() and unlink() can change errno.
      int err = errno;
      ::close(fd);
      ::unlink(path.c_str());
      return fail(std::string("The update could not be saved: ") + std::strerror(err));
    }
    done += static_cast<std::size_t>(n);
  }
  // The file has to be closed before it is started: Linux refuses to run a file that is open for
  // writing.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    remove_installer(path);
    return fail("The update could not be saved");
  }
  return path;
}

CommandReply UpdaterPlugin::install(std::uint64_t rid) {
  std::string path;
  {
    std::lock_guard lock(mutex_);
    auto it = updates_.find(rid);
    if (it == updates_.end()) return CommandReply::failure("This update is no longer available");
    if (it->second.busy) return CommandReply::failure("This update is still downloading");
    if (!it->second.installer_path) return CommandReply::failure("The update has not been downloaded and verified");
    // Copied out, so the lock is not held while the installer starts and the program exits.
    path = *it->second.installer_path;
  }
  auto started = options_.spawner->spawn_detached({path, options_.passive_flag});
  if (!started) return CommandReply::failure("The installer could not start: " + started.error());
  // std::exit(), the default, does not return; the reply after it is for an `exit` option that
  // does.
  options_.exit(0);
  return CommandReply::success(nullptr);
}

bool UpdaterPlugin::close(std::uint64_t rid) {
  std::lock_guard lock(mutex_);
  auto it = updates_.find(rid);
  if (it == updates_.end()) return false;
  // During a download the file is left to finish(), which finds the entry gone and deletes what it
  // wrote.
  if (it->second.installer_path && !it->second.busy) remove_installer(*it->second.installer_path);
  updates_.erase(it);
  return true;
}

void ResourcesPlugin::handle(PluginCall call) {
  if (call.command != "close") {
    call.reply(CommandReply::failure("Command plugin:resources|" + call.command + " not found"));
    return;
  }
  auto rid = read_rid(call.args);
  if (!rid) {
    call.reply(CommandReply::failure("invalid args `rid` for command `close`: expected a resource id"));
    return;
  }
  // A closer returns true when the rid was its own, as UpdaterPlugin::close() does; the first such
  // answer ends the search.
  for (const auto& closer : closers_) {
    if (closer(*rid)) {
      call.reply(CommandReply::success(nullptr));
      return;
    }
  }
  call.reply(CommandReply::failure("Resource id " + std::to_string(*rid) + " is invalid"));
}

}  // namespace quillora::updater
