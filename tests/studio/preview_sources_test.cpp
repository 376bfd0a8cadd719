/*
 * Covers two features that put native windows beside the engine: the preview surface and isolated
 * browser sources. A preview rectangle is validated, stored, rounded into a placement for a
 * surface kept per native parent, and forwarded if a session runs. A browser source gets an id
 * from the clock, a window and a data folder, and is then announced to the engine; a failure there
 * must undo the local part. The tests read the fake windows, the shared state behind its locks and
 * the engine's request log.
 */
#include <gtest/gtest.h>

#include "harness.hpp"
#include "studio/browser_sources.hpp"
#include "studio/preview.hpp"
#include "studio/session.hpp"

using namespace quillora::studio;
using namespace quillora::studio::testing;

namespace {

// Puts a running session into the shared state. Tests that skip this call see the behaviour
// without a broadcast. A failed ASSERT leaves just this helper, not the test that called it.
void start_engine(EngineWorld& w) {
  auto session = start_studio_session(w.studio(), json::object());
  ASSERT_TRUE(session) << session.error();
  **w.studio().state.engine.lock() = std::move(*session);
}

}  // namespace

TEST(PreviewRect, Validity) {
  // The limits are inclusive: positions to 65536 either way, sizes from 0 to 16384. The scale must
  // be finite and above zero. A hidden or empty rectangle is still valid.
  const std::pair<StudioPreviewRect, bool> cases[] = {
      {{65536, -65536, 16384, 16384, 0.5, true}, true},
      {{0, 0, 0, 0, 1, false}, true},
      {{65536.5, 0, 1, 1, 1, true}, false},
      {{0, -65536.5, 1, 1, 1, true}, false},
      {{0, 0, -0.1, 1, 1, true}, false},
      {{0, 0, 1, 16384.01, 1, true}, false},
      {{0, 0, 1, 1, 0, true}, false},
      {{0, 0, 1, 1, -1, true}, false},
      {{std::nan(""), 0, 1, 1, 1, true}, false},
      {{0, 0, 1, 1, INFINITY, true}, false},
  };
  for (const auto& [rect, ok] : cases) EXPECT_EQ(valid_preview_rect(rect), ok) << rect.x << "," << rect.width;
}

TEST(PreviewRect, Placement) {
  struct Case {
    StudioPreviewRect rect;
    bool session;
    PreviewPlacement place;
  };
  // Halves round away from zero, so 10.5 gives 11 and -10.5 gives -11. A width of 0.4 is raised to
  // 1 because a surface needs at least one pixel, but it stays hidden. So does 0.5, which rounds
  // to 1: visibility is decided on the width before rounding. The scale does not multiply
  // anything.
  const Case cases[] = {
      {{10.5, -10.5, 640, 360, 1, true}, true, {11, -11, 640, 360, true}},
      {{10.4, 2.5, 0.4, 1, 1, true}, true, {10, 3, 1, 1, false}},
      {{0, 0, 0.5, 1, 1, true}, true, {0, 0, 1, 1, false}},
      {{0, 0, 1, 1, 1, true}, true, {0, 0, 1, 1, true}},
      {{0, 0, 1, 1, 1, true}, false, {0, 0, 1, 1, false}},
      {{0, 0, 100, 100, 1, false}, true, {0, 0, 100, 100, false}},
      {{-65536, 65536, 16384, 16383.5, 2, true}, true, {-65536, 65536, 16384, 16384, true}},
  };
  for (const auto& c : cases) {
    const auto p = preview_placement(c.rect, c.session);
    // Flattened to integers so a mismatch prints all the values at once; shown becomes 0 or 1.
    EXPECT_EQ(std::vector<int>({p.left, p.top, p.width, p.height, p.shown}),
              std::vector<int>({c.place.left, c.place.top, c.place.width, c.place.height, c.place.shown}))
        << c.rect.x << " " << c.rect.width;
  }
}

TEST(PreviewRect, ArgumentForms) {
  // The object form is matched by name, so the order is free and the unknown "extra" is ignored.
  // The array form depends on position: x, y, width, height, scale, visible.
  const auto a = preview_rect_from_json(
      json::parse(R"({"visible":true,"dpiScale":1.5,"height":2,"width":3,"y":4,"x":5,"extra":1})"));
  const auto b = preview_rect_from_json(json::parse("[5, 4, 3, 2, 1.5, true]"));
  for (const auto& r : {a, b})
    EXPECT_EQ(std::vector<double>({r.x, r.y, r.width, r.height, r.dpi_scale, double(r.visible)}),
              std::vector<double>({5, 4, 3, 2, 1.5, 1}));
}

