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
// Destroying the record ends the session; the interrupt never watches a record once its work has ended.
StudioEngineProcess::~StudioEngineProcess() {
  if (pipe_) pipe_->disconnect();
  pipe_.reset();
  if (!child_) return;
  child_->kill_tree();
  (void)child_->wait(deadline_in(exit_wait_));
  child_.reset();  // an engine that has not ended yet is reaped in the background
}

int StudioEngineProcess::pid() const { return child_ ? child_->pid() : 0; }

// A shut channel ends every wait on it, and the work then ends the session on its own thread; before
// the engine has connected, ending its tree ends the wait for the connection.
void EngineInterrupt::cut() {
  if (pipe_)
    pipe_->disconnect();
  else if (child_)
    child_->kill_tree();
  cut_ = true;
}

void EngineInterrupt::stop_requested() {
  std::lock_guard lock(mutex_);
  ++pending_stops_;
  if (working_) cut();
}

void EngineInterrupt::stop_done() {
  std::lock_guard lock(mutex_);
  if (pending_stops_ > 0) --pending_stops_;
}

bool EngineInterrupt::stopping() {
  std::lock_guard lock(mutex_);
  return pending_stops_ > 0;
}

EngineInterrupt::Work::Work(EngineInterrupt& owner) : owner_(owner) {
  std::lock_guard lock(owner_.mutex_);
  owner_.working_ = true;
  owner_.cut_ = owner_.pending_stops_ > 0;
  owner_.child_ = nullptr;
  owner_.pipe_ = nullptr;
}

EngineInterrupt::Work::~Work() {
  std::lock_guard lock(owner_.mutex_);
  owner_.working_ = false;
  owner_.child_ = nullptr;
  owner_.pipe_ = nullptr;
}

bool EngineInterrupt::Work::watch(ChildProcess* child, ChannelConnection* pipe) {
  std::lock_guard lock(owner_.mutex_);
  owner_.child_ = child;
  owner_.pipe_ = pipe;
  if (owner_.pending_stops_ > 0) owner_.cut();
  return !owner_.cut_;
}

bool EngineInterrupt::Work::ok() {
  std::lock_guard lock(owner_.mutex_);
  return !owner_.cut_;
}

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
  if (studio.state.interrupt.stopping()) return fail(kStoppedBeforeStart);
  auto engine = locate_studio_engine(s);
  if (!engine) return fail(engine.error());
  const std::string request_id = make_request_id(s.host_pid, s.clock.unix_nanoseconds());

  auto created = s.channels.create("QuilloraStudio-" + request_id);
  if (const int* e = std::get_if<int>(&created))
    return fail(failure_sentence("Could not create the private Studio IPC channel", *e));
  auto listener = std::move(std::get<0>(created));

  SpawnRequest spawn;
  spawn.program_fd = engine->file.get();
  spawn.program_path = engine->path;
  spawn.env = engine_environment(listener->name());
  auto started = s.launcher.spawn(spawn);
  if (const int* e = std::get_if<int>(&started)) return fail(failure_sentence("Could not start the Studio engine", *e));
  auto child = std::move(std::get<0>(started));
  engine->file.reset();
  std::unique_ptr<ChannelConnection> pipe;
  // Declared after the child and the channel: it stops watching them before a failed start ends them.
  EngineInterrupt::Work work(studio.state.interrupt);
  if (!work.watch(child.get(), nullptr)) return fail(kStoppedBeforeStart);

  // From here every failure ends the engine (its child record kills the container when dropped).
  auto accepted = listener->accept(deadline_in(s.limits.connect), child->exit_fd());
  listener.reset();  // nobody else can open the channel now
  if (!work.ok()) return fail(kStoppedBeforeStart);
  if (const int* e = std::get_if<int>(&accepted)) {
    if (*e == ECHILD)
      return fail("Studio engine did not connect to its private IPC channel: the engine ended before it connected.");
    if (*e == ETIMEDOUT) return fail("Studio engine did not connect to its private IPC channel in time.");
    return fail(failure_sentence("Studio engine did not connect to its private IPC channel", *e));
  }
  pipe = std::move(std::get<0>(accepted));
  if (!work.watch(child.get(), pipe.get())) return fail(kStoppedBeforeStart);
  auto peer = pipe->peer_pid();
  if (peer.index() == 1) return fail(failure_sentence("Studio IPC client could not be verified", std::get<1>(peer)));
  if (std::get<0>(peer) != child->pid()) return fail("Studio IPC rejected an unexpected local process.");

  const json start = {{"payload", payload}, {"protocolVersion", 1}, {"requestId", request_id}, {"type", "start"}};
  auto exchanged = exchange_with_engine(*pipe, start, deadline_in(s.limits.start_reply));
  if (!work.ok()) return fail(kStoppedBeforeStart);
  if (!exchanged.answer) {
    if (exchanged.out_of_step == OutOfStep::Late)
      return fail("Studio engine did not answer its start request in time.");
    if (exchanged.out_of_step == OutOfStep::Ended) return fail("Studio engine stopped before the broadcast started.");
    return fail(exchanged.answer.error());
  }
  return StudioEngineProcess(std::move(child), std::move(pipe), s.limits.exit_wait);
}

Result<void> request_engine(Studio& studio, std::optional<StudioEngineProcess>& engine, const json& request,
                            Deadline deadline) {
  StudioExchange exchanged;
  bool stopped = false;
  {
    EngineInterrupt::Work work(studio.state.interrupt);
    // A stop waiting behind this request ends the broadcast anyway.
    if (!work.watch(engine->child(), &engine->pipe())) return fail(kStoppedBeforeRequest);
    exchanged = exchange_with_engine(engine->pipe(), request, deadline);
    stopped = !work.ok();
  }
  if (stopped) {
    engine.reset();
    return fail(kStoppedBeforeRequest);
  }
  if (exchanged.out_of_step == OutOfStep::No) return exchanged.answer;
  // No later reply can be told apart from this one's, or there is nobody left to answer: the session ends.
  engine.reset();
  (void)release_broadcast(studio);
  switch (exchanged.out_of_step) {
    case OutOfStep::Late:
      return fail("Studio engine did not answer in time, so the broadcast was stopped.");
    case OutOfStep::Unrequested:
      return fail("Studio engine sent a reply nobody asked for, so the broadcast was stopped.");
    case OutOfStep::Ended:
      return fail("Studio engine stopped running, so the broadcast was stopped.");
    default:
      return fail("Studio engine sent an unreadable reply, so the broadcast was stopped.");
  }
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
