/*
 * Checks the shell's rules for paths, embedded files, engine settings, injected scripts, autostart
 * entries and links, without starting the engine. Most tests walk a table of inputs and exact
 * results and print the input when a row fails. The embedded file tests use both the files built
 * into the program and small Brotli-compressed tables made on the spot. The link test replaces the
 * desktop's opener with a recording one, so it sees both the answer given to the caller and what
 * would have been opened.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <mutex>

#include "shell/bridge_scripts.hpp"
#include "shell/embedded_files.hpp"
#include "shell/engine_processes.hpp"
#include "shell/local_scheme.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/rendering.hpp"

using namespace quillora::shell;

// A bare "/" stands for the index page, and percent escapes are decoded before the path is judged:
// "%20" becomes a space, while "%2e%2e" is refused just like "..". Dot segments are refused, not
// resolved, so "/assets/../index.html" gives nothing although it would lead to a real page. A
// backslash, an empty segment, a zero byte and a missing leading slash are refused too.
TEST(LocalScheme, RequestPaths) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/index-1.js", "/assets/index-1.js"},
      {"/assets/a%20b.png", "/assets/a b.png"},
      {"/../etc/passwd", std::nullopt},
      {"/assets/../index.html", std::nullopt},
      {"/assets/%2e%2e/%2e%2e/etc/passwd", std::nullopt},
      {"/assets%2f..%2findex.html", std::nullopt},
      {"/a\\b", std::nullopt},
      {"//index.html", std::nullopt},
      {"/./index.html", std::nullopt},
      {"relative", std::nullopt},
      {"/a%00b", std::nullopt},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_request_path(in), out) << in;
}

TEST(LocalScheme, OwnPages) {
  EXPECT_TRUE(is_local_page("quillora://app/index.html"));
  EXPECT_TRUE(is_local_page("quillora://app/"));
  EXPECT_FALSE(is_local_page("quillora://evil/index.html"));
  EXPECT_FALSE(is_local_page("http://127.0.0.1:8000/"));
  EXPECT_FALSE(is_local_page("https://app/index.html"));
  EXPECT_FALSE(is_local_page("about:blank"));
}

TEST(EmbeddedFiles, DecompressedOnceThenShared) {
  EmbeddedFiles files;
  const quillora::embedded::File* index = quillora::embedded::find("/index.html");
  ASSERT_NE(index, nullptr);
  const auto first = files.body(*index);
  const auto second = files.body(*index);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->startsWith("<!doctype html>"));
  // Comparing addresses, not contents, is what proves the sharing; two separate decompressions
  // would give equal text at different addresses.
  EXPECT_EQ(first->constData(), second->constData());  // the same bytes, not decompressed again
  // Corrupt data fails every time and nothing is kept for it.
  static const unsigned char junk[] = {0xff, 0x00, 0x12, 0x34};
  const quillora::embedded::File table[] = {{"/x.js", "text/javascript", junk, sizeof junk}};
  EmbeddedFiles broken(table);
  EXPECT_FALSE(broken.body(table[0]));
  EXPECT_FALSE(broken.body(table[0]));
  broken.warm_up();  // no index.html: nothing to do
}

TEST(EmbeddedFiles, WarmUpTakesThePageAndWhatItsScriptsLoadWithTheApp) {
  // The buffer starts at Brotli's upper bound for this length. The encoder takes `size` as the
  // room available and sets it to the bytes written, so the string must be cut to it before use.
  const auto packed = [](std::string_view text) {
    std::string out(BrotliEncoderMaxCompressedSize(text.size()), '\0');
    size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const uint8_t*>(text.data()), &size,
                                      reinterpret_cast<uint8_t*>(out.data())));
    out.resize(size);
    return out;
  };
  // The page names two files by absolute path, one through src and one through href.
  const std::string html = packed(R"(<script type="module" src="/assets/entry.js"></script><link href="/a.css">)");
  // The script lists its dependencies without a leading slash, so "assets/app.js" has to be
  // matched to the table's "/assets/app.js". The import of "./later.js" is loaded on demand and
  // must not count as a dependency.
  const std::string entry = packed(R"(const deps=["assets/app.js","assets/app.css"];import("./later.js"))");
  const std::string other = packed("body{}");
  // The entry is given the address of the string's bytes, so the compressed strings are named
  // variables that live as long as the table.
  const auto file = [](std::string_view path, const std::string& bytes) {
    return quillora::embedded::File{path, "text/plain", reinterpret_cast<const unsigned char*>(bytes.data()),
                                    bytes.size()};
  };
  const quillora::embedded::File table[] = {
      file("/index.html", html),         file("/assets/entry.js", entry), file("/a.css", other),
      file("/assets/app.js", other),     file("/assets/app.css", other),  file("/assets/later.js", other),
      file("/assets/unnamed.js", other),
  };
  EmbeddedFiles files(table);
  files.warm_up();
  const std::map<std::string_view, bool> expected = {
      {"/index.html", true},         {"/assets/entry.js", true}, {"/a.css", true},
      {"/assets/app.js", true},      {"/assets/app.css", true},  {"/assets/later.js", false},
      {"/assets/unnamed.js", false},
  };
  // One file is mentioned only in an import and another nowhere; both must stay out, which shows
  // that warm_up follows references and does not simply take the whole table.
  for (const auto& f : table) EXPECT_EQ(files.kept(f), expected.at(f.path)) << f.path;
}

TEST(Rendering, SoftwareOnlyWithoutAGpuUnlessChosen) {
  struct Case {
    bool gpu;
    RenderingEnvironment in, out;
    bool opengl;  // the shared OpenGL context is made at start
  };
  // With a GPU the settings pass through untouched. Without one, empty settings are filled in, but
  // a choice already made limits this: "rhi" leaves everything as it was, and
  // "--disable-gpu-compositing" still gets the software backend but no "none" for the last
  // setting.
  const Case cases[] = {
      {true, {"", "", ""}, {"", "", ""}, true},
      {false, {"", "", ""}, {"--disable-gpu", "software", "none"}, false},
      {false,
       {"--use-fake-ui-for-media-stream", "", ""},
       {"--use-fake-ui-for-media-stream --disable-gpu", "software", "none"},
       false},
      // The user's choice stands.
      {false, {"", "", "glx"}, {"--disable-gpu", "software", "glx"}, false},
      {false, {"--ignore-gpu-blocklist", "rhi", ""}, {"--ignore-gpu-blocklist", "rhi", ""}, true},
      {false, {"--disable-gpu-compositing", "", ""}, {"--disable-gpu-compositing", "software", ""}, true},
      {true, {"--x", "software", ""}, {"--x", "software", ""}, true},
      {true, {"--disable-gpu", "", ""}, {"--disable-gpu", "", ""}, true},
  };
  for (const auto& c : cases) {
    const auto got = rendering_environment(c.gpu, c.in);
    EXPECT_EQ(got.chromium_flags, c.out.chromium_flags) << c.in.chromium_flags;
    EXPECT_EQ(got.quick_backend, c.out.quick_backend) << c.in.chromium_flags;
    EXPECT_EQ(got.xcb_gl_integration, c.out.xcb_gl_integration) << c.in.chromium_flags;
    // The answer is taken from the resulting settings, not from the GPU. In the table it is false
    // only where "--disable-gpu" and the software backend come together; either of them alone
    // still gives true.
    EXPECT_EQ(uses_opengl(got), c.opengl) << c.in.chromium_flags;
  }
}

// The host's values reach the isolated world's script as one JSON object, never as code; the page's
// script takes none.
TEST(BridgeScripts, TheHostsSettingsAreGivenAsJson) {
  // The key holds a quote, a closing bracket, a backslash, a line break and a closing script tag,
  // so pasting it in unescaped would end the string and run the rest as code.
  const std::string key = "k\"); alert(1); (\"\\\n</script>";
  const std::string script = isolated_world_script(key, 12, 34);
  // The members come in alphabetical order, not in the order of the arguments: 12 is "send" and 34
  // is "post".
  const std::string settings = R"(({"key":"k\"); alert(1); (\"\\\n</script>","post":34,"send":12});)";
  EXPECT_NE(script.find(settings), std::string::npos) << script.substr(script.size() - 200);
  // The placeholder's name must be gone, or the script would refer to a variable that does not
  // exist.
  EXPECT_EQ(script.find("HOST_SETTINGS"), std::string::npos);
  EXPECT_EQ(script.find(key), std::string::npos) << "the key appears unescaped";
  const std::string page = page_world_script();
  EXPECT_NE(page.find("__QUILLORA__"), std::string::npos);
  EXPECT_EQ(page.find("HOST_SETTINGS"), std::string::npos);
}

TEST(EngineProcesses, TheIdleZygoteIsLeftOutOnceWhateverElseIsSet) {
  // The flag is looked for as a whole word: the third row already has it and stays the same, while
  // the longer "-x" form does not count and the real flag is appended.
  const std::pair<const char*, const char*> cases[] = {
      {"", "--no-unsandboxed-zygote"},
      {"--disable-gpu", "--disable-gpu --no-unsandboxed-zygote"},
      {"--no-unsandboxed-zygote --disable-gpu", "--no-unsandboxed-zygote --disable-gpu"},
      {"--no-unsandboxed-zygote-x", "--no-unsandboxed-zygote-x --no-unsandboxed-zygote"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(engine_flags_without_idle_zygote(in), out) << in;
}

TEST(EngineProcesses, OurFlagsAreAddedOnceAndTheUsersOwnStand) {
  const std::string zygote = kNoIdleZygoteFlag, script = kScriptFlags, allocator = kZygoteAllocatorFlag;
  struct Case {
    const char* in;
    bool has_env;
    std::string out;
  };
  // Each flag is decided separately. A --js-flags of the user's keeps our script flags out, a
  // --zygote-cmd-prefix keeps out the allocator flag, and so does has_env being false. Quoted
  // values with spaces must stay in one piece, and "--no-js-flags-here" only contains the name, so
  // it blocks nothing.
  const Case cases[] = {
      {"", true, zygote + " " + script + " " + allocator},
      {"", false, zygote + " " + script},
      {"--disable-gpu", true, "--disable-gpu " + zygote + " " + script + " " + allocator},
      // Script flags of the user's own: the engine keeps only the last --js-flags.
      {"--js-flags=--expose-gc", true, "--js-flags=--expose-gc " + zygote + " " + allocator},
      {"--js-flags=\"--a --b\"", true, "--js-flags=\"--a --b\" " + zygote + " " + allocator},
      {"--zygote-cmd-prefix=\"gdb --args\"", true, "--zygote-cmd-prefix=\"gdb --args\" " + zygote + " " + script},
      {"--no-js-flags-here", true, "--no-js-flags-here " + zygote + " " + script + " " + allocator},
  };
  for (const auto& c : cases) EXPECT_EQ(engine_flags(c.in, c.has_env), c.out) << c.in;
  // Applied again, nothing more is added.
  EXPECT_EQ(engine_flags(engine_flags("", true), true), engine_flags("", true));
}

TEST(Autostart, ExecIsQuotedOnlyWhenItHoldsAReservedCharacter) {
  // A percent sign is doubled with or without quotes, because a single one starts a field code in
  // an Exec line. Inside quotes the text is unescaped twice, first as a desktop entry string and
  // then as a quoted argument. So a dollar sign, backtick or quote gets two backslashes in the
  // file, and one backslash becomes four.
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/quillora/bin/quillora", "/opt/quillora/bin/quillora"},
      {"/home/a.b/q_1-2+x=y,z@h:3/quillora", "/home/a.b/q_1-2+x=y,z@h:3/quillora"},
      {"/opt/100%/quillora", "/opt/100%%/quillora"},
      {"/opt/Quillora App/quillora", "\"/opt/Quillora App/quillora\""},
      {"/x/$HOME/`a`/\"q\"", "\"/x/\\\\$HOME/\\\\`a\\\\`/\\\\\"q\\\\\"\""},
      {"/x/a\\b", "\"/x/a\\\\\\\\b\""},
      {"/x/it's/(1)/~/#/a;b/a&b/a|b/a*?/<>/quillora", "\"/x/it's/(1)/~/#/a;b/a&b/a|b/a*?/<>/quillora\""},
      {"/x/50% off/q", "\"/x/50%% off/q\""},
  };
  for (const auto& [path, exec] : cases) EXPECT_EQ(desktop_exec_quote(path), exec) << path;
}

TEST(Notification, MarkupIsEscaped) {
  // The ampersands of the new entities must not be escaped again, or "&lt;" would turn into
  // "&amp;lt;".
  EXPECT_EQ(escape_markup("<b>Hi</b> & 'you' \"x\""), "&lt;b&gt;Hi&lt;/b&gt; &amp; &#39;you&#39; &quot;x&quot;");
}

namespace {

// Records the URLs it is handed and answers with `code`.
struct FakeOpener final : quillora::platform::UrlOpener {
  // The plug-in may call open on another thread, so adding to the list is guarded. The test looks
  // at the list only after its calls have been answered.
  std::mutex mutex;
  std::vector<std::string> urls;
  int code = quillora::platform::kUrlOpened;
  int open(const std::string& url) override {
    std::lock_guard lock(mutex);
    urls.push_back(url);
    return code;
  }
};

// Calls open_url and waits for its one answer (given on another thread when the opener runs).
std::string open_url(quillora::Plugin& opener, const std::string& url) {
  // A promise accepts one value and throws on a second, so answering twice does not go unnoticed.
  std::promise<std::string> answer;
  auto got = answer.get_future();
  opener.handle(quillora::PluginCall{
      "open_url", {{"url", url}}, [&](quillora::CommandReply r) { answer.set_value(r.ok ? "opened" : r.error); }, {}});
  // The time limit turns a lost answer into a text that matches no expected result, where a plain
  // get would hang the test run.
  return got.wait_for(std::chrono::seconds(10)) == std::future_status::ready ? got.get() : "no answer";
}

}  // namespace

TEST(Opener, OnlyWebMailAndPhoneLinksAndMailThatOnlyAddressesAMessage) {
  const std::string opened = "opened", not_opened(kLinkNotOpened), mail_refused(kMailLinkNotOpened);
  // For mail links the names of the query fields decide, compared without regard to case, so "BCC"
  // is fine. One field outside the accepted ones refuses the whole link, also when its name is
  // disguised: "att%61ch" decodes to "attach". Such links get an answer of their own, apart from
  // the one for schemes that are not opened. "https:evil.example" has an accepted scheme but lacks
  // the slashes before a host.
  const std::pair<const char*, std::string> cases[] = {
      {"https://vtt.example/table?x=1", opened},
      {"http://127.0.0.1:8080/", opened},
      {"mailto:gm@example.com", opened},
      {"mailto:gm@example.com?subject=Table%20night&body=Hi&cc=a@b.c&BCC=d@e.f", opened},
      {"tel:+15550100", opened},
      {"mailto:gm@example.com?attach=/etc/passwd", mail_refused},
      {"MAILTO:gm@example.com?subject=x&Attachment=%2Fetc%2Fpasswd", mail_refused},
      {"mailto:gm@example.com?att%61ch=/etc/passwd", mail_refused},
      {"mailto:?to=gm@example.com&x-unknown=1", mail_refused},
      {"javascript:alert(1)", not_opened},
      {"file:///etc/passwd", not_opened},
      {"steam://run/440", not_opened},
      {"https:evil.example", not_opened},
  };
  FakeOpener fake;
  auto opener = make_opener_plugin(fake);
  std::vector<std::string> handed;
  for (const auto& [url, expected] : cases) {
    EXPECT_EQ(open_url(*opener, url), expected) << url;
    if (expected == opened) handed.push_back(url);
  }
  // Comparing the whole list also shows that each accepted link was handed over once, unchanged
  // and in order.
  EXPECT_EQ(fake.urls, handed) << "a refused link must never reach the system's opener";
  // The desktop has no handler, or it refused the link.
  fake.code = quillora::platform::kUrlNoAssociation;
  // The link itself is acceptable here, so the answer must be the one for a failed opening, not
  // the one for a refused link.
  EXPECT_EQ(open_url(*opener, "https://vtt.example/"), std::string(kLinkFailed));
}
