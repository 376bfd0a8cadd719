// The IPC boundary as the page reaches it: the router with the program's dispatcher and real plug-ins.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>

#include "fakes.hpp"
#include "lib/deep_link.hpp"
#include "lib/dispatcher.hpp"
#include "lib/window_behaviour.hpp"
#include "shell/ipc_router.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/plugins/store.hpp"
#include "steam/fakes.hpp"
#include "studio/fakes.hpp"

using namespace quillora;
using namespace quillora::lib;
using nlohmann::json;

namespace {

constexpr const char* kKey = "key-1";

// Every answer the page would get: whether it succeeded and the JSON text sent.
struct Sent {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<bool, std::string>> answers;
  Responder responder() {
    return shell::answer_once([this](bool ok, std::string text) {
      std::lock_guard l(m);
      answers.emplace_back(ok, std::move(text));
      cv.notify_all();
    });
  }
  std::string wait_one() {
    std::unique_lock l(m);
    if (!cv.wait_for(l, std::chrono::seconds(5), [&] { return !answers.empty(); })) return "<no answer>";
    auto [ok, text] = answers.front();
    answers.erase(answers.begin());
    return (ok ? "ok " : "error ") + text;
  }
};

// The router of a running program: own commands through the dispatcher, the store and deep-link plug-ins.
struct Boundary {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("quillora-boundary-" + std::to_string(::getpid()) + "-" +
       ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + std::to_string(++made));
  static inline int made = 0;
  fakes::FakeHost host;
  fakes::FakeProcesses processes;
  ResourcePolicy policy{host, processes, [](std::function<void()>) { return true; }, [](int) {}};
  Runtime runtime{2, 8};
  studio::testing::NoEngineStudio studio;
  steam::testing::BasicSteamTree<> tree;  // starting Steam is only recorded
  steam::Steam steam{tree.p.platform, tree.cache};
  DispatcherServices services{policy, runtime, studio.studio, steam};
  CurrentLinks links;
  std::unique_ptr<shell::IpcRouter> router;
  Sent sent;

  Boundary() {
    std::filesystem::remove_all(dir);
    std::vector<std::unique_ptr<Plugin>> plugins;
    plugins.push_back(std::make_unique<shell::StorePlugin>(dir));
    plugins.push_back(shell::make_deep_link_plugin([this] { return links.get(); }));
    router = std::make_unique<shell::IpcRouter>(
        kKey, "0.8.2", std::move(plugins),
        shell::IpcRouter::OwnCommands{[this](IpcCall c) { return command_dispatcher(std::move(c), services); },
                                      is_own_command},
        [](const std::string&, nlohmann::ordered_json) {});
  }
  ~Boundary() { std::filesystem::remove_all(dir); }

  void send(const std::string& name, std::string_view args, std::string_view key = kKey) {
    router->route({"main", true}, key, name, args, sent.responder(), {});
  }
  std::string call(const std::string& name, std::string_view args) {
    send(name, args);
    return sent.wait_one();
  }
  // The same call as the only one of a page's message.
  std::string call_in_message(const std::string& name, std::string_view args) {
    auto calls = shell::read_page_calls(R"([["1",)" + json(name).dump() + "," + std::string(args) + "]]");
    if (!calls || calls->size() != 1) return "refused";
    router->route({"main", true}, kKey, calls->front(), sent.responder(), {});
    return sent.wait_one();
  }
};

// `prefix`, `depth` nested arrays, `suffix`.
std::string nested(const std::string& prefix, size_t depth, const std::string& suffix) {
  return prefix + std::string(depth, '[') + std::string(depth, ']') + suffix;
}

std::string nesting_error(const std::string& command) {
  return "error \"invalid args for command `" + command + "`: the arguments are nested deeper than 64 levels\"";
}

}  // namespace

