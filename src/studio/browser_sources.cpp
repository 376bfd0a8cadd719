/*
 * Opens remote pages in isolated windows, each with its own profile folder, and registers them
 * with the engine and in the shared source map. Adding runs in a fixed order: id, URL checks,
 * folder, window, engine command, map entry. Once the window is open, a failing step hands the
 * source to close_browser_source, which also serves removal. The id ties everything together: it
 * is the map key, the engine's name for the source, and the ending of both window label and folder
 * name.
 */
#include "studio/browser_sources.hpp"

#include <thread>

#include <nlohmann/json.hpp>

#include "platform/detached_thread.hpp"
#include "studio/session.hpp"
#include "studio/ui_dispatch.hpp"
#include "studio/url.hpp"

namespace quillora::studio {

namespace {

using nlohmann::json;

// Applies to the parsed URL written out again, not to the text the user typed.
constexpr size_t kMaxSourceUrl = 2048;

// Fills in the default port, so a URL that spells out its scheme's default port has the same
// origin as one that omits it. A URL without a host has no origin.
std::optional<SourceOrigin> origin_of(const std::string& url) {
  auto parsed = parse_url(url);
  if (!parsed || !parsed->host) return std::nullopt;
  return SourceOrigin{parsed->scheme, *parsed->host, parsed->port ? parsed->port : default_port(parsed->scheme)};
}

}  // namespace

std::string next_browser_source_id(StudioProcessState& state, int64_t unix_ns) {
  const int64_t now = unix_ns < 0 ? 0 : unix_ns;
  int64_t last = state.last_source_id.load();
  int64_t id;
  do {
    // If another thread changes the last id first, the exchange fails, reloads `last`, and the id
    // is worked out again, so no two calls get the same one. With a last id of 1000 and a clock at
    // 900, the answer is 1001.
    id = now > last ? now : last + 1;
  } while (!state.last_source_id.compare_exchange_weak(last, id));
  return std::to_string(id);
}

// A target that cannot be parsed or has no host is refused. Scheme, host and port must all match,
// so a move to a subdomain or from https to http is refused too.
bool browser_source_navigation_guard(const SourceOrigin& origin, const std::string& url) {
  auto target = origin_of(url);
  return target && target->scheme == origin.scheme && target->host == origin.host && target->port == origin.port;
}

// Letters, digits and hyphens only, which covers the decimal ids made above and leaves out path
// separators and dots.
bool valid_browser_source_id(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

void remove_browser_source_dir(const std::filesystem::path& folder, std::chrono::milliseconds scale) {
  namespace fs = std::filesystem;
  const std::string name = folder.filename().string();
  // Guards the recursive delete: only a "source-" folder directly inside "browser-sources" may go.
  // Changing either name where the folder is created would stop the clean-up.
  const bool ours = name.size() >= 7 && name.starts_with("source-") && is_valid_utf8(name) &&
                    folder.parent_path().filename() == "browser-sources";
  for (const int wait : {250, 1000, 2000}) {
    // Waits before the first attempt as well, since the window is destroyed through a queue and
    // may still be using the folder. A scale of 1000 ms makes the first wait 1000 * 250 / 1000 =
    // 250 ms.
    std::this_thread::sleep_for(scale * wait / 1000);
    if (!ours) continue;
    std::error_code ec;
    fs::remove_all(folder, ec);
    // A folder that is already gone is no error to remove_all, so it ends the attempts too.
    if (!ec) return;
  }
}

// The queued work and the thread copy the label and folder, because `source` may be gone before
// they run.
void close_browser_source(Studio& studio, const StudioBrowserSource& source) {
  if (auto* windows = studio.services.windows) {
    // Window work belongs to the UI thread.
    if (windows->on_ui_thread()) {
      (void)windows->destroy_window_later(source.window);
    } else {
      (void)windows->post([windows, label = source.window] { (void)windows->destroy_window_later(label); });
    }
  }
  // Without a thread (or when it fails) the folder is swept at the next start.
  (void)platform::start_detached([folder = source.folder, scale = studio.services.limits.folder_retry_scale] {
    remove_browser_source_dir(folder, scale);
  });
}

Result<std::string> studio_browser_source_add(Studio& studio, const std::string& url) {
  StudioServices& s = studio.services;
  {
    auto sources = studio.state.browser_sources.lock();
    if (!sources) return fail(kSourcesStateUnavailable);
    if ((*sources)->size() >= kMaxBrowserSources) return fail("Studio supports up to 32 active visual sources.");
  }
  const std::string id = next_browser_source_id(studio.state, s.clock.unix_nanoseconds());
  const std::string label = kSourceWindowPrefix + id;

  auto parsed = parse_url(trim_white_space(url));
  if (!parsed) return fail("The browser source URL is invalid.");
  const std::string href = parsed->href();
  if (parsed->scheme != "https" || !parsed->host || parsed->host->empty() || !parsed->username.empty() ||
      !parsed->password.empty() || href.size() > kMaxSourceUrl)
    return fail("Browser sources require an HTTPS URL without embedded credentials.");

  // An empty base would make the folder a path relative to the working directory.
  if (s.browser_sources_dir.empty()) return fail("Quillora could not locate its browser-source cache.");
  const std::filesystem::path folder = s.browser_sources_dir / ("source-" + id);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail("Quillora could not create an isolated browser-source profile.");

  const SourceOrigin origin{parsed->scheme, *parsed->host, parsed->port ? parsed->port : default_port(parsed->scheme)};
  auto* windows = s.windows;
  if (!windows) return fail("Quillora could not create the isolated browser source.");
  platform::IsolatedWebWindowSpec spec;
  spec.label = label;
  spec.title = "Quillora isolated browser source";
  spec.url = href;
  spec.data_folder = folder.string();
  spec.width = 1280;
  spec.height = 720;
  spec.x = -32000;
  spec.y = -32000;
  spec.document_start_script = kSourceScript;
  // Holds its own copy of the origin, as the window goes on asking after this function has
  // returned.
  spec.allow_navigation = [origin](const std::string& target) {
    return browser_source_navigation_guard(origin, target);
  };
  // The task copies `spec` instead of referring to it, so it does not depend on this call's
  // locals.
  auto built = on_ui_thread<bool>(
      *windows, s.limits.ui_wait,
      [windows, spec]() -> Result<bool> {
        if (!windows->open_isolated_web_window(spec))
          return fail("Quillora could not create the isolated browser source.");
        (void)windows->ignore_cursor_events(spec.label);
        return true;
      },
      "Quillora could not create the isolated browser source.",
      "Quillora could not create the isolated browser source.");
  // The folder stays until the next start-up sweep.
  if (!built) return fail(built.error());

  const StudioBrowserSource source{label, folder};
  // From here on a failure closes the new source.
  auto handle = windows->native_handle(label);
  if (!handle) {
    close_browser_source(studio, source);
    return fail("Quillora could not locate the browser-source window.");
  }
  const json payload = {{"height", 2250}, {"hwnd", *handle}, {"id", id}, {"ownerPid", s.host_pid},
                        {"width", 4000},  {"x", 500},        {"y", 500}};
  // The engine is told only once the window exists, since the command carries its native handle.
  if (auto sent = send_studio_command(studio, "browserSourceAdd", payload); !sent) {
    close_browser_source(studio, source);
    return fail(sent.error());
  }
  auto sources = studio.state.browser_sources.lock();
  if (!sources) {
    close_browser_source(studio, source);
    return fail(kSourcesStateUnavailable);
  }
  (*sources)->emplace(id, source);
  return id;
}

Result<void> studio_browser_source_remove(Studio& studio, const std::string& id) {
  if (!valid_browser_source_id(id)) return fail("The browser source selection is invalid.");
  // The answer is kept, not acted on: the window and folder are cleaned up even when the engine
  // reports a failure, and the caller still gets that failure at the end.
  auto engine_answer = send_studio_command(studio, "browserSourceRemove", {{"id", id}});
  std::optional<StudioBrowserSource> closing;
  {
    auto sources = studio.state.browser_sources.lock();
    if (!sources) return fail(kSourcesStateUnavailable);
    auto it = (*sources)->find(id);
    if (it != (*sources)->end()) {
      // Moved out of the map so that closing happens after the lock is released.
      closing = std::move(it->second);
      (*sources)->erase(it);
    }
  }
  if (closing) close_browser_source(studio, *closing);
  return engine_answer;
}

}  // namespace quillora::studio
