#include "lib/dispatcher.hpp"

#include <array>
#include <memory>

#include "lib/args.hpp"

namespace quillora::lib {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr std::array<const char*, 28> kCommands = {
    "hide_to_tray", "set_memory_usage_mode", "set_webview_suspended", "set_streaming_runtime",
    "studio_engine_probe", "studio_engine_start", "studio_engine_stop", "studio_preview_rect",
    "studio_video_devices", "studio_capture_targets", "studio_device_binding", "studio_recording_start",
    "studio_recording_stop", "studio_replay_save", "studio_recoverable_recordings", "studio_recover_recording",
    "studio_rtmp_save", "studio_rtmp_clear", "studio_rtmp_configured", "studio_external_output_start",
    "studio_external_output_stop", "studio_browser_source_add", "studio_browser_source_remove",
    "launch_steam_app", "connect_steam_game", "get_running_steam_game", "get_steam_local_inventory",
    "refresh_steam_local_inventory"};

void answer(const Responder& reply, const Result<void>& r) {
  reply(r ? CommandReply::success() : CommandReply::failure(r.error()));
}

// The preview rectangle: an object with six keys or an array of the six values.
Result<json> read_preview_rect(const json& args, const std::string& command) {
  auto v = read_any(args, command, "payload");
  if (!v) return v;
  static const std::array<const char*, 6> keys = {"x", "y", "width", "height", "dpiScale", "visible"};
  const json& p = *v;
  auto field_ok = [](const json& f, size_t i) { return i == 5 ? f.is_boolean() : f.is_number(); };
  auto expected = [](size_t i) { return std::string(i == 5 ? "a boolean" : "f64"); };
  if (p.is_object()) {
    for (size_t i = 0; i < keys.size(); ++i) {
      auto it = p.find(keys[i]);
      if (it == p.end()) return fail(argument_error(command, "payload", std::string("missing field `") + keys[i] + "`"));
      if (!field_ok(*it, i))
        return fail(argument_error(command, "payload", "invalid type: " + describe(*it) + ", expected " + expected(i)));
    }
    return p;
  }
  if (p.is_array()) {
    if (p.size() != keys.size())
      return fail(argument_error(command, "payload", "invalid length " + std::to_string(p.size()) +
                                                         ", expected struct StudioPreviewRect with 6 elements"));
    for (size_t i = 0; i < keys.size(); ++i)
      if (!field_ok(p[i], i))
        return fail(argument_error(command, "payload", "invalid type: " + describe(p[i]) + ", expected " + expected(i)));
    return p;
  }
  return fail(argument_error(command, "payload", "invalid type: " + describe(p) + ", expected struct StudioPreviewRect"));
}

// Runs a Steam command as a task: arguments are read in the task, the body on the blocking pool.
void steam_task(IpcCall call, DispatcherServices& s) {
  auto shared = std::make_shared<IpcCall>(std::move(call));
  Runtime& runtime = s.runtime;
  SteamWork steam = s.steam;
  runtime.spawn([shared, steam, &runtime] {
    const std::string& name = shared->name;
    std::function<CommandReply()> work;
    std::string task_failure;
    if (name == "launch_steam_app") {
      auto app_id = read_u32(shared->args, name, "appId");
      if (!app_id) return shared->reply(CommandReply::failure(app_id.error()));
      task_failure = "Steam launch task could not complete";
      work = [steam, id = *app_id] {
        auto r = steam.launch(id);
        return r ? CommandReply::success(steam::to_json(*r)) : CommandReply::failure(r.error());
      };
    } else if (name == "connect_steam_game") {
      auto raw = read_any(shared->args, name, "request");
      if (!raw) return shared->reply(CommandReply::failure(raw.error()));
      Result<steam::SteamConnectRequest> request = fail("");
      try {
        request = steam.read_connect_request(*raw);
      } catch (...) {
        return shared->reply(CommandReply::failure("Steam connection task could not complete"));
      }
      if (!request) return shared->reply(CommandReply::failure(argument_error(name, "request", request.error())));
      task_failure = "Steam connection task could not complete";
      work = [steam, req = *request] {
        auto r = steam.connect(req);
        return r ? CommandReply::success(steam::to_json(*r)) : CommandReply::failure(r.error());
      };
    } else if (name == "get_running_steam_game") {
      task_failure = "Steam activity task could not complete";
      work = [steam] { return CommandReply::success(steam::to_json(steam.running())); };
    } else if (name == "get_steam_local_inventory") {
      task_failure = "Steam inventory task could not complete";
      work = [steam] { return CommandReply::success(steam::to_json(steam.inventory(false))); };
    } else {
      task_failure = "Steam inventory refresh could not complete";
      work = [steam] { return CommandReply::success(steam::to_json(steam.inventory(true))); };
    }
    const bool started = runtime.spawn_blocking([shared, work, task_failure] {
      CommandReply reply;
      try {
        reply = work();
      } catch (...) {
        reply = CommandReply::failure(task_failure);
      }
      shared->reply(std::move(reply));
    });
    // Work the pool will never run did not complete either.
    if (!started) shared->reply(CommandReply::failure(task_failure));
  });
}

ordered_json unavailable_engine_info(const std::string& error) {
  return {{"available", false}, {"version", ""},          {"protocolVersion", 1},
          {"backend", "unavailable"}, {"capabilities", json::array()}, {"error", error}};
}

}  // namespace

