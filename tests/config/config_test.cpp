/*
 * Pins the values the configuration builders produce: the content security policy, the update
 * address, the application context, the command grants and the link filter. The policy and address
 * are checked as literal text for two sets of origins. The context test then compares against
 * those same builders, run on the build's own origins, so it shows only that the parts are wired
 * together. The last two tests run tables of allowed and refused inputs.
 */
#include <gtest/gtest.h>

#include "config/app_config.hpp"

using namespace quillora::config;

TEST(Csp, GoldenPerOrigin) {
  const Origins a{"https://community.example", "https://voice.example", "https://challenge.example",
                  "https://avatars.example"};
  // Compares the whole string, so directive order and spacing count too. The first two origins
  // each bring a WebSocket twin (https gives wss), while the avatars origin appears under img-src
  // alone.
  EXPECT_EQ(build_csp(a, {}),
            "default-src 'self' customprotocol: asset:; "
            "connect-src 'self' http://localhost:8000 ws://localhost:8000 https://community.example "
            "wss://community.example https://voice.example wss://voice.example https://challenge.example; "
            "script-src 'self' 'wasm-unsafe-eval' https://challenge.example; frame-src https://challenge.example; "
            "worker-src 'self' blob:; media-src 'self' blob:; "
            "img-src 'self' asset: data: blob: https://community.example/api/v1/community/profile-avatars/ "
            "https://avatars.example https://challenge.example; "
            "style-src 'self' 'unsafe-inline'; font-src 'self' data:");
  const Origins b{"http://127.0.0.1:9000", "https://v.test", "https://c.test", "https://s.test"};
  const std::string csp = build_csp(b, {"'sha256-abc='"});
  // An http origin gets ws, not wss. The closing space in the searched text makes the port end
  // there, so 90001 would not match.
  EXPECT_NE(
      csp.find(
          "connect-src 'self' http://localhost:8000 ws://localhost:8000 http://127.0.0.1:9000 ws://127.0.0.1:9000 "),
      std::string::npos);
  EXPECT_NE(csp.find("script-src 'self' 'wasm-unsafe-eval' https://c.test 'sha256-abc='; "), std::string::npos);
  EXPECT_NE(csp.find("img-src 'self' asset: data: blob: http://127.0.0.1:9000/api/v1/community/profile-avatars/ "),
            std::string::npos);
  // The placeholders must come through unfilled, because the updater takes its endpoint with them
  // in place.
  EXPECT_EQ(update_endpoint(b),
            "http://127.0.0.1:9000/api/v1/community/client-updates/{{target}}/{{arch}}/{{current_version}}");
}

TEST(Context, BuiltFromTheBuildSettings) {
  const AppContext ctx = build_app_context({});
  EXPECT_EQ(ctx.package.version, "0.8.2");
  // Folds the numeric parts into one number: 0 * 10000 + 8 * 100 + 2 = 802.
  EXPECT_EQ(ctx.package.major * 10000 + ctx.package.minor * 100 + ctx.package.patch, 802);
  EXPECT_EQ(ctx.package.identifier, "com.quillora.portal");
  EXPECT_EQ(ctx.csp, build_csp(build_origins(), {}));
  EXPECT_EQ(ctx.updater.endpoint, update_endpoint(build_origins()));
  EXPECT_EQ(ctx.window.width, 1440);
  EXPECT_EQ(ctx.window.min_height, 700);
  EXPECT_FALSE(ctx.window.decorations);
}

TEST(PermissionTables, Grants) {
  // Catches a grant added or removed that the table below doesn't list.
  EXPECT_EQ(granted_command_count(), 138u);
  struct Case {
    const char* window;
    bool local;
    const char* command;
    bool granted;
  };
  // A grant depends on window, locality and exact command spelling: plugin:store|load passes for
  // local main, but fails when remote, from another window, or as "Store".
  const Case cases[] = {
      {"main", true, "plugin:window|minimize", true},   {"main", true, "plugin:window|toggle_maximize", true},
      {"main", true, "plugin:window|set_title", false}, {"main", true, "plugin:window|set_size", false},
      {"main", true, "plugin:process|restart", true},   {"main", true, "plugin:process|exit", false},
      {"main", true, "plugin:store|load", true},        {"main", true, "plugin:updater|install", true},
      {"main", true, "plugin:opener|open_url", true},   {"main", true, "plugin:deep-link|get_current", true},
      {"main", false, "plugin:store|load", false},      {"studio-browser-1", true, "plugin:store|load", false},
      {"main", true, "plugin:Store|load", false},       {"main", true, "hide_to_tray", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_granted(c.window, c.local, c.command), c.granted) << c.window << " " << c.command;
}

TEST(OpenerScope, Table) {
  // The scheme matches in either case. Web links need the two slashes, mailto and tel don't, and a
  // space refuses the link.
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/a?b", true},
      {"http://example.com", true},
      {"mailto:a@b.c", true},
      {"tel:+123", true},
      {"HTTPS://example.com", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"quillora://invite/x", false},
      {"steam://run/1", false},
      {"https:example.com", false},
      {"", false},
      {"https://a b", false},
      {"ftp://x", false},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(opener_scope_allows(url), ok) << url;
}
