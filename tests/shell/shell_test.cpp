#include <gtest/gtest.h>

#include "shell/plugins/plugins.hpp"
#include "shell/local_scheme.hpp"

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

TEST(Autostart, ExecIsQuoted) {
  EXPECT_EQ(desktop_exec_quote("/opt/Quillora App/quillora"), "\"/opt/Quillora App/quillora\"");
  EXPECT_EQ(desktop_exec_quote("/x/$HOME/`a`/\"q\""), "\"/x/\\\\$HOME/\\\\`a\\\\`/\\\\\"q\\\\\"\"");
}

TEST(Notification, MarkupIsEscaped) {
  EXPECT_EQ(escape_markup("<b>Hi</b> & 'you' \"x\""), "&lt;b&gt;Hi&lt;/b&gt; &amp; &#39;you&#39; &quot;x&quot;");
}
