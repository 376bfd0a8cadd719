/*
 * Finds an IPC call's row by command name and has that row's handler read the arguments and return
 * the work as a closure. The row then decides where the closure runs: on the calling thread, in a
 * task on the blocking pool, or in the Studio lane behind earlier work. A handler that cannot read
 * its arguments returns an error sentence instead, and the runner sends it as the failure reply.
 * The Studio and Steam closures hold references to the service objects, so those objects must
 * outlive any work still queued.
 */
#include "lib/dispatcher.hpp"

#include <array>
#include <cstdint>

#include "lib/args.hpp"
#include "steam/commands.hpp"
#include "studio/commands.hpp"
#include "studio/engine.hpp"

namespace quillora::lib {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// ---- Helpers the handlers share.

CommandWork answer(CommandReply reply) {
  // Wraps a reply that is already known. Handlers using this have done their effect by the time
  // they return, so the thread that calls the handler is the thread the effect happens on,
  // wherever the returned work runs later.
  return [reply = std::move(reply)] { return reply; };
}

CommandReply reply_of(const Result<void>& r) { return r ? CommandReply::success() : CommandReply::failure(r.error()); }

// The preview rectangle: an object with six keys or an array of the six values.
Result<json> read_preview_rect(const json& args, const std::string& command) {
  // An error from here is already a full argument-error sentence and goes back unchanged; the
  // checks below build theirs with the same command and key.
  auto v = read_any(args, command, "payload");
  if (!v) return v;
  // The order carries meaning: an index is both the position in the array form and the choice of
  // type, with index 5 the one boolean. A reordered or added key needs `field_ok`, `expected` and
  // the length sentence changed too.
  static const std::array<const char*, 6> keys = {"x", "y", "width", "height", "dpiScale", "visible"};
  const json& p = *v;
  // Whole numbers pass as well as fractions, so both 640 and 1.5 are accepted for the first five
  // fields.
  auto field_ok = [](const json& f, size_t i) { return i == 5 ? f.is_boolean() : f.is_number(); };
  auto expected = [](size_t i) { return std::string(i == 5 ? "a boolean" : "f64"); };
  if (p.is_object()) {
    for (size_t i = 0; i < keys.size(); ++i) {
      auto it = p.find(keys[i]);
      // Keys are checked in table order and the first problem is the one reported. An object
      // lacking `y` whose `width` is a string is answered with the missing `y`. Extra keys are not
      // looked at.
      if (it == p.end())
        return fail(argument_error(command, "payload", std::string("missing field `") + keys[i] + "`"));
      if (!field_ok(*it, i))
        return fail(argument_error(command, "payload", "invalid type: " + describe(*it) + ", expected " + expected(i)));
    }
    // The payload keeps the shape it came in, so the Studio command has to handle both the object
    // and the array form.
    return p;
  }
  if (p.is_array()) {
    // The length is settled before any element is indexed. [0, 0, 640, 360, 1.5, true] passes;
    // without the last value the answer says "invalid length 5".
    if (p.size() != keys.size())
      return fail(argument_error(
          command, "payload",
          "invalid length " + std::to_string(p.size()) + ", expected struct StudioPreviewRect with 6 elements"));
    for (size_t i = 0; i < keys.size(); ++i)
      if (!field_ok(p[i], i))
        return fail(
            argument_error(command, "payload", "invalid type: " + describe(p[i]) + ", expected " + expected(i)));
    return p;
  }
  // Null, strings, numbers and booleans end here.
  return fail(
      argument_error(command, "payload", "invalid type: " + describe(p) + ", expected struct StudioPreviewRect"));
}

// ---- Window and resource commands.

// The four take one boolean and answer from the resource policy.
template <typename Apply>
Result<CommandWork> with_bool(const IpcCall& c, const char* key, Apply apply) {
  // `apply` is called before this function returns, which is what lets the callers' lambdas
  // capture the call and the services by reference. A version that deferred it would need captures
  // by value.
  auto value = read_bool(c.args, c.name, key);
  if (!value) return fail(value.error());
  return answer(apply(*value));
}

Result<CommandWork> hide_to_tray(const IpcCall& c, const DispatcherServices& s) {
  return with_bool(c, "suspend", [&](bool suspend) { return reply_of(s.policy.hide_to_tray(c.window, suspend)); });
}

Result<CommandWork> set_memory_usage_mode(const IpcCall& c, const DispatcherServices& s) {
  return with_bool(c, "low", [&](bool low) { return reply_of(s.policy.set_memory_usage_mode(c.window, low)); });
}

Result<CommandWork> set_webview_suspended(const IpcCall& c, const DispatcherServices& s) {
  return with_bool(c, "suspended",
                   [&](bool suspended) { return reply_of(s.policy.apply_webview_suspension(c.window, suspended)); });
}

Result<CommandWork> set_streaming_runtime(const IpcCall& c, const DispatcherServices& s) {
  return with_bool(c, "active", [&](bool active) {
    // The policy call gives nothing back to report, so a readable boolean is always answered with
    // success.
    s.policy.set_streaming_runtime(active);
    return CommandReply::success();
  });
}

// Whether closing the window hides it to a tray icon (true) or minimises it (false, no tray host now).
Result<CommandWork> tray_available(const IpcCall&, const DispatcherServices& s) {
  return answer(CommandReply::success(s.policy.tray_available()));
}

// ---- Chosen files' digests: started on the UI thread, where the chosen files are known.

// `size` and `lastModified` as the page's File gives them: whole numbers, a size never below 0.
Result<std::int64_t> read_whole(const IpcCall& c, const char* key, bool is_size) {
  // Returns a signed value for both uses, so the caller can turn a size into an unsigned number
  // once the sign has been checked here.
  auto v = read_any(c.args, c.name, key);
  if (!v) return fail(v.error());
  // The unsigned case is tested first because a value above INT64_MAX would change when read as
  // int64. So 9223372036854775807 fits and 9223372036854775808 does not. A value stored as a
  // float, such as 1.0, is no integer and fails.
  const bool fits = v->is_number_unsigned() ? v->get<std::uint64_t>() <= INT64_MAX : v->is_number_integer();
  // With -1, `lastModified` is accepted (a time before the epoch) while `size` is refused.
  if (fits && (!is_size || v->get<std::int64_t>() >= 0)) return v->get<std::int64_t>();
  return fail(argument_error(c.name, key,
                             "invalid value: " + describe(*v) + ", expected " +
                                 (is_size ? "a size in bytes" : "a whole number of milliseconds")));
}

Result<CommandWork> hash_chosen_file(const IpcCall& c, const DispatcherServices& s) {
  // The reading order decides which error the page sees when several arguments are bad: job, name,
  // size, then lastModified.
  auto job = read_string(c.args, c.name, "job");
  if (!job) return fail(job.error());
  auto name = read_string(c.args, c.name, "name");
  if (!name) return fail(name.error());
  auto size = read_whole(c, "size", true);
  if (!size) return fail(size.error());
  auto modified = read_whole(c, "lastModified", false);
  if (!modified) return fail(modified.error());
  // The cast cannot wrap, since `read_whole` refused negative sizes. Window and document travel
  // with the job, and a cancel passes the same three.
  HashRequest request{c.window, c.document, *job, *name, static_cast<std::uint64_t>(*size), *modified};
  // `start` is called here, inside the handler, and the answer tells only how starting went.
  return answer(s.file_hashes ? reply_of(s.file_hashes->start(request)) : CommandReply::failure(kHashRefused));
}

Result<CommandWork> cancel_file_hash(const IpcCall& c, const DispatcherServices& s) {
  auto job = read_string(c.args, c.name, "job");
  if (!job) return fail(job.error());
  // What the cancel did is not reported: the page gets success even when there is no hash service,
  // and fails only if `job` cannot be read.
  if (s.file_hashes) s.file_hashes->cancel(c.window, c.document, *job);
  return answer(CommandReply::success());
}

// ---- Studio commands: off the UI thread, with the one Studio state (window work is posted to the UI thread).

Result<CommandWork> studio_engine_probe(const IpcCall&, const DispatcherServices& s) {
  // The capture binds to the Studio object itself, not to the parameter `s`. That matters because
  // a task's copy of the services may be gone before the work runs. The other Studio and Steam
  // handlers rely on the same form.
  return CommandWork([&studio = s.studio] { return studio::engine_probe_command(studio); });
}

Result<CommandWork> studio_engine_start(const IpcCall& c, const DispatcherServices& s) {
  // The payload's shape is not checked here; the Studio command receives the JSON as it came.
  auto payload = read_any(c.args, c.name, "payload");
  if (!payload) return fail(payload.error());
  return CommandWork([&studio = s.studio, payload = std::move(*payload), window = c.window] {
    return studio::engine_start_command(studio, payload, window);
  });
}

// A stop cuts short the engine work ahead of it at once, so it never waits for a silent engine.
Result<CommandWork> studio_engine_stop(const IpcCall& c, const DispatcherServices& s) {
  // Built while the handler runs, on the calling thread, so it exists while earlier lane work is
  // still queued or running. Moving this line into the closure would delay it until that work had
  // finished. The shared pointer is there because `std::function` needs a copyable closure.
  auto stopping = std::make_shared<studio::StopRequest>(s.studio);
  return CommandWork([&studio = s.studio, window = c.window, stopping]() mutable {
    CommandReply reply = studio::engine_stop_command(studio, window);
    // Releases the request as soon as the stop is done and before the reply is sent, instead of
    // whenever the closure is destroyed. If the lane refuses the work, destroying the closure
    // releases it.
    stopping.reset();
    return reply;
  });
}

Result<CommandWork> studio_preview_rect(const IpcCall& c, const DispatcherServices& s) {
  // The rectangle is checked before any work exists, so a malformed one never takes a place in the
  // lane.
  auto rect = read_preview_rect(c.args, c.name);
  if (!rect) return fail(rect.error());
  return CommandWork([&studio = s.studio, rect = std::move(*rect), window = c.window] {
    return studio::preview_rect_command(studio, rect, window);
  });
}

Result<CommandWork> studio_video_devices(const IpcCall&, const DispatcherServices& s) {
  return CommandWork([&studio = s.studio] { return studio::video_devices_command(studio); });
}

Result<CommandWork> studio_capture_targets(const IpcCall&, const DispatcherServices& s) {
  return CommandWork([&studio = s.studio] { return studio::capture_targets_command(studio); });
}

Result<CommandWork> studio_device_binding(const IpcCall&, const DispatcherServices& s) {
  return CommandWork([&studio = s.studio] { return studio::device_binding_command(studio); });
}

Result<CommandWork> studio_recording_start(const IpcCall& c, const DispatcherServices& s) {
  auto remux = read_bool(c.args, c.name, "remuxMp4");
  if (!remux) return fail(remux.error());
  return CommandWork([&studio = s.studio, remux = *remux] { return studio::recording_start_command(studio, remux); });
}

Result<CommandWork> studio_recording_stop(const IpcCall&, const DispatcherServices& s) {
  return CommandWork([&studio = s.studio] { return studio::recording_stop_command(studio); });
}

Result<CommandWork> studio_replay_save(const IpcCall& c, const DispatcherServices& s) {
  auto seconds = read_u32(c.args, c.name, "seconds");
  if (!seconds) return fail(seconds.error());
  return CommandWork([&studio = s.studio, seconds = *seconds] { return studio::replay_save_command(studio, seconds); });
}

Result<CommandWork> studio_recoverable_recordings(const IpcCall&, const DispatcherServices& s) {
  return CommandWork([&studio = s.studio] { return studio::recoverable_recordings_command(studio); });
}

Result<CommandWork> studio_recover_recording(const IpcCall& c, const DispatcherServices& s) {
  // Both arguments are read before the closure is made, `id` first, so a bad `finishAsMp4` means
  // no recovery is attempted.
  auto id = read_string(c.args, c.name, "id");
  if (!id) return fail(id.error());
  auto mp4 = read_bool(c.args, c.name, "finishAsMp4");
  if (!mp4) return fail(mp4.error());
  return CommandWork([&studio = s.studio, id = std::move(*id), mp4 = *mp4] {
    return studio::recover_recording_command(studio, id, mp4);
  });
}

Result<CommandWork> studio_rtmp_save(const IpcCall& c, const DispatcherServices& s) {
  auto server = read_string(c.args, c.name, "serverUrl");
  if (!server) return fail(server.error());
  auto key = read_string(c.args, c.name, "streamKey");
  if (!key) return fail(key.error());
  // The strings are moved into the closure because the call they were read from may be gone when
  // the lane reaches this work.
  return CommandWork([&studio = s.studio, server = std::move(*server), key = std::move(*key)] {
    return studio::rtmp_save_command(studio, server, key);
  });
}

Result<CommandWork> studio_rtmp_clear(const IpcCall&, const DispatcherServices& s) {
  return CommandWork([&studio = s.studio] { return studio::rtmp_clear_command(studio); });
}

Result<CommandWork> studio_rtmp_configured(const IpcCall&, const DispatcherServices& s) {
  return CommandWork([&studio = s.studio] { return studio::rtmp_configured_command(studio); });
}

Result<CommandWork> studio_external_output_start(const IpcCall&, const DispatcherServices& s) {
  return CommandWork([&studio = s.studio] { return studio::external_output_start_command(studio); });
}

Result<CommandWork> studio_external_output_stop(const IpcCall&, const DispatcherServices& s) {
  return CommandWork([&studio = s.studio] { return studio::external_output_stop_command(studio); });
}

Result<CommandWork> studio_browser_source_add(const IpcCall& c, const DispatcherServices& s) {
  auto url = read_string(c.args, c.name, "url");
  if (!url) return fail(url.error());
  return CommandWork(
      [&studio = s.studio, url = std::move(*url)] { return studio::browser_source_add_command(studio, url); });
}

Result<CommandWork> studio_browser_source_remove(const IpcCall& c, const DispatcherServices& s) {
  auto id = read_string(c.args, c.name, "id");
  if (!id) return fail(id.error());
  return CommandWork(
      [&studio = s.studio, id = std::move(*id)] { return studio::browser_source_remove_command(studio, id); });
}

// ---- Steam commands: the work runs on the blocking pool with the one Steam services object.

Result<CommandWork> launch_steam_app(const IpcCall& c, const DispatcherServices& s) {
  auto app_id = read_u32(c.args, c.name, "appId");
  if (!app_id) return fail(app_id.error());
  return CommandWork([&steam = s.steam, id = *app_id] { return steam::launch_command(steam, id); });
}

Result<CommandWork> connect_steam_game(const IpcCall& c, const DispatcherServices& s) {
  auto raw = read_any(c.args, c.name, "request");
  if (!raw) return fail(raw.error());
  // Two kinds of error meet here. `read_any` gives a finished sentence, while
  // `read_connect_request` gives only the reason, which is why the next line wraps it with the
  // command and key.
  auto request = steam::read_connect_request(*raw);
  if (!request) return fail(argument_error(c.name, "request", request.error()));
  return CommandWork([&steam = s.steam, request = *request] { return steam::connect_command(steam, request); });
}

Result<CommandWork> get_running_steam_game(const IpcCall&, const DispatcherServices& s) {
  return CommandWork([&steam = s.steam] { return steam::running_game_command(steam); });
}

Result<CommandWork> get_steam_local_inventory(const IpcCall&, const DispatcherServices& s) {
  return CommandWork([&steam = s.steam] { return steam::inventory_command(steam, false); });
}

Result<CommandWork> refresh_steam_local_inventory(const IpcCall&, const DispatcherServices& s) {
  // The flag is the sole difference from `get_steam_local_inventory`; the two rows also differ in
  // their failure sentence.
  return CommandWork([&steam = s.steam] { return steam::inventory_command(steam, true); });
}

// ---- The table.

constexpr RunsOn kUi = RunsOn::UiThread;
constexpr RunsOn kTask = RunsOn::Task;
// Calls that change the broadcast or the Studio stores keep their order; lists and probes run alongside.
constexpr RunsOn kLane = RunsOn::InOrder;
// Sent when a Studio command throws or its work cannot be started. Failures the command itself
// returns keep their own text.
constexpr std::string_view kStudioFailed = "Quillora Studio could not complete that request.";

// The count must match the rows. Too many rows do not compile, but too few leave value-initialised
// entries at the end, with an empty name and a null handler, which a call with an empty name would
// match. The table has static lifetime, so tasks may keep references to its rows.
constexpr std::array<Command, 31> kCommands = {{
    {"hide_to_tray", kUi, "", hide_to_tray},
    {"tray_available", kUi, "", tray_available},
    {"set_memory_usage_mode", kUi, "", set_memory_usage_mode},
    {"set_webview_suspended", kUi, "", set_webview_suspended},
    {"set_streaming_runtime", kUi, "", set_streaming_runtime},
    {"hash_chosen_file", kUi, "", hash_chosen_file},
    {"cancel_file_hash", kUi, "", cancel_file_hash},
    {"studio_engine_probe", kTask, kStudioFailed, studio_engine_probe},
    {"studio_engine_start", kLane, kStudioFailed, studio_engine_start},
    {"studio_engine_stop", kLane, kStudioFailed, studio_engine_stop},
    {"studio_preview_rect", kLane, kStudioFailed, studio_preview_rect},
    {"studio_video_devices", kTask, kStudioFailed, studio_video_devices},
    {"studio_capture_targets", kTask, kStudioFailed, studio_capture_targets},
    {"studio_device_binding", kLane, kStudioFailed, studio_device_binding},
    {"studio_recording_start", kLane, kStudioFailed, studio_recording_start},
    {"studio_recording_stop", kLane, kStudioFailed, studio_recording_stop},
    {"studio_replay_save", kLane, kStudioFailed, studio_replay_save},
    {"studio_recoverable_recordings", kTask, kStudioFailed, studio_recoverable_recordings},
    {"studio_recover_recording", kTask, kStudioFailed, studio_recover_recording},
    {"studio_rtmp_save", kLane, kStudioFailed, studio_rtmp_save},
    {"studio_rtmp_clear", kLane, kStudioFailed, studio_rtmp_clear},
    {"studio_rtmp_configured", kLane, kStudioFailed, studio_rtmp_configured},
    {"studio_external_output_start", kLane, kStudioFailed, studio_external_output_start},
    {"studio_external_output_stop", kLane, kStudioFailed, studio_external_output_stop},
    {"studio_browser_source_add", kLane, kStudioFailed, studio_browser_source_add},
    {"studio_browser_source_remove", kLane, kStudioFailed, studio_browser_source_remove},
    {"launch_steam_app", kTask, "Steam launch task could not complete", launch_steam_app},
    {"connect_steam_game", kTask, "Steam connection task could not complete", connect_steam_game},
    {"get_running_steam_game", kTask, "Steam activity task could not complete", get_running_steam_game},
    {"get_steam_local_inventory", kTask, "Steam inventory task could not complete", get_steam_local_inventory},
    {"refresh_steam_local_inventory", kTask, "Steam inventory refresh could not complete",
     refresh_steam_local_inventory},
}};

// Names are compared exactly, including case, and an unknown name gives null.
const Command* find_command(std::string_view name) {
  for (const Command& command : kCommands)
    if (command.name == name) return &command;
  return nullptr;
}

// ---- Where a row runs.

void run_on_calling_thread(const Command& command, const IpcCall& call, const DispatcherServices& s) {
  // Nothing is caught here, so an exception from the handler or the work reaches the dispatcher's
  // caller. The reply has been sent by the time this returns.
  Result<CommandWork> work = command.handler(call, s);
  call.reply(work ? (*work)() : CommandReply::failure(work.error()));
}

// Runs the work and answers; work that throws answers the task's failure sentence.
std::function<void()> answering(CommandWork work, Responder reply, CommandReply task_failed) {
  return [work = std::move(work), reply = std::move(reply), task_failed = std::move(task_failed)] {
    CommandReply answer;
    try {
      answer = work();
    } catch (...) {
      answer = task_failed;
    }
    // Stands outside the try so that an exception from the responder is not mistaken for failed
    // work and answered a second time.
    reply(std::move(answer));
  };
}

// Arguments are read in a run-time task and the work runs on the blocking pool; a task that throws,
// or whose work cannot be started, answers its failure sentence.
void run_as_task(const Command& command, IpcCall call, const DispatcherServices& s) {
  // The call is moved in and the services are copied, because both must last beyond the
  // dispatcher's return. The copy still refers to the same policy, Studio, Steam and lane objects.
  // The row can be held by reference as part of the static table.
  s.runtime.spawn([&command, call = std::move(call), s] {
    const CommandReply task_failed = CommandReply::failure(std::string(command.task_failure));
    // A placeholder so that `work` can be declared outside the try. Its empty sentence is never
    // sent: either the handler's result replaces it or the catch returns.
    Result<CommandWork> work = fail("");
    try {
      work = command.handler(call, s);
    } catch (...) {
      return call.reply(task_failed);
    }
    if (!work) return call.reply(CommandReply::failure(work.error()));
    // The closure gets its own copy of the responder, leaving `call.reply` usable below. Only one
    // of the two answers: the closure if it was started, the next line if not.
    const bool started = s.runtime.spawn_blocking(answering(std::move(*work), call.reply, task_failed));
    if (!started) call.reply(task_failed);
  });
}

// Arguments are read at once, so calls keep the order they came in; the work waits for the earlier work.
void run_in_order(const Command& command, const IpcCall& call, const DispatcherServices& s) {
  Result<CommandWork> work = command.handler(call, s);
  // A failed read is answered at once and never enters the lane, so this reply can overtake those
  // of earlier calls still waiting.
  if (!work) return call.reply(CommandReply::failure(work.error()));
  const CommandReply task_failed = CommandReply::failure(std::string(command.task_failure));
  // Work and refusal each hold a copy of the responder, and the lane runs one or the other for an
  // item, which keeps it to a single answer per call.
  s.studio_lane->queue(s.runtime, answering(std::move(*work), call.reply, task_failed),
                       [reply = call.reply, task_failed] { reply(task_failed); });
}

}  // namespace

