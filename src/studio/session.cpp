#include "studio/session.hpp"

#include <cerrno>
#include <cstring>

#include "studio/browser_sources.hpp"
#include "studio/frames.hpp"
#include "studio/locate.hpp"
#include "studio/preview.hpp"

extern char** environ;

namespace quillora::studio {

using nlohmann::json;

StudioEngineProcess::StudioEngineProcess(std::unique_ptr<ChildProcess> child, std::unique_ptr<ChannelConnection> pipe,
                                         std::chrono::milliseconds exit_wait)
    : child_(std::move(child)), pipe_(std::move(pipe)), exit_wait_(exit_wait) {}
StudioEngineProcess::StudioEngineProcess(StudioEngineProcess&&) noexcept = default;
StudioEngineProcess& StudioEngineProcess::operator=(StudioEngineProcess&&) noexcept = default;

// close_studio_session: disconnect and close the channel, end the container, wait (bounded) for the engine.
StudioEngineProcess::~StudioEngineProcess() {
  if (pipe_) pipe_->disconnect();
  pipe_.reset();
  if (!child_) return;
  child_->kill_tree();
  (void)child_->wait(deadline_in(exit_wait_));
  child_.reset();  // an engine that has not ended yet is reaped in the background
}

int StudioEngineProcess::pid() const { return child_ ? child_->pid() : 0; }

std::string make_request_id(int host_pid, int64_t unix_ns) {
  return std::to_string(host_pid) + "-" + std::to_string(unix_ns < 0 ? 0 : unix_ns);
}

std::vector<std::string> engine_environment(const std::string& pipe_name) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "QUILLORA_STUDIO_PIPE" || name == "QUILLORA_STUDIO_TOKEN" || name == "QUILLORA_STUDIO_E2EE_KEY")
      continue;
    env.push_back(entry);
  }
  env.push_back("QUILLORA_STUDIO_PIPE=" + pipe_name);
  return env;
}

Result<StudioEngineProcess> start_studio_session(Studio& studio, const json& payload) {
  StudioServices& s = studio.services;
  auto engine = locate_studio_engine(s);
  if (!engine) return fail(engine.error());
  const std::string request_id = make_request_id(s.host_pid, s.clock.unix_nanoseconds());

  auto created = s.channels.create("QuilloraStudio-" + request_id);
  if (const int* e = std::get_if<int>(&created))
    return fail("Could not create the private Studio IPC channel: " + os_error_text(*e));
  auto listener = std::move(std::get<0>(created));

  SpawnRequest spawn;
  spawn.program_fd = engine->file.get();
  spawn.program_path = engine->path;
  spawn.env = engine_environment(listener->name());
  auto started = s.launcher.spawn(spawn);
  if (const int* e = std::get_if<int>(&started)) return fail("Could not start the Studio engine: " + os_error_text(*e));
  auto child = std::move(std::get<0>(started));
  engine->file.reset();

  // From here every failure ends the engine (its child record kills the container when dropped).
  auto accepted = listener->accept(deadline_in(s.limits.connect), child->exit_fd());
  listener.reset();  // nobody else can open the channel now
  if (const int* e = std::get_if<int>(&accepted)) {
    const std::string why = *e == ECHILD ? "the engine ended before it connected." : os_error_text(*e);
    return fail("Studio engine did not connect to its private IPC channel: " + why);
  }
  auto pipe = std::move(std::get<0>(accepted));
  auto peer = pipe->peer_pid();
  if (peer.index() == 1) return fail("Studio IPC client could not be verified: " + os_error_text(std::get<1>(peer)));
  if (std::get<0>(peer) != child->pid()) return fail("Studio IPC rejected an unexpected local process.");

  const json start = {{"payload", payload}, {"protocolVersion", 1}, {"requestId", request_id}, {"type", "start"}};
  if (auto r = studio_exchange(*pipe, start, deadline_in(s.limits.start_reply)); !r) return fail(r.error());
  return StudioEngineProcess(std::move(child), std::move(pipe), s.limits.exit_wait);
}

Result<void> request_engine(Studio& studio, std::optional<StudioEngineProcess>& engine, const json& request,
                            Deadline deadline) {
  auto exchanged = exchange_with_engine(engine->pipe(), request, deadline);
  if (exchanged.out_of_step == OutOfStep::No) return exchanged.answer;
  // No later reply can be told apart from this one's: the session ends.
  engine.reset();
  (void)release_broadcast(studio);
  return fail(exchanged.out_of_step == OutOfStep::Late
                  ? "Studio engine did not answer in time, so the broadcast was stopped."
                  : "Studio engine sent an unreadable reply, so the broadcast was stopped.");
}

Result<void> release_broadcast(Studio& studio) {
  std::map<std::string, StudioBrowserSource> closing;
  if (auto sources = studio.state.browser_sources.lock()) {
    closing.swap(**sources);
  }
  for (const auto& [id, source] : closing) close_browser_source(studio, source);

  auto preview = studio.state.preview.lock();
  if (!preview) return fail(kPreviewStateUnavailable);
  if ((*preview)->surface == 0) return {};
  StudioPreviewRect hidden = (*preview)->last_rect.value_or(StudioPreviewRect{0, 0, 1, 1, 1, false});
  hidden.visible = false;
  const int64_t surface = (*preview)->surface;
  return position_preview_surface(studio, surface, hidden, false);
}

Result<void> send_studio_command(Studio& studio, const std::string& type, const json& payload) {
  auto engine = studio.state.engine.lock();
  if (!engine) return fail(kEngineStateUnavailable);
  if (!**engine) return fail("Start a Studio broadcast first.");
  // A refusal, or an engine that has ended, keeps the session.
  return request_engine(studio, **engine, ordinary_request(type, payload), deadline_in(studio.services.limits.reply));
}

}  // namespace quillora::studio
