/*
 * Checks the rules a program start relies on: which command line counts as a deep link, how the
 * current link is held, how a second start's arguments are packed, how a parent pid is read, and
 * which leftover folders are swept. The first four groups work on values in memory alone. The
 * sweep works on a real directory tree under the temp folder, built before the call and removed at
 * the end. No state passes from one test to the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lib/deep_link.hpp"
#include "lib/single_instance.hpp"
#include "lib/window_behaviour.hpp"
#include "platform/process_api.hpp"

using namespace quillora::lib;

// A link counts only when it is the sole argument after the program path and its scheme is listed,
// compared without regard to case. The result carries the scheme in lower case and the rest
// untouched, so "QuIlLoRa:reset/t" gives "quillora:reset/t". Host and port are checked only after
// "//": "a|b" is refused as a host but accepted in "quillora:invite/a|b", and port 65535 passes
// where 65536 does not.
TEST(DeepLinkRule, Table) {
  const std::vector<std::string> schemes{"quillora"};
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> url;
  };
  const Case cases[] = {
      {{"/bin/q", "quillora://invite/abc"}, "quillora://invite/abc"},
      {{"/bin/q", "QUILLORA://invite/abc"}, "quillora://invite/abc"},
      {{"/bin/q", "QuIlLoRa:reset/t"}, "quillora:reset/t"},
      {{"/bin/q"}, std::nullopt},
      {{"/bin/q", "quillora://invite/abc", "--extra"}, std::nullopt},
      {{"/bin/q", "https://example.com"}, std::nullopt},
      {{"/bin/q", "not a url"}, std::nullopt},
      {{"/bin/q", "invite/abc"}, std::nullopt},
      {{"/bin/q", "quillorax://a"}, std::nullopt},
      {{"/bin/q", "1quillora://a"}, std::nullopt},
      {{}, std::nullopt},
      // What the URL parser refuses after the scheme.
      {{"/bin/q", "quillora://a b/x"}, std::nullopt},
      {{"/bin/q", "quillora://a|b"}, std::nullopt},
      {{"/bin/q", "quillora://[::1"}, std::nullopt},
      {{"/bin/q", "quillora://[zz]/x"}, std::nullopt},
      {{"/bin/q", "quillora://[1:2:3:4:5:6:7:8:9]"}, std::nullopt},
      {{"/bin/q", "quillora://a]b"}, std::nullopt},
      {{"/bin/q", "quillora://host:65536/x"}, std::nullopt},
      {{"/bin/q", "quillora://host:8o/x"}, std::nullopt},
      {{"/bin/q", "quillora://:80/x"}, std::nullopt},
      {{"/bin/q", "quillora://user@/x"}, std::nullopt},
      // ... and what it takes.
      {{"/bin/q", "quillora:"}, "quillora:"},
      {{"/bin/q", "quillora://"}, "quillora://"},
      {{"/bin/q", "quillora://u:p@host:65535/a b?c d#e"}, "quillora://u:p@host:65535/a b?c d#e"},
      {{"/bin/q", "quillora://h%20x:/p"}, "quillora://h%20x:/p"},
      {{"/bin/q", "quillora://[::1]:80/x"}, "quillora://[::1]:80/x"},
      {{"/bin/q", "quillora://[1:2:3:4:5:6:1.2.3.4]"}, "quillora://[1:2:3:4:5:6:1.2.3.4]"},
      {{"/bin/q", "quillora://[fe80::1:2]/x"}, "quillora://[fe80::1:2]/x"},
      {{"/bin/q", "quillora:invite/a|b"}, "quillora:invite/a|b"},
  };
  // The size check keeps the failure label from indexing past the end, since one row has an empty
  // argument list.
  for (const auto& c : cases)
    EXPECT_EQ(deep_link_from_args(c.args, schemes), c.url) << (c.args.size() > 1 ? c.args[1] : "");
}

TEST(DeepLinkRule, CurrentLinksAreReplaced) {
  CurrentLinks links;
  EXPECT_FALSE(links.get());
  links.replace("quillora://a");
  // The second link displaces the first instead of queueing behind it, so a reader sees just the
  // latest.
  links.replace("quillora://b");
  EXPECT_EQ(links.get(), (std::vector<std::string>{"quillora://b"}));
}

TEST(HandOver, RoundTripAndBounds) {
  std::vector<std::string> args;
  std::string cwd;
  // The empty third argument must survive, so decoding cannot treat a zero-length entry as the end
  // of the list.
  ASSERT_TRUE(decode_hand_over(encode_hand_over({"/bin/q", "quillora://x", ""}, "/home"), args, cwd));
  EXPECT_EQ(args, (std::vector<std::string>{"/bin/q", "quillora://x", ""}));
  EXPECT_EQ(cwd, "/home");
  EXPECT_FALSE(decode_hand_over(encode_hand_over(std::vector<std::string>(kMaxHandOverArgs + 1, "a"), "/"), args, cwd));
  // The argument alone fills the byte limit, so the "/" sent with it takes the message over.
  EXPECT_FALSE(decode_hand_over(encode_hand_over({std::string(kMaxHandOverBytes, 'a')}, "/"), args, cwd));
  std::string truncated = encode_hand_over({"abc"}, "/");
  truncated.pop_back();
  EXPECT_FALSE(decode_hand_over(truncated, args, cwd));
  // Decoding has to use up the message exactly: one byte short fails, and so does one byte left
  // over.
  EXPECT_FALSE(decode_hand_over(encode_hand_over({"abc"}, "/") + "x", args, cwd));
}

TEST(ProcStat, ParentAfterTheLastParenthesis) {
  using quillora::platform::parse_stat_ppid;
  EXPECT_EQ(parse_stat_ppid("123 (bash) S 45 123 123 0"), 45u);
  // A process name may itself contain spaces and parentheses. Here it is "a) b) (c", so fields are
  // counted from the last ")": state R, then parent 7.
  EXPECT_EQ(parse_stat_ppid("123 (a) b) (c) R 7 1 1"), 7u);
  // Parent 0 is a real answer, distinct from the empty result for text that lacks the field.
  EXPECT_EQ(parse_stat_ppid("123 (x y z) S 0 0"), 0u);
  EXPECT_FALSE(parse_stat_ppid("123 no parens"));
  EXPECT_FALSE(parse_stat_ppid("123 (x) S"));
}

TEST(BrowserSourceSweep, RemovesFoldersKeepsFilesAndLinks) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("quillora-sweep-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path sources = root / "browser-sources";
  const fs::path outside = root / "outside";
  fs::create_directories(sources / "source-a" / "deep");
  // The temporary stream closes at the end of the statement, so the file is written before the
  // sweep runs.
  std::ofstream(sources / "source-a" / "deep" / "f") << "x";
  fs::create_directories(outside);
  std::ofstream(outside / "keep") << "x";
  // The link's name matches the swept prefix, so only its being a link can spare it.
  fs::create_directory_symlink(outside, sources / "source-x");
  std::ofstream(sources / "source-file") << "x";
  fs::create_directories(sources / "other");
  fs::create_directories(sources / "source-");
  const fs::path not_text = sources / "source-\xff\xfe";
  fs::create_directories(not_text);
  fs::create_directories(sources / "source-1000");
  fs::create_directories(sources / "source-1001");
  // Ids past the 64-bit range, at the length of the largest one and beyond: not of this run.
  for (const char* past : {"source-9999999999999999999", "source-9223372036854775808", "source-99999999999999999999"})
    fs::create_directories(sources / past);
  // The bound is inclusive: source-1000 goes and source-1001 stays.
  purge_browser_sources(sources.string(), 1000);
  EXPECT_FALSE(fs::exists(sources / "source-a"));
  EXPECT_FALSE(fs::exists(sources / "source-")) << "the bare prefix is a profile folder too";
  EXPECT_TRUE(fs::exists(not_text)) << "a name that is not valid text is left";
  // Asks about the link itself, where exists() would follow it to the target.
  EXPECT_TRUE(fs::is_symlink(sources / "source-x"));
  EXPECT_TRUE(fs::exists(outside / "keep")) << "the link's target survives";
  EXPECT_TRUE(fs::exists(sources / "source-file"));
  EXPECT_TRUE(fs::exists(sources / "other"));
  EXPECT_FALSE(fs::exists(sources / "source-1000"));
  EXPECT_TRUE(fs::exists(sources / "source-1001")) << "a source added by this run while the sweep runs";
  for (const char* past : {"source-9999999999999999999", "source-9223372036854775808", "source-99999999999999999999"})
    EXPECT_FALSE(fs::exists(sources / past)) << past << ": no id of ours is that large";
  purge_browser_sources((root / "missing").string(), 1000);  // no folder: nothing happens
  fs::remove_all(root);
}