TEST(IpcBoundary, NestingIsBoundedBeforeAnythingIsCopied) {
  Boundary b;
  const auto rid = b.call("plugin:store|load", R"({"path":"n.json"})");
  ASSERT_EQ(rid, "ok 1");
  struct Case {
    std::string command;
    std::string prefix;  // the arguments object counts as one level
    std::string at_limit;
  };
  const Case cases[] = {
      {"studio_engine_start", R"({"payload":)",
       "error \"The signed Quillora Studio engine is not installed in this build.\""},
      {"connect_steam_game", R"({"request":)",
       "error \"invalid args `request` for command `connect_steam_game`: invalid length 1, expected struct "
       "SteamConnectRequest with 4 elements\""},
      {"plugin:store|set", R"({"rid":1,"key":"k","value":)",
       "error \"The value is nested too deeply to be stored (at most 32 levels)\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(b.call(c.command, nested(c.prefix, 63, "}")), c.at_limit) << c.command;
    EXPECT_EQ(b.call(c.command, nested(c.prefix, 64, "}")), nesting_error(c.command)) << c.command;
    EXPECT_EQ(b.call(c.command, nested(c.prefix, 150000, "}")), nesting_error(c.command)) << c.command;
  }
  // Brackets inside strings are text, not nesting.
  EXPECT_EQ(b.call("plugin:store|set", R"({"rid":1,"key":"k","value":")" + std::string(200, '[') + "\"}"), "ok null");
}

TEST(IpcBoundary, ArgumentTextThatDoesNotParse) {
  Boundary b;
  const std::string unreadable = "error \"invalid args for command `hide_to_tray`: the arguments could not be read\"";
  const std::string missing =
      "error \"invalid args `suspend` for command `hide_to_tray`: command hide_to_tray missing required key suspend\"";
  const std::pair<std::string, std::string> cases[] = {
      {R"({"suspend":"\ud800"})", unreadable},  // a lone surrogate
      {R"({"suspend":true)", unreadable},
      {"{'suspend':true}", unreadable},
      {"", missing},
      {"null", missing},
      {"{}", missing},
      {R"({"suspend":false})", "ok null"},
  };
  for (const auto& [args, answer] : cases) EXPECT_EQ(b.call("hide_to_tray", args), answer) << args;
  // Plug-in commands read their arguments the same way.
  EXPECT_EQ(b.call("plugin:store|load", "{\"path\":\"a"),
            "error \"invalid args for command `plugin:store|load`: the arguments could not be read\"");
}

// The strict check reads what the JSON parser reads, and refuses what it refuses.
TEST(IpcBoundary, ArgumentTextsAreCheckedAsTheParserReadsThem) {
  const std::string texts[] = {
      // Read.
      R"({"a":[1,-0,0.5,-1.25e+10,2E-3,true,false,null,"",{}],"b":{"c":[]}})",
      " \t\r\n{ \"a\" : [ 1 , 2 ] , \"b\" : \"x\" } \n",
      "\xEF\xBB\xBF{}",
      R"("esc \" \\ \/ \b \f \n \r \t \u00e9 \u0000 \ud83d\ude00")",
      "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf \xed\x9f\xbf\"",
      "0",
      "[[[]]]",
      // Refused.
      "",
      " ",
      "{",
      "{\"a\":1,}",
      "[1,]",
      "[,1]",
      "{\"a\" 1}",
      "{a:1}",
      "{'a':1}",
      "{\"a\":1}}",
      "{\"a\":1} x",
      "[1 2]",
      "01",
      "-",
      "1.",
      ".5",
      "1e",
      "+1",
      "NaN",
      "tru",
      "nulls",
      "\"\\ud800\"",
      "\"\\udc00\"",
      "\"\\ud800\\u0041\"",
      "\"\\x41\"",
      "\"\\u12g4\"",
      "\"tab\there\"",
      std::string("\"a\0b\"", 5),
      "\"\xff\"",
      "\"\xc0\xaf\"",          // overlong
      "\"\xe0\x80\xaf\"",      // overlong
      "\"\xed\xa0\x80\"",      // a surrogate
      "\"\xf4\x90\x80\x80\"",  // past U+10FFFF
      "\"\xe2\x82\"",          // cut short
      "\"\xc3\"",
      "\"open",
      "\xEF\xBB{}",
      // Numbers the parser cannot hold: one that overflows is refused, one that underflows reads as 0.
      "1e400",
      "[-2.5E+308]",
      std::string(400, '9'),
      "1e-400",
      "[1.5e308,0.000e999]",
  };
  for (const auto& text : texts)
    EXPECT_EQ(shell::check_json_text(text, 64) == shell::JsonCheck::Valid, json::accept(text)) << text;
  // The parser stops at a NUL byte; the checker reads every byte.
  EXPECT_EQ(shell::check_json_text(std::string("8\0x", 3), 64), shell::JsonCheck::Malformed);
  EXPECT_EQ(shell::check_json_text(nested("", 3, ""), 3), shell::JsonCheck::Valid);
  EXPECT_EQ(shell::check_json_text(nested("", 4, ""), 3), shell::JsonCheck::TooDeep);
  EXPECT_EQ(shell::check_json_text(R"({"a":{"b":[1]}})", 2), shell::JsonCheck::TooDeep);
  EXPECT_EQ(shell::check_json_text(nested("{\"a\":", 150000, ""), 64), shell::JsonCheck::TooDeep);
}