TEST(PreviewRect, WithoutASessionTheSurfaceIsMadeAndHidden) {
  EngineWorld w;
  ASSERT_TRUE(studio_preview_rect(w.studio(), "main", {10, 10, 200, 100, 1, true}));
  ASSERT_TRUE(studio_preview_rect(w.studio(), "main", {20, 20, 200, 100, 1, true}));
  ASSERT_EQ(w.windows.surfaces.size(), 1u) << "one surface per parent";
  // The rectangle asked to be visible; the missing session is what keeps the surface hidden.
  EXPECT_FALSE(w.windows.surfaces.begin()->second.shown);
  EXPECT_TRUE(w.log().empty()) << "nothing is sent";
  EXPECT_EQ(w.studio().state.preview.lock().value()->last_rect->x, 20);

  // A new native parent gets a new surface.
  w.windows.handles["main"] = 0x2000;
  ASSERT_TRUE(studio_preview_rect(w.studio(), "main", {0, 0, 1, 1, 1, true}));
  EXPECT_EQ(w.windows.surfaces.size(), 2u);
  EXPECT_EQ(w.windows.surfaces.rbegin()->second.parent, 0x2000);

  // Validation comes before storing, so last_rect still has the width of 1 from the call above.
  EXPECT_EQ(studio_preview_rect(w.studio(), "main", {0, 0, -1, 1, 1, true}).error(),
            "Studio preview rectangle is invalid.");
  EXPECT_EQ(w.studio().state.preview.lock().value()->last_rect->width, 1) << "an invalid rectangle is not stored";
  EXPECT_EQ(studio_preview_rect(w.studio(), "other", {0, 0, 1, 1, 1, true}).error(),
            "Quillora could not locate its native window.");
}

TEST(PreviewRect, WithASessionItIsShownAndForwarded) {
  EngineWorld w;
  start_engine(w);
  ASSERT_TRUE(studio_preview_rect(w.studio(), "main", {-10.5, 0, 1280, 720, 2, true}));
  const auto& s = w.windows.surfaces.begin()->second;
  EXPECT_TRUE(s.shown);
  // The surface gets rounded values, -10.5 becoming -11, and its size is not multiplied by the
  // scale of 2.
  EXPECT_EQ(std::vector<int>({s.left, s.top, s.width, s.height}), std::vector<int>({-11, 0, 1280, 720}));
  const auto sent = w.requests().back();
  // The engine gets the numbers as given, not the rounded placement, and at the top level instead
  // of under a payload. Comparing the text also pins them as floating point: 720.0, not 720.
  EXPECT_EQ(sent.dump(), R"({"height":720.0,"protocolVersion":1,"scaleFactor":2.0,"type":"previewRect",)"
                         R"("visible":true,"width":1280.0,"x":-10.5,"y":0.0})");

  EngineWorld refusing;
  refusing.set_scenario({{"session", {{"replies", {{"previewRect", {{"error", "Preview is busy."}}}}}}}});
  start_engine(refusing);
  EXPECT_EQ(studio_preview_rect(refusing.studio(), "main", {0, 0, 10, 10, 1, true}).error(), "Preview is busy.");
  // The surface is placed before the request goes out, and a refusal does not undo that.
  EXPECT_TRUE(refusing.windows.surfaces.begin()->second.shown) << "the surface stays where it was placed";
}

TEST(PreviewRect, UiThreadThatNeverRunsTheWork) {
  EngineWorld w;
  // Shortened so the timeout is reached quickly. With on_ui false the work has to be queued for
  // the UI thread, and stall keeps the queue from running it.
  w.studio().services.limits.ui_wait = 50ms;
  w.windows.on_ui = false;
  w.windows.stall = true;
  EXPECT_EQ(studio_preview_rect(w.studio(), "main", {0, 0, 1, 1, 1, true}).error(),
            "Quillora timed out creating its Studio preview surface.");
  // Work queued from another thread that does run.
  w.windows.stall = false;
  // The same Studio works again, so the timeout left no lock held and no half-made surface in the
  // way.
  ASSERT_TRUE(studio_preview_rect(w.studio(), "main", {0, 0, 1, 1, 1, true}));
}

TEST(PreviewRect, UnusableLocks) {
  EngineWorld w;
  // Makes the next lock() fail. Each lock is tried in its own world, so the sentence tells which
  // of the two was refused.
  poison(w.studio().state.preview);
  EXPECT_EQ(studio_preview_rect(w.studio(), "main", {0, 0, 1, 1, 1, true}).error(),
            "Studio preview state is unavailable.");
  EngineWorld v;
  poison(v.studio().state.engine);
  EXPECT_EQ(studio_preview_rect(v.studio(), "main", {0, 0, 1, 1, 1, true}).error(), "Studio state is unavailable.");
  EXPECT_TRUE(v.studio().state.preview.lock().value()->last_rect) << "stored before the engine lock";
}