bool is_own_command(const std::string& name) {
  for (const char* c : kCommands)
    if (name == c) return true;
  return false;
}

bool command_dispatcher(IpcCall call, DispatcherServices& s) {
  const std::string& n = call.name;
  if (!is_own_command(n)) return false;
  const json& a = call.args;
  const Responder& reply = call.reply;
  auto fail_with = [&](const std::string& e) { reply(CommandReply::failure(e)); };

  if (n == "launch_steam_app" || n == "connect_steam_game" || n == "get_running_steam_game" ||
      n == "get_steam_local_inventory" || n == "refresh_steam_local_inventory") {
    steam_task(std::move(call), s);
    return true;
  }
  if (n == "hide_to_tray") {
    auto v = read_bool(a, n, "suspend");
    v ? answer(reply, s.policy.hide_to_tray(call.window, *v)) : fail_with(v.error());
  } else if (n == "set_memory_usage_mode") {
    auto v = read_bool(a, n, "low");
    v ? answer(reply, s.policy.set_memory_usage_mode(call.window, *v)) : fail_with(v.error());
  } else if (n == "set_webview_suspended") {
    auto v = read_bool(a, n, "suspended");
    v ? answer(reply, s.policy.apply_webview_suspension(call.window, *v)) : fail_with(v.error());
  } else if (n == "set_streaming_runtime") {
    auto v = read_bool(a, n, "active");
    if (!v) {
      fail_with(v.error());
    } else {
      s.policy.set_streaming_runtime(*v);
      reply(CommandReply::success());
    }
  } else if (n == "studio_engine_probe") {
    reply(CommandReply::success(unavailable_engine_info(kStudioNotBuilt)));
  } else {
    // The Studio commands: read the arguments in order, then answer that the engine is not built.
    Result<void> args_ok;
    auto check = [&](auto r) {
      if (args_ok && !r) args_ok = fail(r.error());
    };
    if (n == "studio_engine_start") check(read_any(a, n, "payload"));
    else if (n == "studio_preview_rect") check(read_preview_rect(a, n));
    else if (n == "studio_recording_start") check(read_bool(a, n, "remuxMp4"));
    else if (n == "studio_replay_save") check(read_u32(a, n, "seconds"));
    else if (n == "studio_recover_recording") {
      check(read_string(a, n, "id"));
      check(read_bool(a, n, "finishAsMp4"));
    } else if (n == "studio_rtmp_save") {
      check(read_string(a, n, "serverUrl"));
      check(read_string(a, n, "streamKey"));
    } else if (n == "studio_browser_source_add") check(read_string(a, n, "url"));
    else if (n == "studio_browser_source_remove") check(read_string(a, n, "id"));
    args_ok ? fail_with(kStudioNotBuilt) : fail_with(args_ok.error());
  }
  return true;
}

}  // namespace quillora::lib
