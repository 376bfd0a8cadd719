/*
 * Runs the Studio engine once per request with a mode argument and turns its JSON output into
 * checked lists and results for the page. Cameras and capture sources go through enumerate(),
 * which reads entries as plain text fields; recovery goes through run_studio_utility(), which can
 * also send a JSON request to the engine's input. Both find the engine first, cap its output and
 * answer with a sentence on failure. The to_json() overloads turn the lists back into JSON with a
 * fixed key order. No state is kept here between calls.
 */
#include "studio/utilities.hpp"

#include "studio/locate.hpp"
#include "studio/oneshot.hpp"

namespace quillora::studio {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Limits in bytes: the first is for the text sent to the engine, the next three for what is
// accepted back.
constexpr size_t kRequestLimit = 4096;
constexpr size_t kRecoveryLimit = 65536;
constexpr size_t kCameraLimit = 262144;
constexpr size_t kCaptureLimit = 524288;
// A recovery list of 50 recordings still passes; one of 51 is refused as a whole, as is a list
// holding one id above 96 bytes.
constexpr size_t kMaxRecordings = 50;
constexpr size_t kMaxListedId = 96;

// One JSON document, white space around it allowed.
json parse_document(const std::string& text) { return json::parse(text, nullptr, false); }

// Points into `object`, so the result lasts no longer than that document. A missing key and a
// value that is not a string both give null.
const json* text_member(const json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? &*it : nullptr;
}

// The sentences of an enumeration, in the order of its checks.
struct ListSentences {
  const char* failed;  // + a plain reason
  const char* exit_code;
  const char* oversized;
  const char* invalid;
  const char* incomplete;
};

// Runs an enumeration mode: exit code, then size, then the envelope `key` of entries with text `fields`.
Result<std::vector<std::vector<std::string>>> enumerate(
    StudioServices& s, const std::string& mode, size_t limit, const char* key, std::vector<const char*> fields,
    const ListSentences& say, const std::function<bool(const std::vector<std::string>&)>& complete) {
  auto engine = locate_studio_engine(s);
  if (!engine) return fail(engine.error());
  auto run = run_engine_once(s.launcher, *engine, mode, std::nullopt, limit, s.limits.query);
  if (const auto* f = std::get_if<OneShotFailure>(&run)) return fail(failure_sentence(say.failed, f->error_number));
  const auto& out = std::get<OneShotResult>(run);
  // The exit code is judged before the size, so a failed run is reported as such even when it also
  // wrote too much.
  if (out.exit_code != 0) return fail(say.exit_code);
  if (out.oversized) return fail(say.oversized);
  // Parsing does not throw; broken text gives a discarded value, which the object check then turns
  // down.
  const json doc = parse_document(out.output);
  if (!doc.is_object() || !doc.contains(key) || !doc[key].is_array()) return fail(say.invalid);
  std::vector<std::vector<std::string>> entries;
  for (const auto& e : doc[key]) {
    if (!e.is_object()) return fail(say.invalid);
    std::vector<std::string> values;
    // Values are stored in the order of `fields`, which is what lets `complete` and the callers
    // address them by index.
    for (const char* f : fields) {
      const json* v = text_member(e, f);
      if (!v) return fail(say.invalid);
      values.push_back(v->get<std::string>());
    }
    entries.push_back(std::move(values));
  }
  // A second pass, so that a malformed entry wins over an incomplete one: with an empty label in
  // the first entry and no id in the second, the answer is `invalid`.
  for (const auto& values : entries)
    if (!complete(values)) return fail(say.incomplete);
  return entries;
}

bool no_empty(const std::vector<std::string>& v) {
  for (const auto& s : v)
    if (s.empty()) return false;
  return true;
}

}  // namespace

Result<std::string> run_studio_utility(StudioServices& s, const std::string& mode, const std::optional<json>& request) {
  auto engine = locate_studio_engine(s);
  if (!engine) return fail(engine.error());
  std::optional<std::string> input;
  if (request) {
    // dump() throws when a string in the request is not valid UTF-8.
    try {
      input = request->dump();
    } catch (...) {
      return fail("Studio recording request is invalid.");
    }
    // Refused before anything runs.
    if (input->size() > kRequestLimit) return fail("Studio recording request is too large.");
  }
  auto run = run_engine_once(s.launcher, *engine, mode, input, kRecoveryLimit, s.limits.recover);
  if (const auto* f = std::get_if<OneShotFailure>(&run)) {
    switch (f->kind) {
      case OneShotFailure::StartFailed:
        return fail("Studio recording utility could not start.");
      case OneShotFailure::InputFailed:
        return fail("Studio recording utility rejected its input.");
      case OneShotFailure::TimedOut:
        return fail("Studio recording utility did not finish.");
    }
  }
  auto& out = std::get<OneShotResult>(run);
  // Here the size comes before the exit code.
  if (out.oversized) return fail("Studio recording utility returned too much data.");
  if (out.exit_code != 0) return fail("Studio could not recover that recording.");
  return std::move(out.output);
}