TEST(BrowserSources, NavigationGuard) {
  const SourceOrigin origin{"https", "overlay.example", 443};
  // Scheme, host and port must all match; path, query and fragment are free. Host capitals and an
  // explicit :443 still match. The host is compared whole, so a longer name that starts with the
  // allowed one is refused, and wss is refused although it shares the default port.
  const std::pair<const char*, bool> cases[] = {
      {"https://overlay.example/alerts?x#y", true},
      {"https://OVERLAY.example:443/other", true},
      {"https://overlay.example:8443/", false},
      {"http://overlay.example/", false},
      {"https://evil.example/", false},
      {"https://overlay.example.evil/", false},
      {"wss://overlay.example/", false},
      {"about:blank", false},
      {"javascript:alert(1)", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(browser_source_navigation_guard(origin, url), allowed) << url;
}

TEST(BrowserSources, RemoveIds) {
  // An id is 1 to 64 ASCII letters, digits or hyphens. The 64 and 65 letter cases mark the
  // boundary.
  const std::pair<std::string, bool> cases[] = {{"1700000000000000000", true},
                                                {"abc-DEF-09", true},
                                                {std::string(64, 'a'), true},
                                                {std::string(65, 'a'), false},
                                                {"", false},
                                                {"a_b", false},
                                                {"a b", false},
                                                {"a/b", false}};
  for (const auto& [id, ok] : cases) EXPECT_EQ(valid_browser_source_id(id), ok) << id;
}

TEST(BrowserSources, IdsNeverRepeat) {
  StudioProcessState state;
  // The id is the larger of the clock reading and the last id plus one: 500, then 501 for the same
  // reading, 502 for a reading of 100, and 9000 once the clock is ahead again.
  EXPECT_EQ(next_browser_source_id(state, 500), "500");
  EXPECT_EQ(next_browser_source_id(state, 500), "501") << "the same clock reading gives a new id";
  EXPECT_EQ(next_browser_source_id(state, 100), "502") << "a clock that went back too";
  EXPECT_EQ(next_browser_source_id(state, 9000), "9000");
}

TEST(BrowserSources, AddWithoutASessionLeavesNothing) {
  EngineWorld w;
  // Shortens the wait between attempts to delete the data folder, so the loop at the end of the
  // test does not run out first.
  w.studio().services.limits.folder_retry_scale = 10ms;
  auto r = studio_browser_source_add(w.studio(), "  https://overlay.example/alerts?theme=dark#top  ");
  EXPECT_EQ(r.error(), "Start a Studio broadcast first.");
  // The window was opened before the missing session was noticed, so this failure has something to
  // clean up.
  ASSERT_EQ(w.windows.opened.size(), 1u);
  const auto& spec = w.windows.opened[0];
  // The id comes from the fake clock, and the same number names both the window and its data
  // folder.
  EXPECT_EQ(spec.label, "studio-browser-1700000000000000000");
  // The outer spaces are trimmed; query and fragment are kept, since the page may depend on them.
  EXPECT_EQ(spec.url, "https://overlay.example/alerts?theme=dark#top");
  EXPECT_EQ(spec.document_start_script, kSourceScript);
  EXPECT_EQ(std::vector<int>({spec.x, spec.y, spec.width, spec.height}), std::vector<int>({-32000, -32000, 1280, 720}));
  // The window's callback is tied to the origin of the URL it was opened with, so another path
  // passes and another host does not.
  EXPECT_TRUE(spec.allow_navigation("https://overlay.example/next"));
  EXPECT_FALSE(spec.allow_navigation("https://elsewhere.example/"));
  EXPECT_EQ(w.windows.destroyed, std::vector<std::string>{spec.label});
  const fs::path folder = spec.data_folder;
  EXPECT_EQ(folder.filename(), "source-1700000000000000000");
  EXPECT_EQ(folder.parent_path().filename(), "browser-sources");
  // The folder is deleted in the background, possibly after the call has returned. This waits up
  // to 200 × 5 ms, one second, and leaves as soon as it is gone.
  for (int i = 0; i < 200 && fs::exists(folder); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(fs::exists(folder));
}

TEST(BrowserSources, AddAndRemoveWithTheEngine) {
  EngineWorld w;
  w.studio().services.limits.folder_retry_scale = 10ms;
  // Removal alone is scripted to fail, so the add below succeeds and the refusal can be seen by
  // itself.
  w.set_scenario({{"session", {{"replies", {{"browserSourceRemove", {{"error", "Unknown source."}}}}}}}});
  start_engine(w);
  auto id = studio_browser_source_add(w.studio(), "https://overlay.example/");
  ASSERT_TRUE(id) << id.error();
  const json add = w.requests().back();
  EXPECT_EQ(add["type"], "browserSourceAdd");
  // The engine is given the window's handle and the process that owns it, so it can find a window
  // it did not create. The size sent has the same proportions as the window: 4000 / 2250 equals
  // 1280 / 720.
  EXPECT_EQ(add["payload"], json({{"height", 2250},
                                  {"hwnd", w.windows.handles.at("studio-browser-" + *id)},
                                  {"id", *id},
                                  {"ownerPid", ::getpid()},
                                  {"width", 4000},
                                  {"x", 500},
                                  {"y", 500}}));
  EXPECT_TRUE(fs::exists(w.windows.opened[0].data_folder));

  // The engine refuses the removal; the local source closes anyway.
  EXPECT_EQ(studio_browser_source_remove(w.studio(), *id).error(), "Unknown source.");
  // The entry and its window are gone although the call returned an error, so a caller must not
  // take that error to mean the source is still open.
  EXPECT_TRUE(w.studio().state.browser_sources.lock().value()->empty());
  EXPECT_EQ(w.windows.destroyed.size(), 1u);
  EXPECT_EQ(w.requests().back(),
            json({{"payload", {{"id", *id}}}, {"protocolVersion", 1}, {"type", "browserSourceRemove"}}));

  EXPECT_EQ(studio_browser_source_remove(w.studio(), "12345").error(), "Unknown source.")
      << "an unknown id still goes to the engine";
  // Still 1: no local window belonged to the unknown id, so nothing more was closed.
  EXPECT_EQ(w.windows.destroyed.size(), 1u);
  // A malformed id gets its own sentence instead of the engine's scripted one, so it is refused
  // before a request is made.
  EXPECT_EQ(studio_browser_source_remove(w.studio(), "a_b").error(), "The browser source selection is invalid.");
}

TEST(BrowserSources, AddFailures) {
  struct Case {
    const char* name;
    std::string url;
    std::function<void(EngineWorld&)> arrange;
    std::string sentence;
  };
  // This sentence also answers a URL that is too long, not just plain HTTP or credentials.
  const std::string creds = "Browser sources require an HTTPS URL without embedded credentials.";
  const Case cases[] = {
      {"not a URL", "overlay", [](EngineWorld&) {}, "The browser source URL is invalid."},
      {"plain HTTP", "http://overlay.example/", [](EngineWorld&) {}, creds},
      {"a user name", "https://me@overlay.example/", [](EngineWorld&) {}, creds},
      {"a password", "https://:pw@overlay.example/", [](EngineWorld&) {}, creds},
      {"2049 bytes", "https://overlay.example/" + std::string(2049 - 24, 'a'), [](EngineWorld&) {}, creds},
      {"2048 bytes pass", "https://overlay.example/" + std::string(2048 - 24, 'a'), [](EngineWorld&) {},
       "Start a Studio broadcast first."},
      {"no cache folder", "https://o.example/", [](EngineWorld& w) { w.studio().services.browser_sources_dir.clear(); },
       "Quillora could not locate its browser-source cache."},
      {"window not built", "https://o.example/", [](EngineWorld& w) { w.windows.open_fails = true; },
       "Quillora could not create the isolated browser source."},
      {"unusable lock", "https://o.example/", [](EngineWorld& w) { poison(w.studio().state.browser_sources); },
       "Studio browser-source state is unavailable."},
  };
  for (const auto& c : cases) {
    EngineWorld w;
    c.arrange(w);
    EXPECT_EQ(studio_browser_source_add(w.studio(), c.url).error(), c.sentence) << c.name;
  }
}

TEST(BrowserSources, AtMost32) {
  EngineWorld w;
  w.studio().services.limits.folder_retry_scale = 10ms;
  start_engine(w);
  for (int i = 0; i < 32; ++i) ASSERT_TRUE(studio_browser_source_add(w.studio(), "https://o.example/"));
  // Counted before the refused add and again after it, to show that the 33rd leaves no data folder
  // behind.
  const size_t folders = std::distance(fs::directory_iterator(w.studio().services.browser_sources_dir), {});
  EXPECT_EQ(studio_browser_source_add(w.studio(), "https://o.example/").error(),
            "Studio supports up to 32 active visual sources.");
  EXPECT_EQ(w.windows.opened.size(), 32u) << "no window for the 33rd";
  EXPECT_EQ(std::distance(fs::directory_iterator(w.studio().services.browser_sources_dir), {}),
            static_cast<long>(folders));
  // Copied out because removal erases the entry that holds this string. The guard is released at
  // the end of the statement, so the removal below can take the same lock.
  const std::string first = w.studio().state.browser_sources.lock().value()->begin()->first;
  ASSERT_TRUE(studio_browser_source_remove(w.studio(), first));
  // The limit counts active sources, so removing one makes room for another.
  EXPECT_TRUE(studio_browser_source_add(w.studio(), "https://o.example/"));
}
