/*
 * Checks a minisign signature over a downloaded file with libsodium's Ed25519 functions.
 * verify_minisign() unpacks the key and signature texts, compares key ids, checks the signature
 * over the data and then the second one over the trusted comment. Both texts may come as the file
 * itself or as base64 of it, which file_text() evens out. The first step that fails ends the check
 * with a sentence saying what was wrong.
 */
#include "updater/minisign.hpp"

#include <array>
#include <cstring>
#include <sstream>

#include "platform/sodium_library.hpp"

namespace quillora::updater {
namespace {

constexpr std::size_t kKeyIdBytes = 8;
// Bounds key and signature text before it is trimmed, copied or decoded: 65536 bytes pass, one
// more fails.
constexpr std::size_t kMaxTextBytes = 64 * 1024;

std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return std::string(s.substr(b, e - b));
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  std::string line;
  std::istringstream in{std::string(text)};
  while (std::getline(in, line)) {
    // getline() leaves the CR of a CRLF ending in place; kept, it would become part of the trusted
    // comment and break its signature.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

// Accepts the file text itself, or its base64 form.
Result<std::string> file_text(std::string_view value) {
  if (value.size() > kMaxTextBytes) return fail("minisign text is too long");
  std::string t = trim(value);
  if (t.rfind("untrusted comment:", 0) == 0) return t;
  auto decoded = base64_decode(t);
  if (!decoded) return fail("minisign text is not valid base64");
  return std::string(decoded->begin(), decoded->end());
}

}  // namespace

std::string base64_encode(const std::uint8_t* bytes, std::size_t size) {
  const auto& sodium = platform::sodium_library();
  if (!sodium) return std::string();
  // The length includes the closing NUL; strlen() below cuts it off.
  std::string out(sodium->sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium->sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  const auto& sodium = platform::sodium_library();
  if (!sodium || sodium->sodium_init() < 0) return fail("libsodium could not start");
  // Room for rounded-up groups: 10 characters give 10 / 4 * 3 + 3 = 9 bytes, more than the 7 they
  // can hold.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // Spaces and line ends are skipped. The end pointer must reach the end of the text, or
  // characters after the base64 would go unnoticed.
  if (sodium->sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \r\n", &len, &end,
                                sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return fail("invalid base64");
  }
  out.resize(len);
  return out;
}

Result<void> verify_minisign(std::string_view public_key, std::string_view signature,
                             const std::vector<std::uint8_t>& data) {
  const auto& sodium = platform::sodium_library();
  if (!sodium || sodium->sodium_init() < 0) return fail("libsodium could not start");

  auto key_text = file_text(public_key);
  if (!key_text) return fail("The update public key is invalid");
  auto key_lines = lines_of(*key_text);
  if (key_lines.size() < 2) return fail("The update public key is invalid");
  // The first line is the comment, the second the key: two algorithm letters, 8 bytes of key id
  // and the 32-byte public key, 42 bytes together.
  auto key = base64_decode(trim(key_lines[1]));
  if (!key || key->size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES || (*key)[0] != 'E' || (*key)[1] != 'd') {
    return fail("The update public key is invalid");
  }
  const std::uint8_t* key_id = key->data() + 2;
  const std::uint8_t* pk = key->data() + 2 + kKeyIdBytes;

  auto sig_text = file_text(signature);
  if (!sig_text) return fail("The update signature is invalid");
  auto sig_lines = lines_of(*sig_text);
  if (sig_lines.size() < 4 || sig_lines[0].rfind("untrusted comment:", 0) != 0) {
    return fail("The update signature is invalid");
  }
  auto sig = base64_decode(trim(sig_lines[1]));
  // Laid out like the key, with a 64-byte signature at the end: 2 + 8 + 64 = 74 bytes.
  if (!sig || sig->size() != 2 + kKeyIdBytes + crypto_sign_BYTES) {
    return fail("The update signature is invalid");
  }
  const std::string prefix = "trusted comment: ";
  if (sig_lines[2].rfind(prefix, 0) != 0) return fail("The update signature is invalid");
  // Not trimmed, because the signature covers these bytes exactly as written.
  const std::string trusted = sig_lines[2].substr(prefix.size());
  auto global = base64_decode(trim(sig_lines[3]));
  if (!global || global->size() != crypto_sign_BYTES) return fail("The update signature is invalid");

  // Only gives a clearer message for a wrong key; the signature checks below decide.
  if (std::memcmp(sig->data() + 2, key_id, kKeyIdBytes) != 0) {
    return fail("The update was signed with another key");
  }
  const std::uint8_t* file_sig = sig->data() + 2 + kKeyIdBytes;

  // "Ed" signs the file's bytes, "ED" their 64-byte BLAKE2b hash; the key itself is marked "Ed"
  // for both.
  bool prehashed;
  if ((*sig)[0] == 'E' && (*sig)[1] == 'd') {
    prehashed = false;
  } else if ((*sig)[0] == 'E' && (*sig)[1] == 'D') {
    prehashed = true;
  } else {
    return fail("The update signature algorithm is not supported");
  }

  int rc;
  if (prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    sodium->crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    rc = sodium->crypto_sign_verify_detached(file_sig, digest.data(), digest.size(), pk);
  } else {
    rc = sodium->crypto_sign_verify_detached(file_sig, data.data(), data.size(), pk);
  }
  if (rc != 0) return fail("The update signature does not match the download");

  // The trusted comment is signed together with the file signature.
  std::vector<std::uint8_t> global_msg(file_sig, file_sig + crypto_sign_BYTES);
  global_msg.insert(global_msg.end(), trusted.begin(), trusted.end());
  // Binding the comment to the file signature keeps a genuine comment from being moved to another
  // signature.
  if (sodium->crypto_sign_verify_detached(global->data(), global_msg.data(), global_msg.size(), pk) != 0) {
    return fail("The update signature's trusted comment does not verify");
  }
  return {};
}

}  // namespace quillora::updater
