/*
 * Exchanges JSON with the engine over a byte channel, each message being a four-byte little-endian
 * length followed by compact JSON. The inner helpers return either a value or a ChannelFault,
 * which also records whether the channel is still in step. The plain wrappers keep only the
 * sentence, while exchange_with_engine passes on both. An exchange first makes sure nothing is
 * waiting, then writes one frame, reads one frame and checks its ok member, all under one
 * deadline.
 */
#include "studio/frames.hpp"

#include <cerrno>
#include <cstdio>
#include <variant>

namespace quillora::studio {

using nlohmann::json;

std::string serialise_compact(const json& value) {
  // nlohmann::json keeps object members in a std::map: byte-wise key order.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace {

// A channel failure: its sentence, and whether the channel may hold bytes of an unfinished exchange.
struct ChannelFault {
  std::string sentence;
  OutOfStep out_of_step = OutOfStep::No;
};

// What a failed call on the channel means for the session: a deadline cut the exchange short, or the
// engine's end is gone (it ended, or its process tree was ended).
OutOfStep out_of_step_after(int error_number) {
  if (error_number == ETIMEDOUT) return OutOfStep::Late;
  if (error_number == EPIPE || error_number == ECONNRESET || error_number == ENOTCONN) return OutOfStep::Ended;
  return OutOfStep::No;
}
// Index 0 is the value and index 1 the fault; the code below tests by index as well as by type, so
// keep this order.
template <typename T>
using Step = std::variant<T, ChannelFault>;

// The channel may take only part of the data: of 10 bytes it might accept 4, and the next round
// offers the other 6. The deadline is a point in time, so extra rounds do not extend it.
Step<size_t> write_all(ChannelStream& pipe, const char* data, size_t n, Deadline deadline) {
  size_t done = 0;
  while (done < n) {
    auto r = pipe.write_some(data + done, n - done, deadline);
    if (const int* e = std::get_if<1>(&r)) return ChannelFault{"Studio IPC write failed.", out_of_step_after(*e)};
    const size_t put = std::get<0>(r);
    // A write that makes no progress counts as closed; without this the loop could spin forever.
    if (put == 0) return ChannelFault{"Studio IPC closed during a write.", OutOfStep::Ended};
    done += put;
  }
  return done;
}

Step<std::string> read_exact(ChannelStream& pipe, size_t n, Deadline deadline) {
  // Sized up front so that each partial read lands right after the previous one.
  std::string out(n, '\0');
  size_t done = 0;
  while (done < n) {
    auto r = pipe.read_some(out.data() + done, n - done, deadline);
    if (const int* e = std::get_if<1>(&r)) return ChannelFault{"Studio IPC read failed.", out_of_step_after(*e)};
    const size_t got = std::get<0>(r);
    if (got == 0) return ChannelFault{"Studio IPC closed during a read.", OutOfStep::Ended};
    done += got;
  }
  return out;
}

Step<size_t> write_frame(ChannelStream& pipe, const json& value, Deadline deadline) {
  const std::string body = serialise_compact(value);
  // Refused before the header goes out, so the channel has seen nothing and stays in step.
  if (body.size() > kMaxFrame) return ChannelFault{"Studio IPC command exceeded its bounded frame size."};
  const uint32_t n = static_cast<uint32_t>(body.size());
  // Lowest byte first: a body of 300 bytes, 0x012C, is announced as 2C 01 00 00.
  const char header[4] = {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                          static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
  if (auto r = write_all(pipe, header, 4, deadline); r.index() == 1) return r;
  return write_all(pipe, body.data(), body.size(), deadline);
}

Step<json> read_frame(ChannelStream& pipe, Deadline deadline) {
  auto header = read_exact(pipe, 4, deadline);
  if (auto* f = std::get_if<ChannelFault>(&header)) return std::move(*f);
  // Unsigned bytes keep values from 0x80 up from being sign-extended. The bytes 2C 01 00 00 give
  // 44 + 256 = 300; the top byte is widened before its shift because it could overflow an int.
  const auto* b = reinterpret_cast<const unsigned char*>(std::get<0>(header).data());
  const uint32_t n = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  // The length is refused before any of the body is read.
  if (n == 0 || n > kMaxFrame) return ChannelFault{"Studio IPC returned an invalid frame size.", OutOfStep::Malformed};
  auto body = read_exact(pipe, n, deadline);
  if (auto* f = std::get_if<ChannelFault>(&body)) return std::move(*f);
  // Parsed without exceptions; a body that is not JSON comes back as discarded and is reported as
  // a fault.
  json value = json::parse(std::get<0>(body), nullptr, false);
  if (value.is_discarded()) return ChannelFault{"Studio IPC returned invalid JSON.", OutOfStep::Malformed};
  return value;
}

template <typename T>
Result<T> as_result(Step<T> step) {
  // The out-of-step mark is lost here, so a caller that must decide whether to keep the session
  // needs exchange_with_engine.
  if (auto* f = std::get_if<ChannelFault>(&step)) return fail(std::move(f->sentence));
  return std::move(std::get<0>(step));
}

Result<void> as_void(const Step<size_t>& step) {
  if (auto* f = std::get_if<ChannelFault>(&step)) return fail(f->sentence);
  return {};
}

}  // namespace

Result<void> studio_write_all(ChannelStream& pipe, const char* data, size_t n, Deadline deadline) {
  return as_void(write_all(pipe, data, n, deadline));
}

Result<std::string> studio_read_exact(ChannelStream& pipe, size_t n, Deadline deadline) {
  return as_result(read_exact(pipe, n, deadline));
}

Result<void> write_studio_frame(ChannelStream& pipe, const json& value, Deadline deadline) {
  return as_void(write_frame(pipe, value, deadline));
}

Result<json> read_studio_frame(ChannelStream& pipe, Deadline deadline) { return as_result(read_frame(pipe, deadline)); }

// Decides whether the engine's text can be shown to the user: 2 to 200 bytes, starting with A to
// Z, ending in a full stop, exclamation or question mark, and without control characters, colons,
// brackets or braces. "Camera is busy." passes; "Open failed: code 5." does not, because of its
// colon.
bool reads_as_sentence(const std::string& text) {
  if (text.size() < 2 || text.size() > 200 || text.front() < 'A' || text.front() > 'Z') return false;
  if (text.back() != '.' && text.back() != '!' && text.back() != '?') return false;
  for (const unsigned char c : text)
    if (c < 0x20 || c == 0x7F || c == ':' || c == '(' || c == ')' || c == '{' || c == '}') return false;
  return true;
}

Result<void> check_studio_reply(const json& reply) {
  if (!reply.is_object()) return fail("Studio engine rejected the request.");
  // Only a boolean true is success; {"ok": 1} falls through to the refusal.
  if (auto ok = reply.find("ok"); ok != reply.end() && ok->is_boolean() && ok->get<bool>()) return {};
  if (auto error = reply.find("error"); error != reply.end() && error->is_string()) {
    const std::string& text = error->get_ref<const std::string&>();
    if (reads_as_sentence(text)) return fail(text);
    // Text unfit for the user goes to the log instead. Writing it as JSON escapes line breaks, so
    // it stays on one line.
    std::fprintf(stderr, "Quillora Studio: the engine refused a request: %s\n", serialise_compact(json(text)).c_str());
  }
  return fail("Studio engine rejected the request.");
}

OutOfStep unrequested_bytes(ChannelStream& pipe) {
  char byte;
  // A deadline of now makes this a check that does not wait. A timeout is the good case, meaning
  // nothing was pending. A byte that does arrive has been consumed, so the stream can no longer be
  // read frame by frame.
  auto r = pipe.read_some(&byte, 1, std::chrono::steady_clock::now());
  if (r.index() == 1) return std::get<1>(r) == ETIMEDOUT ? OutOfStep::No : out_of_step_after(std::get<1>(r));
  return std::get<0>(r) == 0 ? OutOfStep::Ended : OutOfStep::Unrequested;
}

StudioExchange exchange_with_engine(ChannelStream& pipe, const json& request, Deadline deadline) {
  auto fault = [](ChannelFault f) { return StudioExchange{fail(std::move(f.sentence)), f.out_of_step}; };
  // Bytes nobody asked for would be read as this request's reply.
  if (const OutOfStep pending = unrequested_bytes(pipe); pending != OutOfStep::No)
    return {fail(pending == OutOfStep::Ended ? "Studio IPC closed during a write."
                                             : "Studio IPC returned an unrequested frame."),
            pending};
  auto written = write_frame(pipe, request, deadline);
  if (auto* f = std::get_if<ChannelFault>(&written)) return fault(std::move(*f));
  auto reply = read_frame(pipe, deadline);
  if (auto* f = std::get_if<ChannelFault>(&reply)) return fault(std::move(*f));
  // A refusal by the engine is a failed answer but leaves the channel in step, because a whole
  // frame was read; the session can go on.
  return {check_studio_reply(std::get<0>(reply)), OutOfStep::No};
}

Result<void> studio_exchange(ChannelStream& pipe, const json& request, Deadline deadline) {
  return exchange_with_engine(pipe, request, deadline).answer;
}

// Wraps a payload in the envelope with its type and protocol version 1. The order written here
// does not matter, since json sorts its keys.
json ordinary_request(const std::string& type, json payload) {
  return json{{"payload", std::move(payload)}, {"protocolVersion", 1}, {"type", type}};
}

}  // namespace quillora::studio
