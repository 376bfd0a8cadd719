// The host's share of a key-value store `set` of a record the size of the offline demo's (about 41 KB):
// the message read, the arguments parsed, the plug-in's work and the answer, each timed alone. Prints
// microseconds per set, best and median of the blocks. Usage: store_set_bench [blocks]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "report.hpp"
#include "shell/ipc_router.hpp"
#include "shell/plugins/store.hpp"

using quillora::bench::report;
using namespace quillora;
using nlohmann::json;

namespace {

// A state-like record: towns of profiles, posts and events, nested a few levels.
json record(std::size_t bytes) {
  json r = {{"version", 1}, {"currentView", "tonight"}, {"uiScale", 1.15}, {"town", {{"feed", json::array()}}}};
  for (int i = 0; r.dump().size() < bytes; ++i)
    r["town"]["feed"].push_back({{"id", "post-" + std::to_string(i)},
                                 {"authorId", "corin"},
                                 {"body", "Anyone up for a run tonight? Bring the lantern map. \u00e9"},
                                 {"reactions", {{"fire", {"wick", "mara"}}, {"heart", json::array()}}},
                                 {"attachments", json::array()},
                                 {"createdAt", "2026-12-18T01:30:00.000Z"},
                                 {"pinned", i % 3 == 0}});
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int blocks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const int per_block = 200;
  const auto dir = std::filesystem::temp_directory_path() / ("quillora-store-set-bench-" + std::to_string(getpid()));
  std::vector<std::unique_ptr<Plugin>> plugins;
  // No timers: the delayed store then writes on every change, so the bench opens it with autoSave false.
  plugins.push_back(std::make_unique<shell::StorePlugin>(dir));
  shell::IpcRouter router("key", "0", std::move(plugins), {}, [](const std::string&, nlohmann::ordered_json) {});
  const shell::CallSource source{"main", true};
  auto call = [&](const std::string& name, const std::string& args) {
    std::string out;
    router.route(source, "key", name, args, shell::answer_once([&](bool, std::string j) { out = std::move(j); }), {});
    return out;
  };
  const std::string rid = call("plugin:store|load", R"({"path":"bench.json","options":{"autoSave":false}})");
  const json value = record(41 * 1024);
  const std::string args =
      json{{"rid", std::stoi(rid)}, {"key", "quillora.prototype.state.v1"}, {"value", value}}.dump();
  const std::string message = R"([["1","plugin:store|set",)" + args + "]]";
  std::printf("record %zu bytes, message %zu bytes\n", args.size(), message.size());

  report("message read (calls, their arguments checked and compact)", blocks, per_block,
         [&] { (void)shell::read_page_calls(message); });
  report("arguments read (checked, the value kept as text)", blocks, per_block,
         [&] { (void)shell::read_call_arguments(args, "plugin:store|set", "value"); });
  report("route: arguments parsed, store set, answer written", blocks, per_block,
         [&] { (void)call("plugin:store|set", args); });
  report("whole: message read, routed, answers' text", blocks, per_block, [&] {
    auto calls = shell::read_page_calls(message);
    std::vector<shell::PageAnswer> answers;
    for (auto& c : *calls)
      router.route(source, "key", c, shell::answer_once([&](bool ok, std::string j) {
                     answers.push_back({c.id, ok, std::move(j)});
                   }),
                   {});
    (void)shell::page_answers_text(answers);
  });
  std::filesystem::remove_all(dir);
  return 0;
}
