/*
 * Turns requests for recording, replay clips and external output into commands for the running
 * engine, and keeps the RTMPS destination in the credential store. Saving and reading pass through
 * the same validation, so a stored value that no longer meets the rules is refused and not sent
 * on. Starting the external output reads the store afresh and joins URL and key into one
 * destination. The other commands don't touch the store.
 */
#include "studio/outputs.hpp"

#include <nlohmann/json.hpp>

#include "studio/session.hpp"
#include "studio/url.hpp"
#include "studio/wipe.hpp"

namespace quillora::studio {

namespace {

using nlohmann::json;

constexpr size_t kMaxUrl = 1024;
constexpr size_t kMaxKey = 1024;
constexpr size_t kMaxStored = 2048;
constexpr size_t kMaxDestination = 2048;

}  // namespace

Result<StudioRtmpCredential> validate_rtmp_destination(const std::string& server_url, const std::string& stream_key) {
  auto url = parse_url(trim_white_space(server_url));
  if (!url) return fail("The RTMPS server URL is invalid.");
  std::string href = url->href();
  // The key is later added to the end of this URL, so a query or fragment would swallow it. The
  // length is measured before the trailing slashes are cut.
  if (url->scheme != "rtmps" || !url->host || url->host->empty() || !url->username.empty() || !url->password.empty() ||
      url->query || url->fragment || href.size() > kMaxUrl)
    return fail("Use an RTMPS server URL without credentials, a query, or a fragment.");
  while (!href.empty() && href.back() == '/') href.pop_back();
  std::string key = trim_white_space(stream_key);
  bool key_ok = !key.empty() && key.size() <= kMaxKey;
  // Only visible ASCII passes, so a space or line break inside the key is refused; '#' is excluded
  // because it would start a fragment once the key is part of the URL.
  for (unsigned char c : key) key_ok = key_ok && c >= 0x21 && c <= 0x7E && c != '#';
  if (!key_ok) return fail("The stream key is invalid.");
  return StudioRtmpCredential{std::move(href), std::move(key)};
}

// A missing credential is a success without a value, while a locked store, a failed read and
// damaged contents are errors. Callers must test both the result and the optional inside it.
Result<std::optional<StudioRtmpCredential>> read_rtmp_credential(StudioServices& s) {
  auto read = s.credentials.read(kRtmpCredentialTarget);
  if (std::holds_alternative<CredentialNotFound>(read)) return std::optional<StudioRtmpCredential>();
  if (std::holds_alternative<CredentialLocked>(read))
    return fail("Unlock your keyring to read the external output settings.");
  if (std::holds_alternative<CredentialError>(read))
    return fail(naming_missing_libraries(platform_sentences().output_unreadable, missing_store_libraries()));
  Wiped blob{std::move(std::get<std::string>(read))};
  if (blob.text.empty() || blob.text.size() > kMaxStored)
    return fail("The saved external output settings are invalid.");
  json stored = json::parse(blob.text, nullptr, false);
  const std::string invalid = "The saved external output settings are invalid.";
  if (!stored.is_object()) return fail(invalid);
  auto url = stored.find("serverUrl");
  auto key = stored.find("streamKey");
  if (url == stored.end() || key == stored.end() || !url->is_string() || !key->is_string()) return fail(invalid);
  Wiped url_text{url->get<std::string>()}, key_text{key->get<std::string>()};
  // `url` and `key` point into this value, so both texts are copied out first; after this line
  // neither may be used.
  stored = nullptr;
  auto valid = validate_rtmp_destination(url_text.text, key_text.text);
  if (!valid) return fail(valid.error());
  return std::optional<StudioRtmpCredential>(std::move(*valid));
}

Result<void> studio_rtmp_save(StudioServices& s, const std::string& server_url, const std::string& stream_key) {
  auto valid = validate_rtmp_destination(server_url, stream_key);
  if (!valid) return fail(valid.error());
  Wiped text;
  try {
    // Building the JSON text can throw, and the exception is turned into an ordinary failure here.
    text.text = json{{"serverUrl", valid->server_url}, {"streamKey", valid->stream_key}}.dump();
  } catch (...) {
    return fail("Quillora could not protect the external output settings.");
  }
  // Must follow the JSON above, which would otherwise be built from a key already moved away.
  Wiped key{std::move(valid->stream_key)};
  // Two parts within their own limits can still be too large together: 1024 + 1024 bytes and the
  // 31 of names and punctuation make 2079, over 2048. Refusing here keeps a value out of the store
  // that reading would reject.
  if (text.text.size() > kMaxStored) return fail("The external output settings are too large.");
  switch (s.credentials.write(kRtmpCredentialTarget, kRtmpCredentialUser, text.text)) {
    case CredentialChange::Done:
      return {};
    case CredentialChange::Locked:
      return fail("Unlock your keyring to save the external output settings.");
    case CredentialChange::Failed:
      break;
  }
  return fail(naming_missing_libraries(platform_sentences().output_rejected, missing_store_libraries()));
}

// Forgetting a destination that was never saved succeeds too, as the store answers Done for it.
Result<void> studio_rtmp_clear(StudioServices& s) {
  switch (s.credentials.remove(kRtmpCredentialTarget)) {
    case CredentialChange::Done:
      return {};
    case CredentialChange::Locked:
      return fail("Unlock your keyring to forget the external output.");
    case CredentialChange::Failed:
      break;
  }
  return fail(naming_missing_libraries(platform_sentences().output_not_forgotten, missing_store_libraries()));
}

// A locked store or a damaged entry is an error, not false, so the caller can tell it from having
// nothing saved.
Result<bool> studio_rtmp_configured(StudioServices& s) {
  auto stored = read_rtmp_credential(s);
  if (!stored) return fail(stored.error());
  return stored->has_value();
}

Result<void> studio_recording_start(Studio& studio, bool remux_mp4) {
  return send_studio_command(studio, "recordingStart", {{"remuxMp4", remux_mp4}});
}

Result<void> studio_recording_stop(Studio& studio) {
  return send_studio_command(studio, "recordingStop", json::object());
}

Result<void> studio_replay_save(Studio& studio, uint32_t seconds) {
  // Checked before anything is sent, so another length never reaches the engine.
  if (seconds != 30 && seconds != 60 && seconds != 90) return fail("Studio replay duration is invalid.");
  return send_studio_command(studio, "replaySave", {{"seconds", seconds}});
}

Result<void> studio_external_output_start(Studio& studio) {
  auto stored = read_rtmp_credential(studio.services);
  if (!stored) return fail(stored.error());
  if (!stored->has_value()) return fail("Save an RTMPS destination before starting external output.");
  Wiped key{std::move((*stored)->stream_key)};
  const size_t slashes = key.text.find_first_not_of('/');
  Wiped destination{(*stored)->server_url + "/" + (slashes == std::string::npos ? "" : key.text.substr(slashes))};
  // The joining slash counts: a URL and a key of 1024 bytes each make 2049, one too many, unless
  // the key loses a leading slash.
  if (destination.text.size() > kMaxDestination) return fail("The RTMPS destination is too long.");
  return send_studio_command(studio, "externalOutputStart", {{"destination", destination.text}});
}

Result<void> studio_external_output_stop(Studio& studio) {
  return send_studio_command(studio, "externalOutputStop", json::object());
}

}  // namespace quillora::studio
