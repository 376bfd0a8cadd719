#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shell/plugins/store.hpp"

using namespace quillora;
using nlohmann::json;

namespace {

struct Store {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("quillora-store-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  shell::StorePlugin plugin{dir};
  Store() { std::filesystem::remove_all(dir); }
  ~Store() { std::filesystem::remove_all(dir); }
  CommandReply call(const std::string& command, json args) {
    int answers = 0;
    CommandReply out = CommandReply::failure("<none>");
    plugin.handle(PluginCall{command, std::move(args), [&](CommandReply r) { ++answers, out = std::move(r); }, {}});
    EXPECT_EQ(answers, 1) << command;
    return out;
  }
};

}  // namespace

TEST(StorePlugin, PathsMustBePlainFileNames) {
  Store s;
  for (const char* bad : {"", ".", "..", "../x.json", "a/b.json", "/etc/passwd", "a\\b", "x..json"})
    EXPECT_EQ(s.call("load", {{"path", bad}}).error, std::string("The store path must be a plain file name: ") + bad);
  EXPECT_TRUE(s.call("load", {{"path", "quillora.prototype.json"}}).ok);
}

TEST(StorePlugin, SetSavesAtomicallyAndReloads) {
  Store s;
  const auto rid = s.call("load", {{"path", "p.json"}}).value;
  EXPECT_EQ(s.call("load", {{"path", "p.json"}}).value, rid) << "one resource per file";
  EXPECT_EQ(s.call("get_store", {{"path", "q.json"}}).value, nullptr);
  EXPECT_TRUE(s.call("set", {{"rid", rid}, {"key", "b"}, {"value", {1, 2}}}).ok);
  EXPECT_TRUE(s.call("set", {{"rid", rid}, {"key", "a"}, {"value", "x"}}).ok);
  EXPECT_EQ(s.call("get", {{"rid", rid}, {"key", "a"}}).value.dump(), R"({"value":"x","exists":true})");
  EXPECT_EQ(s.call("get", {{"rid", rid}, {"key", "zz"}}).value.dump(), R"({"value":null,"exists":false})");
  EXPECT_EQ(s.call("keys", {{"rid", rid}}).value.dump(), R"(["b","a"])");
  EXPECT_EQ(s.call("entries", {{"rid", rid}}).value.dump(), R"([["b",[1,2]],["a","x"]])");
  EXPECT_EQ(s.call("length", {{"rid", rid}}).value, 2);
  EXPECT_EQ(s.call("delete", {{"rid", rid}, {"key", "b"}}).value, true);
  EXPECT_EQ(s.call("delete", {{"rid", rid}, {"key", "b"}}).value, false);
  EXPECT_EQ(s.call("has", {{"rid", rid}, {"key", "a"}}).value, true);
  // On disk, with no temporary file left behind.
  std::ifstream in(s.dir / "p.json");
  EXPECT_EQ(json::parse(in), json({{"a", "x"}}));
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(s.dir)) ++files;
  EXPECT_EQ(files, 1u);
  struct stat st{};
  ASSERT_EQ(::stat((s.dir / "p.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A second plug-in (a new run) reads the file back.
  shell::StorePlugin again(s.dir);
  CommandReply r = CommandReply::failure("");
  again.handle(PluginCall{"load", {{"path", "p.json"}}, [&](CommandReply x) { r = x; }, {}});
  again.handle(PluginCall{"get", {{"rid", r.value}, {"key", "a"}}, [&](CommandReply x) { r = x; }, {}});
  EXPECT_EQ(r.value.dump(), R"({"value":"x","exists":true})");
}

TEST(StorePlugin, CorruptFileAndUnknownResource) {
  Store s;
  std::filesystem::create_directories(s.dir);
  std::ofstream(s.dir / "bad.json") << "{not json";
  EXPECT_EQ(s.call("load", {{"path", "bad.json"}}).error, "The store file bad.json is not a JSON object");
  EXPECT_EQ(s.call("get", {{"rid", 999}, {"key", "a"}}).error, "The store resource id is unknown");
  EXPECT_FALSE(s.call("set", {{"rid", -1}, {"key", "a"}, {"value", 1}}).ok);
}