void OrderedWork::queue(Runtime& runtime, std::function<void()> work, std::function<void()> refuse) {
  {
    // Adding the item and looking at `running_` happen under one lock. If a drain is active it is
    // bound to find this item, so returning early loses nothing.
    std::lock_guard lock(mutex_);
    items_.push_back({std::move(work), std::move(refuse)});
    if (running_) return;
    running_ = true;
  }
  // One drain at a time runs the items in order; it ends when none is left.
  const bool started = runtime.spawn_blocking([self = shared_from_this()] {
    // The drain holds a shared pointer to the lane, which keeps the lane alive until the queue is
    // empty. This requires the object to be owned by a `shared_ptr`; otherwise `shared_from_this`
    // throws.
    OrderedWork& lane = *self;
    for (;;) {
      Item item;
      {
        // The empty check and the clearing of `running_` share the lock with `queue`. A caller
        // therefore either adds its item before the check, and this drain takes it, or sees the
        // flag cleared and starts a new drain. Splitting the two steps could strand an item.
        std::lock_guard lock(lane.mutex_);
        if (lane.items_.empty()) {
          lane.running_ = false;
          return;
        }
        item = std::move(lane.items_.front());
        lane.items_.pop_front();
      }
      // Runs without the lock, so other threads can queue while a long command works. Items have
      // to handle their own exceptions, because `running_` is cleared only when the queue is found
      // empty; `answering` catches what a command throws.
      item.work();
    }
  });
  if (started) return;
  // Other threads may have queued items and returned because `running_` was set. Nobody else would
  // answer those, so the caller whose drain did not start refuses the whole queue: if B arrives
  // while A's start is failing, A's thread refuses both.
  std::deque<Item> refused;
  {
    std::lock_guard lock(mutex_);
    refused.swap(items_);
    // Cleared so that the next call tries to start a drain again.
    running_ = false;
  }
  // Called after the lock is released, so a refusal that leads to another `queue` call does not
  // deadlock.
  for (auto& item : refused) item.refuse();
}

std::span<const Command> own_commands() { return kCommands; }

bool is_own_command(const std::string& name) { return find_command(name) != nullptr; }

bool command_dispatcher(IpcCall call, DispatcherServices& s) {
  const Command* command = find_command(call.name);
  // Returns before anything is moved from the call or answered, so the caller can still pass the
  // name on elsewhere.
  if (!command) return false;
  switch (command->runs_on) {
    case RunsOn::Task:
      // Moved because the task outlives this function. The two other paths take the call by
      // reference, since they finish reading it before they return.
      run_as_task(*command, std::move(call), s);
      break;
    case RunsOn::InOrder:
      run_in_order(*command, call, s);
      break;
    case RunsOn::UiThread:
      run_on_calling_thread(*command, call, s);
      break;
  }
  // True means the call was taken on, not that it succeeded; argument errors and refusals give
  // true as well.
  return true;
}

}  // namespace quillora::lib