// Prefix and suffix take 9 characters each, so 24 leaves at least 6 between them and 96 at most
// 78. No slash passes the character check, so an id cannot name another folder.
bool valid_recording_id(const std::string& id) {
  if (id.size() < 24 || id.size() > 96 || !id.starts_with("Quillora-") || !id.ends_with(".part.mkv")) return false;
  for (char c : id) {
    const bool letter_or_digit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter_or_digit && c != '-' && c != '.') return false;
  }
  return true;
}

Result<std::vector<StudioRecoverableRecording>> studio_recoverable_recordings(StudioServices& s) {
  auto out = run_studio_utility(s, "--recording-recovery-list", std::nullopt);
  if (!out) return fail(out.error());
  const json doc = parse_document(*out);
  const std::string invalid = "Studio returned an invalid recovery list.";
  if (!doc.is_object() || !doc.contains("recordings") || !doc["recordings"].is_array()) return fail(invalid);
  std::vector<StudioRecoverableRecording> list;
  for (const auto& e : doc["recordings"]) {
    if (!e.is_object()) return fail(invalid);
    const json* id = text_member(e, "id");
    auto size = e.find("sizeBytes");
    auto modified = e.find("modifiedUnixSeconds");
    // The size has to be a non-negative integer. The time may be negative, but
    // 9223372036854775808, one above INT64_MAX, is refused because it would not fit the signed
    // field.
    if (!id || size == e.end() || modified == e.end() || !size->is_number_unsigned() ||
        !modified->is_number_integer() ||
        (modified->is_number_unsigned() && modified->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)))
      return fail(invalid);
    list.push_back({id->get<std::string>(), size->get<uint64_t>(), modified->get<int64_t>()});
  }
  if (list.size() > kMaxRecordings) return fail("Studio returned an unsafe recovery list.");
  // Only the length is checked here; the form of an id is checked when studio_recover_recording()
  // gets it.
  for (const auto& r : list)
    if (r.id.size() > kMaxListedId) return fail("Studio returned an unsafe recovery list.");
  return list;
}

Result<void> studio_recover_recording(StudioServices& s, const std::string& id, bool finish_as_mp4) {
  if (!valid_recording_id(id)) return fail("Recording recovery selection is invalid.");
  // {"finishAsMp4", "id"} in this order: byte-wise key order gives it.
  auto out = run_studio_utility(s, "--recording-recover", json{{"finishAsMp4", finish_as_mp4}, {"id", id}});
  if (!out) return fail(out.error());
  const json result = parse_document(*out);
  // Text that is not JSON gets its own sentence; JSON without `ok` set to true counts as a failed
  // recovery, like a non-zero exit code.
  if (result.is_discarded()) return fail("Studio returned an invalid recovery result.");
  if (result.is_object() && result.contains("ok") && result["ok"].is_boolean() && result["ok"].get<bool>()) return {};
  return fail("Studio could not recover that recording.");
}

Result<std::vector<StudioVideoDevice>> studio_video_devices(StudioServices& s) {
  const ListSentences say{"Studio camera query failed", platform_sentences().cameras_not_listed,
                          "Studio returned an oversized camera list.", "Studio returned an invalid camera list.",
                          "Studio returned an incomplete camera entry."};
  auto entries = enumerate(s, "--camera-devices", kCameraLimit, "devices", {"id", "label"}, say, no_empty);
  if (!entries) return fail(entries.error());
  std::vector<StudioVideoDevice> list;
  for (auto& e : *entries) list.push_back({std::move(e[0]), std::move(e[1])});
  return list;
}

Result<std::vector<StudioCaptureTarget>> studio_capture_targets(StudioServices& s) {
  const ListSentences say{"Studio source query failed", platform_sentences().capture_sources_not_listed,
                          "Studio returned an oversized capture-source list.",
                          "Studio returned an invalid capture-source list.",
                          "Studio returned an incomplete capture source."};
  // The third field, `kind`, must be one of two words; another kind makes the whole list
  // incomplete.
  auto entries = enumerate(
      s, "--capture-targets", kCaptureLimit, "targets", {"id", "label", "kind"}, say,
      [](const std::vector<std::string>& v) { return no_empty(v) && (v[2] == "display" || v[2] == "window"); });
  if (!entries) return fail(entries.error());
  std::vector<StudioCaptureTarget> list;
  for (auto& e : *entries) list.push_back({std::move(e[0]), std::move(e[1]), std::move(e[2])});
  return list;
}

ordered_json to_json(const std::vector<StudioRecoverableRecording>& list) {
  // Starting from an array keeps an empty list as [] instead of null.
  ordered_json out = ordered_json::array();
  for (const auto& r : list)
    out.push_back({{"id", r.id}, {"sizeBytes", r.size_bytes}, {"modifiedUnixSeconds", r.modified_unix_seconds}});
  return out;
}

ordered_json to_json(const std::vector<StudioVideoDevice>& list) {
  ordered_json out = ordered_json::array();
  for (const auto& d : list) out.push_back({{"id", d.id}, {"label", d.label}});
  return out;
}

ordered_json to_json(const std::vector<StudioCaptureTarget>& list) {
  ordered_json out = ordered_json::array();
  for (const auto& t : list) out.push_back({{"id", t.id}, {"label", t.label}, {"kind", t.kind}});
  return out;
}

}  // namespace quillora::studio
