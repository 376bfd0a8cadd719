// A stand-in for the Studio engine program, steered by a scenario file named in QUILLORA_FAKE_ENGINE.
// It speaks the one-shot modes and the session channel, and appends what it saw to the scenario's log.
//
// Scenario (every member optional):
//   "log": path of a JSON-lines log
//   "modes": { "<--mode>": { "exit": n, "stdout": text, "repeat": {"text": t, "count": n},
//                             "delayMs": n, "hang": true } }
//   "session": { "exitBeforeConnect": n, "neverConnect": true, "impostor": true, "grandchild": true (a child in a
//   session of its own),
//                "paint": true (fills the preview window magenta while the session runs),
//                "replies": { "<type>": reply | {"raw": hex} | "hang" | "close" },
//                "delays": { "<type>": ms before the reply },
//                "extra": { "<type>": a second reply frame sent right after the first } }
// A reply that is not given is {"ok": true}.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <xcb/xcb.h>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

json scenario = json::object();

void log_line(const json& entry) {
  if (!scenario.contains("log")) return;
  const std::string line = entry.dump() + "\n";
  const int fd = ::open(scenario["log"].get<std::string>().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
}

void sleep_ms(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
[[noreturn]] void hang() {
  while (true) sleep_ms(1000);
}

bool write_all(int fd, const char* data, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

std::string read_all(int fd, size_t cap) {
  std::string out;
  char buf[4096];
  while (out.size() < cap) {
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r <= 0) break;
    out.append(buf, static_cast<size_t>(r));
  }
  return out;
}

std::string fd_target(int fd) {
  char buf[256] = {};
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "closed";
}

std::string unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

json default_output(const std::string& mode) {
  if (mode == "--probe")
    return {{"available", true},
            {"version", "1.4.0"},
            {"protocolVersion", 1},
            {"backend", "native"},
            {"capabilities", {"livekit-e2ee-publish"}}};
  if (mode == "--camera-devices") return {{"devices", json::array()}};
  if (mode == "--capture-targets") return {{"targets", json::array()}};
  if (mode == "--recording-recovery-list") return {{"recordings", json::array()}};
  return {{"ok", true}};
}

int one_shot(const std::string& mode) {
  json entry = {{"mode", mode}, {"pid", ::getpid()}};
  if (mode == "--recording-recover") entry["stdin"] = read_all(0, 1 << 20);
  log_line(entry);
  const json spec = scenario.value("modes", json::object()).value(mode, json::object());
  if (spec.contains("delayMs")) sleep_ms(spec["delayMs"].get<long>());
  if (spec.value("hang", false)) hang();
  if (spec.contains("repeat")) {
    const std::string text = spec["repeat"]["text"].get<std::string>();
    uint64_t left = spec["repeat"]["count"].get<uint64_t>();
    std::string block;
    for (uint64_t i = 0; i < 65536 && i < left; ++i) block += text;
    while (left > 0) {
      const uint64_t n = left < 65536 ? left : 65536;
      if (!write_all(1, block.data(), n * text.size())) break;
      left -= n;
    }
  } else {
    const std::string out = spec.contains("stdout") ? spec["stdout"].get<std::string>() : default_output(mode).dump();
    write_all(1, out.data(), out.size());
  }
  return spec.value("exit", 0);
}

// Fills the engine's preview window, as a real engine draws its preview into it.
void paint_forever(uint32_t window) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (!c || xcb_connection_has_error(c)) return;
  const xcb_gcontext_t gc = xcb_generate_id(c);
  const uint32_t magenta = 0xFF00FF;
  xcb_create_gc(c, gc, window, XCB_GC_FOREGROUND, &magenta);
  const xcb_rectangle_t all = {0, 0, 16384, 16384};
  while (true) {
    xcb_poly_fill_rectangle(c, window, gc, 1, &all);
    xcb_flush(c);
    if (xcb_connection_has_error(c)) return;
    sleep_ms(100);
  }
}

int connect_pipe(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  path.copy(addr.sun_path, sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A reply as the bytes on the channel: {"raw": hex} as given, anything else as one frame.
std::string frame_of(const json& reply) {
  if (reply.is_object() && reply.contains("raw")) return unhex(reply["raw"].get<std::string>());
  const std::string text = reply.dump();
  const uint32_t len = static_cast<uint32_t>(text.size());
  std::string out = {static_cast<char>(len & 0xFF), static_cast<char>((len >> 8) & 0xFF),
                     static_cast<char>((len >> 16) & 0xFF), static_cast<char>(len >> 24)};
  return out + text;
}

int session() {
  const json spec = scenario.value("session", json::object());
  const char* pipe = std::getenv("QUILLORA_STUDIO_PIPE");
  json entry = {{"mode", "session"},
                {"pid", ::getpid()},
                {"pgid", ::getpgrp()},
                {"pipe", pipe ? pipe : ""},
                {"token", std::getenv("QUILLORA_STUDIO_TOKEN") != nullptr},
                {"e2eeKey", std::getenv("QUILLORA_STUDIO_E2EE_KEY") != nullptr},
                {"stdin", fd_target(0)},
                {"stdout", fd_target(1)},
                {"stderr", fd_target(2)},
                {"extraFd", fd_target(3)}};
  if (spec.value("grandchild", false)) {
    const pid_t g = ::fork();
    if (g == 0) {
      ::setsid();  // out of the engine's process group, as a helper that detaches itself
      hang();
    }
    entry["grandchild"] = g;
  }
  log_line(entry);
  if (spec.contains("exitBeforeConnect")) return spec["exitBeforeConnect"].get<int>();
  if (spec.value("neverConnect", false)) hang();
  if (!pipe) return 3;
  if (spec.value("impostor", false)) {
    const pid_t impostor = ::fork();
    if (impostor == 0) {
      const int fd = connect_pipe(pipe);
      log_line({{"impostor", ::getpid()}, {"connected", fd >= 0}});
      hang();
    }
    hang();
  }
  const int fd = connect_pipe(pipe);
  if (fd < 0) return 4;
  const json replies = spec.value("replies", json::object());
  while (true) {
    unsigned char header[4];
    if (::recv(fd, header, 4, MSG_WAITALL) != 4) break;
    const uint32_t n = header[0] | (header[1] << 8) | (header[2] << 16) | (static_cast<uint32_t>(header[3]) << 24);
    std::string body(n, '\0');
    if (n > 0 && ::recv(fd, body.data(), n, MSG_WAITALL) != static_cast<ssize_t>(n)) break;
    const json request = json::parse(body, nullptr, false);
    log_line({{"request", request}, {"bytes", body}});
    const std::string type = request.is_object() ? request.value("type", "") : "";
    if (type == "start" && spec.value("paint", false) && request["payload"].contains("previewHwnd"))
      std::thread(paint_forever, request["payload"]["previewHwnd"].get<uint32_t>()).detach();
    const json reply = replies.value(type, json{{"ok", true}});
    if (spec.contains("delays") && spec["delays"].contains(type)) sleep_ms(spec["delays"][type].get<long>());
    if (reply == "hang") hang();
    if (reply == "close") return 0;
    std::string out = frame_of(reply);
    if (spec.contains("extra") && spec["extra"].contains(type)) out += frame_of(spec["extra"][type]);
    if (::send(fd, out.data(), out.size(), MSG_NOSIGNAL) < 0) break;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* path = std::getenv("QUILLORA_FAKE_ENGINE")) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    scenario = json::parse(text.str(), nullptr, false);
    if (!scenario.is_object()) scenario = json::object();
  }
  if (argc >= 2) return one_shot(argv[1]);
  return session();
}
