/*
 * Runs a broadcast from probe to stop. Starting probes the engine, takes the engine lock, prepares
 * the preview surface, checks the request and its grant, then stores the new session in the shared
 * state and replays the last preview rectangle. Stopping takes the same lock, asks the engine to
 * stop, destroys the session and releases the broadcast. The stored session is what marks this
 * device as publishing, so it is read and changed only under that lock.
 */
#include "studio/engine.hpp"

#include "studio/browser_sources.hpp"
#include "studio/device_binding.hpp"
#include "studio/frames.hpp"
#include "studio/grant.hpp"
#include "studio/locate.hpp"
#include "studio/oneshot.hpp"
#include "studio/preview.hpp"
#include "studio/session.hpp"

namespace quillora::studio {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Cap on the output taken from a probe run; a longer answer is reported as oversized, not parsed.
constexpr size_t kProbeLimit = 65536;

// Accepts integers from 1 to 4294967295. A missing member, 0, -5, 30.0 and "30" all give none.
std::optional<uint32_t> positive_u32(const json& payload, const char* key) {
  auto it = payload.find(key);
  // An integer token: values built in C++ hold non-negative numbers as signed integers.
  if (it == payload.end() || !it->is_number_integer() || (!it->is_number_unsigned() && it->get<int64_t>() < 0))
    return std::nullopt;
  const uint64_t v = it->get<uint64_t>();
  // Compared as 64 bits before narrowing; otherwise 4294967297 would turn into 1.
  if (v < 1 || v > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<uint32_t>(v);
}

// Ends the stored session (its record's destruction closes the channel and the engine).
void end_session(std::optional<StudioEngineProcess>& engine) { engine.reset(); }

}  // namespace

std::optional<StudioEngineInfo> parse_engine_info(const std::string& text) {
  // With exceptions off, bad JSON gives a discarded value, which is not an object and so ends at
  // the next check.
  const json v = json::parse(text, nullptr, false);
  if (!v.is_object()) return std::nullopt;
  StudioEngineInfo info;
  auto available = v.find("available");
  auto version = v.find("version");
  auto protocol = v.find("protocolVersion");
  auto backend = v.find("backend");
  auto capabilities = v.find("capabilities");
  // The parser stores non-negative integers as unsigned, so protocolVersion 1 passes while -1 and
  // 1.0 are refused.
  if (available == v.end() || !available->is_boolean() || version == v.end() || !version->is_string() ||
      protocol == v.end() || !protocol->is_number_unsigned() || protocol->get<uint64_t>() > 0xFFFFFFFFull ||
      backend == v.end() || !backend->is_string() || capabilities == v.end() || !capabilities->is_array())
    return std::nullopt;
  info.available = available->get<bool>();
  info.version = version->get<std::string>();
  info.protocol_version = static_cast<uint32_t>(protocol->get<uint64_t>());
  info.backend = backend->get<std::string>();
  for (const auto& c : *capabilities) {
    // One entry that is not a string refuses the whole answer; the list is not filtered.
    if (!c.is_string()) return std::nullopt;
    info.capabilities.push_back(c.get<std::string>());
  }
  // A null error counts as no error.
  if (auto error = v.find("error"); error != v.end() && !error->is_null()) {
    if (!error->is_string()) return std::nullopt;
    info.error = error->get<std::string>();
  }
  return info;
}

bool has_e2ee_publisher(const StudioEngineInfo& info) {
  for (const auto& c : info.capabilities)
    if (c == kE2eePublisher) return true;
  return false;
}

ordered_json to_json(const StudioEngineInfo& info) {
  // ordered_json keeps the members as written here, where plain json would sort them by key.
  ordered_json out = {{"available", info.available},
                      {"version", info.version},
                      {"protocolVersion", info.protocol_version},
                      {"backend", info.backend},
                      {"capabilities", info.capabilities}};
  if (info.error) out["error"] = *info.error;
  return out;
}

// The values follow the field order of StudioEngineInfo, so reordering its fields changes what
// they mean here.
StudioEngineInfo unavailable_engine_info(const std::string& error) { return {false, "", 1, "unavailable", {}, error}; }

Result<StudioEngineInfo> studio_engine_probe(StudioServices& s) {
  auto engine = locate_studio_engine(s);
  if (!engine) return fail(engine.error());
  auto run = run_engine_once(s.launcher, *engine, "--probe", std::nullopt, kProbeLimit, s.limits.probe);
  if (const auto* f = std::get_if<OneShotFailure>(&run))
    return fail(failure_sentence("Studio engine probe failed", f->error_number));
  const auto& out = std::get<OneShotResult>(run);
  // Here the exit code comes before the size.
  if (out.exit_code != 0) return fail("Studio engine failed its local capability probe.");
  if (out.oversized) return fail("Studio engine returned an oversized capability response.");
  auto info = parse_engine_info(out.output);
  if (!info) return fail("Studio engine returned an invalid capability response.");
  // An engine that answers properly but cannot publish is a successful probe with available false.
  // For example, protocolVersion 2 ends here, keeping its version and capabilities but losing its
  // own backend and error text.
  if (info->protocol_version != 1 || info->backend != "native" || !has_e2ee_publisher(*info)) {
    info->available = false;
    info->backend = "unavailable";
    info->error = "This Studio binary has not enabled its E2EE native publisher yet.";
  }
  return std::move(*info);
}

// Takes the payload by value because it edits it. Checks run in the order texts, numbers, device
// binding, clock, grant, and the first failure is the one reported. Members not named here pass
// through unchanged.
Result<json> validate_studio_start_request(StudioServices& s, json payload) {
  StudioCapabilityClaims claims;
  std::string grant;
  // Each name is paired with the place its text goes. The grant has its own string because it is
  // what the claims are checked against.
  const std::pair<const char*, std::string*> texts[] = {{"leaseId", &claims.lease_id},
                                                        {"deviceSessionId", &claims.device_session_id},
                                                        {"participantIdentity", &claims.participant_identity},
                                                        {"capabilityGrant", &grant}};
  for (const auto& [name, out] : texts) {
    auto it = payload.find(name);
    if (it == payload.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
      return fail(std::string("Studio start request is missing ") + name + ".");
    *out = it->get<std::string>();
  }
  const std::pair<const char*, uint32_t*> numbers[] = {
      {"width", &claims.width}, {"height", &claims.height}, {"fps", &claims.fps}};
  for (const auto& [name, out] : numbers) {
    auto v = positive_u32(payload, name);
    if (!v) return fail(std::string("Studio start request has an invalid ") + name + ".");
    *out = *v;
  }
  auto binding = load_device_binding(s);
  if (!binding) return fail(binding.error());
  // The binding comes from this device's store, never from the payload, so the page cannot choose
  // which device the grant is checked for.
  claims.device_binding = *binding;
  const int64_t now_ns = s.clock.unix_nanoseconds();
  if (now_ns < 0) return fail(platform_sentences().system_time_invalid);
  // The grant is checked against whole seconds: 1,500,000,000 ns becomes 1. Times before 1970 were
  // refused above.
  auto verified = verify_studio_capability_grant(s.capability_key, grant, claims, now_ns / 1'000'000'000);
  if (!verified) return fail(verified.error());
  // The engine gets the outcome of the check instead of the grant. The two assignments overwrite
  // whatever the page sent under those names.
  payload.erase("capabilityGrant");
  payload["capabilities"] = verified->capabilities;
  payload["capabilityGrantId"] = verified->id;
  return payload;
}

Result<void> studio_engine_start(Studio& studio, const json& request, const std::string& window) {
  StudioServices& s = studio.services;
  // Probed before the lock is taken, so a slow probe does not hold up other work on the engine.
  auto info = studio_engine_probe(s);
  if (!info) return fail(info.error());
  if (!info->available) return fail(info->error ? *info->error : "Studio is unavailable.");
  auto engine = studio.state.engine.lock();
  if (!engine) return fail(kEngineStateUnavailable);
  // Checked under the lock, which is kept until the return, so of two starts at once the second
  // finds the first one's session.
  if ((*engine)->has_value()) return fail("Studio is already publishing on this device.");
  auto surface = ensure_preview_surface(studio, window);
  if (!surface) return fail(surface.error());
  // Needed before the assignments below, since operator[] with a text key throws on an array or a
  // string.
  if (!request.is_object()) return fail("Studio start request is invalid.");
  json payload = request;
  // Whatever the page sent under these names never reaches the engine.
  payload["previewHwnd"] = *surface;
  payload["previewOwnerPid"] = s.host_pid;
  auto checked = validate_studio_start_request(s, std::move(payload));
  if (!checked) return fail(checked.error());
  auto session = start_studio_session(studio, *checked);
  if (!session) return fail(session.error());
  **engine = std::move(*session);

  std::optional<StudioPreviewRect> last;
  {
    auto preview = studio.state.preview.lock();
    if (!preview) return fail(kPreviewStateUnavailable);
    // Copied out so that the preview lock is released before the exchange with the engine, which
    // may wait for a reply.
    last = (*preview)->last_rect;
  }
  if (last) {
    auto sent = request_engine(studio, **engine, preview_rect_request(*last), deadline_in(s.limits.reply));
    if (sent) sent = position_preview_surface(studio, *surface, *last, true);
    if (!sent) {
      // Without this, a failed start would leave a session behind and the next start would be
      // refused as already publishing.
      end_session(**engine);
      return sent;
    }
  }
  return {};
}

Result<void> studio_engine_stop(Studio& studio, const std::string&) {
  auto engine = studio.state.engine.lock();
  if (!engine) return fail(kEngineStateUnavailable);
  if (auto& running = **engine) {
    // The stop request's outcome is not the answer, and a silent engine does not hold the stop up.
    const json stop = {{"protocolVersion", 1}, {"type", "stop"}};
    // One deadline covers both the write and the reply, so the pair cannot take twice the limit.
    const Deadline deadline = deadline_in(studio.services.limits.stop_reply);
    // When bytes are already waiting or the channel has failed, the request is skipped, as the
    // next frame could not be trusted to be its reply. The session is ended below in either case.
    if (unrequested_bytes(running->pipe()) == OutOfStep::No && write_studio_frame(running->pipe(), stop, deadline))
      if (auto reply = read_studio_frame(running->pipe(), deadline)) (void)check_studio_reply(*reply);
  }
  end_session(**engine);
  // Runs even when no session was stored, and its result is the answer to the stop.
  return release_broadcast(studio);
}

// Constructor and destructor pair each stop_requested with one stop_done, even if the stop returns
// early or throws. The Studio is held by reference and must outlive this object.
StopRequest::StopRequest(Studio& studio) : studio_(studio) { studio_.state.interrupt.stop_requested(); }
StopRequest::~StopRequest() { studio_.state.interrupt.stop_done(); }

}  // namespace quillora::studio
