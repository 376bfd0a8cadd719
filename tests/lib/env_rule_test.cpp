#include <gtest/gtest.h>

#include "lib/env_rule.hpp"

using quillora::lib::color_profile_arguments;

TEST(ColorProfileRule, Table) {
  const std::string srgb = "--force-color-profile=srgb";
  struct Case {
    std::optional<std::string> in;
    std::string out;
  };
  const Case cases[] = {
      {std::nullopt, srgb},
      {"", srgb},
      {" \t\n ", srgb},
      {"\xE3\x80\x80", srgb},                // U+3000 only
      {"  --a  --b\t", "--a  --b " + srgb},  // trimmed ends, inner space kept
      {"--x --force-color-profile=display-p3", "--x --force-color-profile=display-p3"},
      {"--x\t--force-color-profile=", "--x\t--force-color-profile="},  // prefix alone counts
      {"--x\n--force-color-profile=a", "--x\n--force-color-profile=a"},
      {"--x\xE3\x80\x80--force-color-profile=a", "--x\xE3\x80\x80--force-color-profile=a"},  // split at U+3000
      {"--x\xC2\x85--force-color-profile=a", "--x\xC2\x85--force-color-profile=a"},          // split at U+0085
      {"--force-color-profile", "--force-color-profile " + srgb},                            // no "="
      {"--x=--force-color-profile=a", "--x=--force-color-profile=a " + srgb},                // only inside a token
      {"--FORCE-COLOR-PROFILE=a", "--FORCE-COLOR-PROFILE=a " + srgb},                        // case-sensitive
      {"\xE2\x80\x83--a\xE2\x80\x83", "--a " + srgb},                                        // U+2003 trimmed
      {"--a \xFF\xFE", srgb},  // invalid UTF-8 counts as empty
      {"\xED\xA0\x80", srgb},  // encoded surrogate is invalid
  };
  for (const auto& c : cases) EXPECT_EQ(color_profile_arguments(c.in), c.out) << (c.in ? *c.in : "<absent>");
}
