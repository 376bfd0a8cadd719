/*
 * Checks how Studio frames are read, written and judged, using a connected socket pair in place of
 * an engine. The host end goes through the code under test, while the test plays the peer with raw
 * bytes. A frame is a four-byte little-endian length followed by that many bytes of JSON. The
 * cases cover the length limits, broken or silent peers, the exact bytes of a request and the
 * sentence made from a refused reply.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "harness.hpp"
#include "studio/frames.hpp"

using namespace quillora::studio;
using namespace quillora::studio::testing;

namespace {

// Each end owns its descriptor. Resetting `peer` closes it, which is how the tests play an engine
// that went away.
struct Pair {
  std::unique_ptr<ChannelConnection> host;
  UniqueFd peer;
};

Pair socket_pair() {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  // Room for a whole 1 MiB frame, so a test can write it before the host reads.
  const int size = 4 * 1024 * 1024;
  ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  ::setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  return {socket_connection(UniqueFd(fds[0])), UniqueFd(fds[1])};
}

// Lowest byte first: 5 becomes 05 00 00 00. Written out here rather than borrowed from the code
// under test, so a wrong byte order there cannot cancel out.
std::string header(uint32_t n) {
  return {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF), static_cast<char>((n >> 16) & 0xFF),
          static_cast<char>(n >> 24)};
}

// A stream socket may take only part of the data, hence the loop. The ASSERT leaves only this
// function, so the calling test carries on after a failure.
void send_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    ASSERT_GT(n, 0);
    done += static_cast<size_t>(n);
  }
}

// Each call starts a fresh two seconds, so one slow step does not eat into the time of the next.
Deadline soon() { return deadline_in(2000ms); }

}  // namespace

TEST(Frames, ReplyLengthLimits) {
  {
    // Exactly 1 MiB: a JSON text padded with white space.
    auto p = socket_pair();
    // The quoted x takes 3 bytes and the padding the other kMaxFrame - 3, which puts the body
    // exactly on the limit.
    std::string body = "\"x\"" + std::string(kMaxFrame - 3, ' ');
    // Written from a second thread because the kernel may grant smaller buffers than asked for;
    // the writer then waits for the reader instead of blocking the test.
    std::thread writer([&] { send_all(p.peer.get(), header(kMaxFrame) + body); });
    auto r = read_studio_frame(*p.host, soon());
    // Join before any ASSERT: returning early with the thread still joinable would terminate the
    // program.
    writer.join();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "x");
  }
  // The nearest lengths outside the accepted range of 1 to kMaxFrame.
  for (uint32_t bad : {0u, static_cast<uint32_t>(kMaxFrame + 1)}) {
    auto p = socket_pair();
    send_all(p.peer.get(), header(bad) + "BODY");
    auto r = read_studio_frame(*p.host, soon());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Studio IPC returned an invalid frame size.");
    // The body was not read.
    auto left = studio_read_exact(*p.host, 4, soon());
    ASSERT_TRUE(left);
    EXPECT_EQ(*left, "BODY");
  }
}

TEST(Frames, ReadFailures) {
  {
    auto p = socket_pair();
    send_all(p.peer.get(), header(5) + "{nope");
    EXPECT_EQ(read_studio_frame(*p.host, soon()).error(), "Studio IPC returned invalid JSON.");
  }
  {
    auto p = socket_pair();
    // A valid object followed by a stray x: the whole body has to be one JSON text, not merely
    // start with one.
    send_all(p.peer.get(), header(5) + " {} x");
    EXPECT_EQ(read_studio_frame(*p.host, soon()).error(), "Studio IPC returned invalid JSON.");
  }
  {
    auto p = socket_pair();
    // Ten bytes are promised and two sent. Those two stay readable after the close, so the reader
    // meets the end of the stream in the middle of the body.
    send_all(p.peer.get(), header(10) + "{}");
    p.peer.reset();
    EXPECT_EQ(read_studio_frame(*p.host, soon()).error(), "Studio IPC closed during a read.");
  }
  {
    // A peer that never answers: the read ends at its deadline.
    auto p = socket_pair();
    EXPECT_EQ(read_studio_frame(*p.host, deadline_in(50ms)).error(), "Studio IPC read failed.");
  }
}

TEST(Frames, WriteFailuresNeverRaiseSigpipe) {
  auto p = socket_pair();
  p.peer.reset();
  // Without MSG_NOSIGNAL this would end the test process.
  EXPECT_EQ(write_studio_frame(*p.host, {{"type", "stop"}}, soon()).error(), "Studio IPC write failed.");

  auto q = socket_pair();
  // The text alone fills the limit, and the 11 characters of {"blob":""} around it push the frame
  // over.
  const nlohmann::json big = {{"blob", std::string(kMaxFrame, 'a')}};
  EXPECT_EQ(write_studio_frame(*q.host, big, soon()).error(), "Studio IPC command exceeded its bounded frame size.");
  char c;
  // The host end is still open, so -1 means that no data is waiting; a closed peer would give 0
  // instead.
  EXPECT_EQ(::recv(q.peer.get(), &c, 1, MSG_DONTWAIT), -1) << "nothing is written";
}

TEST(Frames, SerialisationIsCompactAndSorted) {
  // Keys sort by byte value, which puts "Zeta" ahead of the lower-case names. Whole doubles keep
  // their ".0", and é stays as UTF-8 instead of an escape.
  const nlohmann::json request = {{"type", "previewRect"},
                                  {"protocolVersion", 1},
                                  {"y", -3.0},
                                  {"x", 10.5},
                                  {"width", 1280.0},
                                  {"height", 720.0},
                                  {"visible", true},
                                  {"scaleFactor", 1.5},
                                  {"Zeta", {{"b", 1}, {"a", "é"}}}};
  EXPECT_EQ(serialise_compact(request),
            R"({"Zeta":{"a":"é","b":1},"height":720.0,"protocolVersion":1,"scaleFactor":1.5,"type":"previewRect",)"
            R"("visible":true,"width":1280.0,"x":10.5,"y":-3.0})");
  auto p = socket_pair();
  ASSERT_TRUE(write_studio_frame(*p.host, ordinary_request("replaySave", {{"seconds", 30}}), soon()));
  // The frame is 4 bytes of length and 66 of JSON, so 70 bytes fit here with room to spare.
  char buf[128];
  const ssize_t n = ::recv(p.peer.get(), buf, sizeof buf, 0);
  const std::string body = R"({"payload":{"seconds":30},"protocolVersion":1,"type":"replaySave"})";
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), header(static_cast<uint32_t>(body.size())) + body);
}

TEST(Frames, ReplyCheck) {
  // A null sentence means the reply is accepted. Only the boolean true counts as ok, so "true" and
  // 1 are refused.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"ok":true})", nullptr},
      {R"({"ok":true,"error":"ignored"})", nullptr},
      {R"({"ok":false})", "Studio engine rejected the request."},
      {R"({"ok":"true"})", "Studio engine rejected the request."},
      {R"({"ok":1})", "Studio engine rejected the request."},
      {R"({"ok":false,"error":"Capture target is gone."})", "Capture target is gone."},
      // Text that does not read as a sentence is the engine's own (it goes to the log).
      {R"({"error":""})", "Studio engine rejected the request."},
      {R"({"error":"Error: EPIPE: broken pipe, write"})", "Studio engine rejected the request."},
      {R"({"error":"thread 'main' panicked at src/publish.rs:88"})", "Studio engine rejected the request."},
      {R"({"error":"Capture failed (0x887A0004)."})", "Studio engine rejected the request."},
      {R"({"error":7})", "Studio engine rejected the request."},
      {R"([{"ok":true}])", "Studio engine rejected the request."},
      {R"(1)", "Studio engine rejected the request."},
  };
  for (const auto& [reply, sentence] : cases) {
    auto r = check_studio_reply(nlohmann::json::parse(reply));
    if (!sentence) {
      EXPECT_TRUE(r) << reply;
    } else {
      // The placeholder makes an unexpected success show up as a mismatch, without asking a
      // successful result for its error.
      EXPECT_EQ(r ? std::string("accepted") : r.error(), sentence) << reply;
    }
  }
}
