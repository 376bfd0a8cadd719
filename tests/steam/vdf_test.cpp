/*
 * Checks the VDF tokenizer, the lookup by key and the reader that loads VDF files. Text goes from
 * read_vdf_file, which enforces file type, size and UTF-8, to tokenize_vdf, which enforces its own
 * limits and returns either the nodes or one error sentence. Helpers turn that result into JSON so
 * that whole documents can be compared at once. Scripted files stand in where a real file cannot
 * easily be made to fail or to grow between the size check and the read.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

#include <nlohmann/json.hpp>

#include "fakes.hpp"
#include "steam/vdf.hpp"

using namespace quillora;
using namespace quillora::steam;
using namespace quillora::steam::testing;
using nlohmann::json;

namespace {

// Pairs are written as arrays, not as a JSON object, because VDF allows a key more than once and
// keeps the order; an object could not hold both pairs of "a 1 a 2". Recursion is bounded by the
// tokenizer's nesting limit of 32.
json render(const VdfObject& nodes) {
  json out = json::array();
  for (const auto& n : nodes)
    out.push_back(json::array(
        {std::string(n.key), n.value.is_text() ? json(std::string(n.value.text())) : render(n.value.object())}));
  return out;
}

// The document as JSON ([[key, value], ...]) or the error sentence as a JSON string.
json outcome(std::string_view text) {
  // The tokenizer gets a string of its own, copied from the view. An error becomes a JSON string
  // and a document an array, so the two cannot be confused in a comparison.
  auto doc = tokenize_vdf(std::string(text));
  if (!doc) return json(doc.error());
  return render(*doc);
}

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

TEST(VdfTokenizer, ParsesAndRefusesTexts) {
  struct Case {
    std::string text;
    json expected;
  };
  const std::vector<Case> cases = {
      {"", json::array()},
      {"  // only a remark\n\t\r\n", json::array()},
      {"\xEF\xBB\xBF"
       "a b",
       json::parse(R"([["a","b"]])")},
      {"\"AppState\"\n{\n\"appid\" \"10\"\n}// remark", json::parse(R"([["AppState",[["appid","10"]]]])")},
      {"a\"b c", json::parse(R"([["a\"b","c"]])")},
      {R"("k" "C:\\Games")", json::parse(R"([["k","C:\\Games"]])")},
      {R"("k" "\q")", json::parse(R"([["k","\\q"]])")},
      {R"("k" "\"\n\r\t")", json::parse(R"([["k","\"\n\r\t"]])")},
      {"\"k\" \"two\nlines\"", json::parse(R"([["k","two\nlines"]])")},
      {"a\x0B"
       "b c",
       json::parse(R"([["a\u000bb","c"]])")},
      {"a 1 a 2", json::parse(R"([["a","1"],["a","2"]])")},
      {"a/b / c", json("VDF key c is missing a value")},
      {"k // x\rv", json::parse(R"([["k","v"]])")},
      {"k{}", json::parse(R"([["k",[]]])")},
      // Escapes in keys and values of nested objects, and pairs after a closed object.
      {R"("a" { "k\"q" "v\\n" b { } "t" "x\ty" } c d)",
       json::parse(R"([["a",[["k\"q","v\\n"],["b",[]],["t","x\ty"]]],["c","d"]])")},
      {"a { b { } } }", json("unexpected closing brace in VDF")},
      {"}", json("unexpected closing brace in VDF")},
      {"k {", json("missing closing brace in VDF")},
      {"k", json("VDF key k is missing a value")},
      {"k }", json("VDF key k is missing a value")},
      {"a//b c", json("VDF key a is missing a value")},
      {"{ a b }", json("VDF object is missing a key")},
      {"\"abc", json("unterminated quoted VDF string")},
      {"\"abc\\", json("unterminated VDF escape")},
      {"} \"abc", json("unterminated quoted VDF string")},  // tokenizing fails before parsing starts
      {"\"\xFF\" x", json("VDF is not valid UTF-8")},
      {"\xC3\x28 x", json("VDF is not valid UTF-8")},
      {"\"\xED\xA0\x80\" x", json("VDF is not valid UTF-8")},  // an encoded surrogate
      // Long texts: quoted, bare and escaped, at and over the limit.
      {"k \"" + std::string(32768, 'x') + "\"", json::array({json::array({"k", std::string(32768, 'x')})})},
      {"k \"" + std::string(32769, 'x') + "\"", json("VDF string limit exceeded")},
      {"k " + std::string(32768, 'x'), json::array({json::array({"k", std::string(32768, 'x')})})},
      {"k " + std::string(32769, 'x'), json("VDF string limit exceeded")},
      {"k \"" + repeat("\\\\", 16384) + "\"", json::array({json::array({"k", std::string(16384, '\\')})})},
      {"k \"" + repeat("\\q", 16384) + "\"", json::array({json::array({"k", repeat("\\q", 16384)})})},
      {"k \"" + repeat("\\q", 16384) + "x\"", json("VDF string limit exceeded")},
  };
  for (const auto& c : cases) {
    if (c.expected.is_null()) continue;
    // The input is cut to 60 bytes in the message because some rows are over 32,000 bytes long.
    EXPECT_EQ(outcome(c.text), c.expected) << "input: " << c.text.substr(0, 60);
  }
  // A lone "/" and one inside a word are ordinary bytes.
  EXPECT_EQ(outcome("a/b /"), json::parse(R"([["a/b","/"]])"));
}

// Long texts are scanned many bytes at a time: a byte that is not UTF-8 is found wherever it lies, in a
// plain run or after a backslash, and valid multi-byte text passes at every position.
TEST(VdfTokenizer, Utf8IsCheckedAtEveryPositionOfALongText) {
  // The filler adds up to 40 bytes each time, so the text keeps its length while the bytes under
  // test move through positions 0 to 39.
  for (size_t at = 0; at < 40; ++at) {
    const std::string before(at, 'a'), after(40 - at, 'b');
    // 0xFF cannot occur in UTF-8 at all, the second case puts it behind a backslash, and 0xC3 0x28
    // is a two-byte lead followed by an ordinary character instead of a continuation byte.
    for (const std::string& bad : {std::string("\xFF"), std::string("\\\xFF"), std::string("\xC3\x28")}) {
      EXPECT_EQ(outcome("k \"" + before + bad + after + "\""), json("VDF is not valid UTF-8")) << at;
      EXPECT_EQ(outcome("k " + before + bad + after), json("VDF is not valid UTF-8")) << at;
    }
    EXPECT_EQ(outcome("k \"" + before + "\xC3\xA9" + after + "\""),
              json::array({json::array({"k", before + "\xC3\xA9" + after})}))
        << at;
    // After an escape the rest of the text is decoded in place, a byte back: the decoded text is checked.
    EXPECT_EQ(outcome("k \"\\t" + before + "\xC3\xA9" + after + "\xC3\xA9\""),
              json::array({json::array({"k", "\t" + before + "\xC3\xA9" + after + "\xC3\xA9"})}))
        << at;
  }
  // A byte above 0x7F just after a text belongs to the next one.
  EXPECT_EQ(outcome("\"k\" \xC3\xA9"), json::parse(R"([["k","\u00e9"]])"));
}

TEST(VdfTokenizer, NestingLimit) {
  // nested(2) gives "k {k {}}": each level is the value of the key before it.
  auto nested = [](int depth) {
    return repeat("k {", static_cast<size_t>(depth)) + repeat("}", static_cast<size_t>(depth));
  };
  EXPECT_TRUE(tokenize_vdf(nested(32)).ok());
  EXPECT_EQ(tokenize_vdf(nested(33)).error(), "VDF nesting limit exceeded");
}

TEST(VdfTokenizer, TokenLimitCountsEveryByteAfterTheLastToken) {
  // 125,000 pairs of two tokens make 250,000. The space after the last v has to go, because even a
  // byte that yields no token, such as a newline or the start of a remark, is refused once the
  // limit is reached. With "k {}" each repeat costs three tokens, so 83,334 of them give 250,002.
  std::string text = repeat("k v ", 125000);
  text.pop_back();  // exactly 250,000 tokens, the last one ending the input
  auto doc = tokenize_vdf(text);
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(doc->size(), 125000u);
  EXPECT_EQ(tokenize_vdf(text + "\n").error(), "VDF token limit exceeded");
  EXPECT_EQ(tokenize_vdf(text + "//").error(), "VDF token limit exceeded");
  // Braces count as tokens too.
  EXPECT_EQ(tokenize_vdf(repeat("k {}", 83334)).error(), "VDF token limit exceeded");
}

TEST(VdfLookup, FirstMatchIgnoringAsciiCaseOnly) {
  auto doc = tokenize_vdf("a 1 A 2 \xC3\x89t\xC3\xA9 x sub { Path p }");
  ASSERT_TRUE(doc.ok());
  // Wraps the top-level nodes as an object value, so lookups start at the root the same way as at
  // sub.
  const VdfValue root{*doc};
  ASSERT_NE(vdf_get_ignore_case(root, "A"), nullptr);
  // Both a and A match; the earlier pair wins.
  EXPECT_EQ(vdf_get_ignore_case(root, "A")->text(), "1");
  EXPECT_EQ(vdf_get_ignore_case(root, "\xC3\xA9t\xC3\xA9"), nullptr);  // only A-Z fold
  // A key that merely begins the searched name is no match.
  EXPECT_EQ(vdf_get_ignore_case(root, "ab"), nullptr);
  const VdfValue* sub = vdf_get_ignore_case(root, "SUB");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(vdf_get_ignore_case(*sub, "path")->text(), "p");
  EXPECT_EQ(vdf_get_ignore_case(*vdf_get_ignore_case(root, "a"), "x"), nullptr);  // a text has no children
}

// ---- The file reader ----

namespace {

// An opened file that reports one size and then reads another, or fails on demand.
class ScriptedFile final : public OpenFile {
 public:
  // reported and content are independent, so a test can make the file larger than its metadata
  // says.
  ScriptedFile(uint64_t reported, std::string content, bool metadata_fails, bool read_fails)
      : reported_(reported), content_(std::move(content)), metadata_fails_(metadata_fails), read_fails_(read_fails) {}
  Result<FileMetadata> metadata() override {
    if (metadata_fails_) return fail("no");
    FileMetadata m;
    m.is_regular = true;
    m.size = reported_;
    return m;
  }
  Result<size_t> read(char* buffer, size_t n) override {
    if (read_fails_) return fail("EIO");
    // offset_ never goes past the end, so the subtraction cannot wrap; once all is read k is 0,
    // which signals the end of the file.
    const size_t k = std::min(n, content_.size() - offset_);
    std::copy_n(content_.data() + offset_, k, buffer);
    offset_ += k;
    return k;
  }

 private:
  uint64_t reported_;
  std::string content_;
  size_t offset_ = 0;
  bool metadata_fails_, read_fails_;
};

class ScriptedFs final : public FileSystem {
 public:
  // Must be set before a file is opened, since an empty std::function throws. It supplies the file
  // for each open, so a test decides there what the reader will meet.
  std::function<std::unique_ptr<OpenFile>()> make;
  Result<std::unique_ptr<OpenFile>> open_no_follow(const std::string&) const override { return make(); }
  bool metadata_readable(const std::string&) const override { return true; }
  bool is_file(const std::string&) const override { return true; }
  bool is_dir(const std::string&) const override { return false; }
  std::optional<std::vector<DirEntry>> list(const std::string&, size_t) const override { return std::nullopt; }
};

}  // namespace

TEST(VdfFile, ReadsRegularFilesWithinTheCapOnly) {
  TempDir dir;
  LinuxFileSystem fs;
  const std::string at_cap = dir.write("at_cap.vdf", std::string(100, 'a'));
  const std::string over = dir.write("over.vdf", std::string(101, 'a'));
  const std::string bad_utf8 = dir.write("bad.vdf", "k \"\xFF\"");
  const std::string target = dir.write("target.vdf", "k v");
  ASSERT_EQ(::symlink(target.c_str(), (dir / "link.vdf").c_str()), 0);
  dir.mkdir("folder.vdf");

  struct Case {
    std::string path;
    std::string expected;  // the text, or the error sentence
    bool ok;
  };
  // With a cap of 100, 100 bytes are read and 101 refused. The symlink is refused although its
  // target can be read by its own path, and /dev/null because a device is not a regular file.
  const std::vector<Case> cases = {
      {at_cap, std::string(100, 'a'), true},
      {target, "k v", true},
      {over, "file is not a supported regular VDF file", false},
      {dir / "folder.vdf", "file is not a supported regular VDF file", false},
      {dir / "link.vdf", "file is not a supported regular VDF file", false},
      {"/dev/null", "file is not a supported regular VDF file", false},
      {bad_utf8, "file is not valid UTF-8", false},
      {dir / "missing.vdf", "file is unavailable", false},
  };
  for (const auto& c : cases) {
    auto got = read_vdf_file(fs, c.path, 100);
    // Stops here on a mismatch, since the next line takes the text or the error according to the
    // expected flag.
    ASSERT_EQ(got.ok(), c.ok) << c.path;
    EXPECT_EQ(c.ok ? *got : got.error(), c.expected) << c.path;
  }
}

TEST(VdfFile, FifoIsRefusedWithoutBlocking) {
  TempDir dir;
  const std::string fifo = dir / "appmanifest_440.acf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading normally waits until a writer appears, so the read runs on another
  // thread and a hang shows up as a timeout.
  auto pending = std::async(std::launch::async, [&] {
    LinuxFileSystem fs;
    auto r = read_vdf_file(fs, fifo, 1024);
    return r.ok() ? std::string("read") : r.error();
  });
  if (pending.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Release a reader stuck in open() so the test can end, then fail.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    // The nonblocking open gives -1 when no reader has the FIFO open. Without releasing a stuck
    // reader, the destructor of pending would wait for it without end.
    if (writer >= 0) ::close(writer);
    FAIL() << "reading a FIFO blocked";
  }
  EXPECT_EQ(pending.get(), "file is not a supported regular VDF file");
}

TEST(VdfFile, MetadataReadAndGrowthFailures) {
  ScriptedFs fs;
  auto run = [&](uint64_t reported, std::string content, bool meta_fails, bool read_fails) {
    fs.make = [=] { return std::make_unique<ScriptedFile>(reported, content, meta_fails, read_fails); };
    auto r = read_vdf_file(fs, "x", 10);
    return r.ok() ? "ok:" + *r : r.error();
  };
  EXPECT_EQ(run(5, "12345", false, false), "ok:12345");
  EXPECT_EQ(run(5, "12345", true, false), "file metadata unavailable");
  EXPECT_EQ(run(5, "12345", false, true), "file is unreadable");
  EXPECT_EQ(run(5, std::string(11, 'x'), false, false), "file exceeds the supported VDF size");  // grew after the check
  // The cap of 10 applies to the bytes really read: 10 pass though the metadata said 5, and 11 do
  // not.
  EXPECT_EQ(run(5, std::string(10, 'x'), false, false), "ok:" + std::string(10, 'x'));
}

TEST(VdfFile, RealSteamFilesParse) {
  LinuxFileSystem fs;
  const std::string base = QUILLORA_STEAM_FIXTURES;
  struct Case {
    std::string file;
    std::string outcome;  // first top-level key, or the error sentence
    // 0 marks a text that must be refused; outcome then holds the error sentence.
    size_t top_level;
  };
  const std::vector<Case> cases = {
      {"appmanifest_1338040.acf", "AppState", 1},
      {"appmanifest_228980.acf", "AppState", 1},
      {"appmanifest_294420.acf", "AppState", 1},
      {"appmanifest_40.acf", "AppState", 1},
      {"appmanifest_80.acf", "AppState", 1},
      {"appmanifest_90.acf", "AppState", 1},
      {"appworkshop_4000.acf", "AppWorkshop", 1},
      {"config.vdf", "InstallConfigStore", 1},
      {"libraryfolders.legacy-statsonly.vdf", "LibraryFolders", 1},
      {"libraryfolders.modern-4lib.vdf", "libraryfolders", 1},
      {"libraryfolders.modern-linux-from1-noeol.vdf", "libraryfolders", 1},
      {"libraryfolders.modern-negative-contentid.vdf", "libraryfolders", 1},
      {"libraryfolders.transitional-contentstatsid.vdf", "libraryfolders", 1},
      {"libraryfolders.wineprefix-pathonly.vdf", "LibraryFolders", 1},
      {"registry.lowercase-root.vdf", "registry", 1},
      {"registry.space-indent-noeol.vdf", "Registry", 1},
      {"steam_cmd_win32.crlf.manifest", "win32", 3},
      {"GameConfig.unescaped-backslashes.txt", "Configs", 1},
      {"comprankpanel.base-only.res", "#base", 1},
      // Game UI files with platform conditionals are not Steam files; the reader has no conditionals.
      {"gamemenu.conditional-root.res", "VDF object is missing a key", 0},
      {"sourcescheme.base-conditionals.res", "VDF key TFOrangeBright is missing a value", 0},
  };
  for (const auto& c : cases) {
    auto text = read_vdf_file(fs, base + "/" + c.file, 8u * 1024 * 1024);
    ASSERT_TRUE(text.ok()) << c.file << ": " << text.error();
    auto doc = tokenize_vdf(*text);
    if (c.top_level == 0) {
      ASSERT_FALSE(doc.ok()) << c.file;
      EXPECT_EQ(doc.error(), c.outcome) << c.file;
      continue;
    }
    ASSERT_TRUE(doc.ok()) << c.file << ": " << doc.error();
    EXPECT_EQ(doc->size(), c.top_level) << c.file;
    EXPECT_EQ(doc->front().key, c.outcome) << c.file;
  }
  // Escapes apply in quoted values: a stray "\t" in a hand-written path becomes a tab, "\\" one backslash.
  auto doc = tokenize_vdf(*read_vdf_file(fs, base + "/GameConfig.unescaped-backslashes.txt", 1 << 20));
  const std::string dumped = render(*doc).dump();
  // The dump is JSON, where one backslash is written as two, so this pattern stands for a single
  // backslash.
  EXPECT_NE(dumped.find(R"("..\\synergy")"), std::string::npos);
  EXPECT_NE(dumped.find(R"("tools\toolsskybox")"), std::string::npos);  // JSON's \t: a tab
  auto manifest = tokenize_vdf(*read_vdf_file(fs, base + "/appmanifest_228980.acf", 1 << 20));
  EXPECT_NE(render(*manifest).dump().find(R"(_CommonRedist\\vcredist)"), std::string::npos);
}
