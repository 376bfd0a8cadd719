#include <gtest/gtest.h>

#include "shell/plugins/plugins.hpp"
#include "shell/local_scheme.hpp"
#include "shell/embedded_files.hpp"
#include "shell/rendering.hpp"

using namespace quillora::shell;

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
  EXPECT_EQ(first->constData(), second->constData());  // the same bytes, not decompressed again
  // Corrupt data fails every time and nothing is kept for it.
  static const unsigned char junk[] = {0xff, 0x00, 0x12, 0x34};
  const quillora::embedded::File table[] = {{"/x.js", "text/javascript", junk, sizeof junk}};
  EmbeddedFiles broken(table);
  EXPECT_FALSE(broken.body(table[0]));
  EXPECT_FALSE(broken.body(table[0]));
  broken.warm_up();  // no index.html: nothing to do
}

TEST(Rendering, SoftwareOnlyWithoutAGpuUnlessChosen) {
  struct Case {
    bool gpu;
    RenderingEnvironment in, out;
  };
  const Case cases[] = {
      {true, {"", ""}, {"", ""}},
      {false, {"", ""}, {"--disable-gpu", "software"}},
      {false, {"--use-fake-ui-for-media-stream", ""}, {"--use-fake-ui-for-media-stream --disable-gpu", "software"}},
      {false, {"--ignore-gpu-blocklist", "rhi"}, {"--ignore-gpu-blocklist", "rhi"}},  // the user's choice stands
      {true, {"--x", "software"}, {"--x", "software"}},
  };
  for (const auto& c : cases) {
    const auto got = rendering_environment(c.gpu, c.in);
    EXPECT_EQ(got.chromium_flags, c.out.chromium_flags) << c.in.chromium_flags;
    EXPECT_EQ(got.quick_backend, c.out.quick_backend) << c.in.chromium_flags;
  }
}

TEST(Autostart, ExecIsQuotedOnlyWhenItHoldsAReservedCharacter) {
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
  EXPECT_EQ(escape_markup("<b>Hi</b> & 'you' \"x\""), "&lt;b&gt;Hi&lt;/b&gt; &amp; &#39;you&#39; &quot;x&quot;");
}