// A store's value is kept as the page wrote it (its order of keys included), without the whitespace
// between its tokens; refused as any other argument when it does not read.
TEST(IpcBoundary, StoredValuesKeepThePagesText) {
  Boundary b;
  ASSERT_EQ(b.call("plugin:store|load", R"({"path":"t.json","options":{"autoSave":true}})"), "ok 1");
  const std::string set =
      "{\"rid\":1,\"key\":\"k\",\"value\":{ \"z\" : [1, 2.50, \"a b\"],\n\"a\":{\"y\":1e3,\"b\":null}}}";
  EXPECT_EQ(b.call("plugin:store|set", set), "ok null");
  const std::string stored = R"({"z":[1,2.50,"a b"],"a":{"y":1e3,"b":null}})";
  std::ifstream in(b.dir / "t.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), R"({"k":)" + stored + "}");
  EXPECT_EQ(b.call("plugin:store|get", R"({"rid":1,"key":"k"})"),
            R"(ok {"value":{"z":[1,2.5,"a b"],"a":{"y":1000.0,"b":null}},"exists":true})");
  // The last of a repeated member counts, as when parsed.
  EXPECT_EQ(b.call("plugin:store|set", R"({"rid":1,"value":1,"key":"k","value":[2]})"), "ok null");
  EXPECT_EQ(b.call("plugin:store|get", R"({"rid":1,"key":"k"})"), R"(ok {"value":[2],"exists":true})");
  const std::string unreadable =
      "error \"invalid args for command `plugin:store|set`: the arguments could not be read\"";
  for (const std::string value : {"[1,]", "\"\\ud800\"", "\"\xc3(\"", "{\"a\" 1}", "01"})
    EXPECT_EQ(b.call("plugin:store|set", R"({"rid":1,"key":"k","value":)" + value + "}"), unreadable) << value;
  EXPECT_EQ(b.call("plugin:store|set", R"({"rid":1,"key":"k"})"),
            "error \"invalid args `value` for command `set`: command set missing required key value\"");
  EXPECT_EQ(b.call("plugin:store|get", R"({"rid":1,"key":"k"})"), R"(ok {"value":[2],"exists":true})");
}

TEST(IpcBoundary, CallsWithoutTheKeyAreNotAnswered) {
  Boundary b;
  b.send("set_streaming_runtime", R"({"active":false})", "key-2");
  b.send("set_streaming_runtime", R"({"active":false})", "");
  EXPECT_TRUE(b.sent.answers.empty());
  EXPECT_EQ(b.call("set_streaming_runtime", R"({"active":false})"), "ok null");
}

TEST(IpcBoundary, EachCallIsAnsweredOnceWhateverItsValue) {
  struct Case {
    CommandReply reply;
    std::string sent;
  };
  const Case cases[] = {
      {CommandReply::success(nlohmann::ordered_json::array({"quillora://invite/ab\xff"
                                                            "cd"})),
       std::string("error \"") + shell::kUnwritableAnswer + "\""},
      {CommandReply::failure("bad \xc0\xaf path"), "error \"bad \xEF\xBF\xBD\xEF\xBF\xBD path\""},
      {CommandReply::success({{"a", 1}}), R"(ok {"a":1})"},
  };
  for (const auto& c : cases) {
    Sent sent;
    Responder reply = sent.responder();
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([&] { reply(c.reply); });
    for (auto& t : threads) t.join();
    ASSERT_EQ(sent.answers.size(), 1u) << c.sent;
    EXPECT_EQ(sent.wait_one(), c.sent);
  }
}

TEST(IpcBoundary, LinksThatAreNotUtf8) {
  const std::vector<std::string> schemes{"quillora"};
  struct Case {
    std::string link;
    std::string current;  // what get_current answers at first start
    bool event;           // whether a hand-over announces it
  };
  const Case cases[] = {
      {"quillora://invite/ab\xff"
       "cd",
       "ok null", false},
      {"quillora://invite/\xc0\xaf", "ok null", false},      // overlong
      {"quillora://invite/\xed\xa0\x80", "ok null", false},  // surrogate
      {"quillora://invite/ab\xe2\x82", "ok null", false},    // cut short
      {"QUILLORA://invite/caf\xc3\xa9", "ok [\"quillora://invite/caf\xc3\xa9\"]", true},
  };
  for (const auto& c : cases) {
    // First start: the link comes from the program's own arguments.
    Boundary b;
    if (auto url = deep_link_from_args({"/bin/q", c.link}, schemes)) b.links.replace(*url);
    EXPECT_EQ(b.call("plugin:deep-link|get_current", "{}"), c.current) << c.link;
    // Hand-over: the window is shown in every case; the link only when taken.
    WindowBehaviour behaviour(b.host, b.policy);
    behaviour.on_second_instance({"/bin/q", c.link}, schemes, b.links);
    std::vector<std::string> expected{"resume", "show main", "unminimize main", "focus main",
                                      "emit runtime-shown null"};
    if (c.event) expected.insert(expected.begin(), "emit deep-link://new-url [\"quillora://invite/caf\xc3\xa9\"]");
    EXPECT_EQ(b.host.calls, expected) << c.link;
  }
  // A current link that cannot be written still gets its one answer.
  Boundary b;
  b.links.replace("quillora://invite/\xff");
  EXPECT_EQ(b.call("plugin:deep-link|get_current", "{}"), std::string("error \"") + shell::kUnwritableAnswer + "\"");
}

// The calls' text as the channel carries it: every pair read back, anything else unwritten refused.
TEST(IpcBoundary, CarriedTexts) {
  struct Case {
    std::string carried;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"", ""},
      {"[[~11~1,~1a~1,~1{}~1]]", R"([["1","a","{}"]])"},
      {"~0~00~1~2~2~1~0", R"(~~0"\\"~)"},
      {"~@~A~J~M~_", std::string("\0\x01\n\r\x1f", 5)},
      {"\x7f \xc3\xa9 \xf0\x9f\x98\x80", "\x7f \xc3\xa9 \xf0\x9f\x98\x80"},
      {R"("quoted")", std::nullopt},
      {R"(a\b)", std::nullopt},
      {"a\nb", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
      {"~", std::nullopt},
      {"ab~", std::nullopt},
      {"~3", std::nullopt},
      {"~`", std::nullopt},
      {"~~", std::nullopt},
      {"~?", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::read_carried_text(c.carried), c.text) << c.carried;
}

// A call read from a page's message is answered as the same call given its argument text alone.
TEST(IpcBoundary, CallsOfAMessageAnswerAsTheirArgumentText) {
  const std::pair<std::string, std::string> calls[] = {
      {"plugin:store|load", R"({"path":"t.json","options":{"autoSave":true}})"},
      {"plugin:store|set", "{ \"rid\" : 1, \"key\":\"k\", \"value\" : { \"z\" : [1, 2.50, \"a b\"] } }"},
      {"plugin:store|get", R"({"rid":1,"key":"k"})"},
      {"plugin:store|set", R"({"value":1,"rid":1,"key":"k","value":[2]})"},
      {"plugin:store|set", R"({"rid":1e400,"key":"k","value":1})"},
      {"plugin:store|set", R"({"rid":1,"key":"k","value":{"x":01}})"},
      {"plugin:store|set", R"({"rid":1,"key":"k","value":"\ud800"})"},
      {"plugin:store|set", R"({"rid":1,"key":"k","value":)" + nested("", 64, "}")},
      {"set_streaming_runtime", R"({"active":false})"},
      {"set_streaming_runtime", "null"},
      {"set_streaming_runtime", nested("", 65, "")},
      {"set_streaming_runtime", "{\"active\":tru}"},
  };
  Boundary text, message;
  for (const auto& [name, args] : calls) {
    const std::string answer = text.call(name, args);
    EXPECT_EQ(message.call_in_message(name, args), answer) << name << " " << args;
  }
  EXPECT_EQ(text.call("plugin:store|get", R"({"rid":1,"key":"k"})"), R"(ok {"value":[2],"exists":true})");
}

// A message of calls from the page, as the shell reads it before routing each call.
TEST(IpcBoundary, MessagesOfCalls) {
  const auto ids = [](std::string_view text) -> std::string {
    auto calls = shell::read_page_calls(text);
    if (!calls) return "refused";
    std::string out;
    for (const auto& c : *calls) out += "[" + c.id + " " + c.name + " " + c.args + "]";
    return out;
  };
  struct Case {
    std::string text;
    std::string calls;
  };
  const Case cases[] = {
      {R"([["1","plugin:app|version",{}],["2","set_streaming_runtime",{"active":false}]])",
       R"([1 plugin:app|version {}][2 set_streaming_runtime {"active":false}])"},
      // The arguments' text ends where its value does: brackets and quotes inside strings are text. It is
      // kept compact.
      {"\n [ [\"1\" , \"a\" , { \"x\" : [1, \"]}\\\"\\\\\", null] } ] ] \t", R"([1 a {"x":[1,"]}\"\\",null]}])"},
      // Arguments that do not read are framed and left to their call, which is refused.
      {R"([["1","a",{"x":01}],["2","b",{"s":"\ud800"}],["3","c",5x],["4","d",{a:[1,]}]])",
       R"([1 a {"x":01}][2 b {"s":"\ud800"}][3 c 5x][4 d {a:[1,]}])"},
      // Another entry whose third item does not read is no JSON: the message is refused.
      {R"([["1","a",{"x":01},4]])", "refused"},
      {R"([["1","a",{}],])", "refused"},
      {R"([["1","a",{},]])", "refused"},
      {R"([["1",]])", "refused"},
      {"[]", ""},
      // Entries of another shape are skipped; the rest are routed, their arguments read per call.
      {R"([["1","a",{}],["2","b"],[3,"c",{}],"x",7,["5","d",5],[["6"],"e",{}],["7","f","{}"]])",
       R"([1 a {}][5 d 5][7 f "{}"])"},
      // Nesting is followed without recursion; the arguments' own is bounded per call later.
      {nested(R"([["1","a",)", 100000, "]]"), "[1 a " + std::string(100000, '[') + std::string(100000, ']') + "]"},
      {nested("", 150000, ""), "refused"},
      {"", "refused"},
      {"{}", "refused"},
      {R"("[[\"1\",\"a\",{}]]")", "refused"},
      {R"([["1","a",{}])", "refused"},
      {R"([["1","a",{}]],)", "refused"},
      {R"([["1","a",{}],])", "refused"},
      {R"([["1","a",]])", "refused"},
      {R"([["1" "a",{}]])", "refused"},
      {R"([["1","a",{]]])", "refused"},
      {R"([["1","a","{}]])", "refused"},
      {R"([["1","a",{}] x])", "refused"},
      {R"([["1","a\ud800",{}]])", "refused"},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(c.text), c.calls) << c.text.substr(0, 80);
}

// The page's texts: answers embed each value's JSON text as it is; ids and event names are written as strings.
TEST(IpcBoundary, AnswerAndEventTexts) {
  EXPECT_EQ(shell::page_answers_text({}), "[]");
  const std::string answers =
      shell::page_answers_text({{"1", true, R"({"a":[1,2]})"}, {"2\"x", false, R"("Command nope not found")"}});
  EXPECT_EQ(answers, R"([["1",true,{"a":[1,2]}],["2\"x",false,"Command nope not found"]])");
  EXPECT_EQ(json::parse(answers)[1][0], "2\"x");
  EXPECT_EQ(shell::page_event_text("deep-link://new-url", R"(["quillora://invite/a"])"),
            R"({"event":"deep-link://new-url","payload":["quillora://invite/a"]})");
}
