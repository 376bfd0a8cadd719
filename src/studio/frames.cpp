#include "studio/frames.hpp"

#include <cerrno>

namespace quillora::studio {

using nlohmann::json;

std::string serialise_compact(const json& value) {
  // nlohmann::json keeps object members in a std::map: byte-wise key order.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

Result<void> studio_write_all(ChannelStream& pipe, const char* data, size_t n, Deadline deadline) {
  size_t done = 0;
  while (done < n) {
    auto r = pipe.write_some(data + done, n - done, deadline);
    if (const int* e = std::get_if<1>(&r)) return fail("Studio IPC write failed: " + os_error_text(*e));
    const size_t put = std::get<0>(r);
    if (put == 0) return fail("Studio IPC closed during a write.");
    done += put;
  }
  return {};
}

Result<std::string> studio_read_exact(ChannelStream& pipe, size_t n, Deadline deadline) {
  std::string out(n, '\0');
  size_t done = 0;
  while (done < n) {
    auto r = pipe.read_some(out.data() + done, n - done, deadline);
    if (const int* e = std::get_if<1>(&r)) return fail("Studio IPC read failed: " + os_error_text(*e));
    const size_t got = std::get<0>(r);
    if (got == 0) return fail("Studio IPC closed during a read.");
    done += got;
  }
  return out;
}

Result<void> write_studio_frame(ChannelStream& pipe, const json& value, Deadline deadline) {
  const std::string body = serialise_compact(value);
  if (body.size() > kMaxFrame) return fail("Studio IPC command exceeded its bounded frame size.");
  const uint32_t n = static_cast<uint32_t>(body.size());
  const char header[4] = {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                          static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
  if (auto r = studio_write_all(pipe, header, 4, deadline); !r) return r;
  return studio_write_all(pipe, body.data(), body.size(), deadline);
}

Result<json> read_studio_frame(ChannelStream& pipe, Deadline deadline) {
  auto header = studio_read_exact(pipe, 4, deadline);
  if (!header) return fail(header.error());
  const auto* b = reinterpret_cast<const unsigned char*>(header->data());
  const uint32_t n = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  // The length is refused before any of the body is read.
  if (n == 0 || n > kMaxFrame) return fail("Studio IPC returned an invalid frame size.");
  auto body = studio_read_exact(pipe, n, deadline);
  if (!body) return fail(body.error());
  json value = json::parse(*body, nullptr, false);
  if (value.is_discarded()) return fail("Studio IPC returned invalid JSON.");
  return value;
}

Result<void> check_studio_reply(const json& reply) {
  if (!reply.is_object()) return fail("Studio engine rejected the request.");
  if (auto ok = reply.find("ok"); ok != reply.end() && ok->is_boolean() && ok->get<bool>()) return {};
  if (auto error = reply.find("error"); error != reply.end() && error->is_string()) return fail(error->get<std::string>());
  return fail("Studio engine rejected the request.");
}

Result<void> studio_exchange(ChannelStream& pipe, const json& request, Deadline deadline) {
  if (auto w = write_studio_frame(pipe, request, deadline); !w) return w;
  auto reply = read_studio_frame(pipe, deadline);
  if (!reply) return fail(reply.error());
  return check_studio_reply(*reply);
}

json ordinary_request(const std::string& type, json payload) {
  return json{{"payload", std::move(payload)}, {"protocolVersion", 1}, {"type", type}};
}

}  // namespace quillora::studio
