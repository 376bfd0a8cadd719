/*
 * Checks how a Steam connect request goes from JSON to a usable plan. read_connect_request turns
 * JSON into a request or an error text, and validate_connect_request turns that request into a
 * plan with an address, an app id and a strategy. A JSON case table drives both steps in that
 * order, while tables in the code pin the reader's error texts. The IPv4 and IPv6 text functions
 * are tested on their own.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "steam/connect.hpp"

using namespace quillora::steam;
using nlohmann::json;

TEST(ConnectValidation, SharedCaseTable) {
  std::ifstream in(std::string(QUILLORA_STEAM_TEST_DIR) + "/connect_validation_cases.json");
  ASSERT_TRUE(in) << "missing connect_validation_cases.json";
  const json doc = json::parse(in);
  // An empty list would let the loop below run zero times and the test pass without checking a
  // case.
  ASSERT_FALSE(doc["cases"].empty());
  for (const auto& c : doc["cases"]) {
    const std::string name = c["name"];
    // The host object selects one of three outcomes: readerError when the reader must refuse,
    // error with the exact validation text, or otherwise the address of the expected plan.
    const auto& expected = c["host"];
    auto request = read_connect_request(c["request"]);
    // Handled first because a refused request leaves nothing to validate. Only the refusal is
    // checked here, not its text.
    if (expected.contains("readerError")) {
      EXPECT_FALSE(request.ok()) << name;
      continue;
    }
    ASSERT_TRUE(request.ok()) << name << ": " << request.error();
    auto plan = validate_connect_request(*request);
    if (expected.contains("error")) {
      ASSERT_FALSE(plan.ok()) << name << " gave " << (plan.ok() ? plan->address : "");
      EXPECT_EQ(plan.error(), expected["error"].get<std::string>()) << name;
    } else {
      ASSERT_TRUE(plan.ok()) << name << ": " << plan.error();
      EXPECT_EQ(plan->address, expected["address"].get<std::string>()) << name;
      // The app id and strategy must come through unchanged, so they are compared with the request
      // itself and the table needs no second copy of them.
      EXPECT_EQ(plan->app_id, c["request"]["appId"].get<uint32_t>()) << name;
      EXPECT_EQ(strategy_name(plan->strategy), c["request"]["strategy"].get<std::string>()) << name;
    }
  }
}

// Objects are read by key, in different orders and with an unknown key ignored. Arrays are read by
// position as appId, host, port, strategy and need exactly four elements.
TEST(ConnectRequestReader, ObjectAndArrayForms) {
  struct Case {
    const char* input;
    const char* error;  // nullptr: read
  };
  // Limits come in pairs: 4294967295 fits u32 and 4294967296 does not; 65535 fits u16 and 65536
  // does not. 440.0 is refused although it is a whole number, because JSON parsing makes it a
  // floating point value.
  const std::vector<Case> cases = {
      {R"({"appId":440,"host":"h","port":27015,"strategy":"source"})", nullptr},
      {R"({"strategy":"source","port":27015,"host":"h","appId":440,"extra":[1]})", nullptr},
      {R"([440,"h",27015,"steam_connect"])", nullptr},
      {R"({"appId":0,"host":"","port":0,"strategy":"seven_days_invite"})", nullptr},  // the body refuses these
      {R"({"appId":4294967295,"host":"h","port":65535,"strategy":"source"})", nullptr},
      {R"([440,"h",27015])", "invalid length 3, expected struct SteamConnectRequest with 4 elements"},
      {R"([440,"h",27015,"source",1])", "invalid length 5, expected struct SteamConnectRequest with 4 elements"},
      {R"("440")", "invalid type: string \"440\", expected struct SteamConnectRequest"},
      {R"(null)", "invalid type: null, expected struct SteamConnectRequest"},
      {R"(true)", "invalid type: boolean `true`, expected struct SteamConnectRequest"},
      {R"({"host":"h","port":1,"strategy":"source"})", "missing field `appId`"},
      {R"({"appId":440,"port":1,"strategy":"source"})", "missing field `host`"},
      {R"({"appId":440,"host":"h","strategy":"source"})", "missing field `port`"},
      {R"({"appId":440,"host":"h","port":1})", "missing field `strategy`"},
      {R"({"appId":-1,"host":"h","port":1,"strategy":"source"})", "invalid value: integer `-1`, expected u32"},
      {R"({"appId":4294967296,"host":"h","port":1,"strategy":"source"})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"appId":1.5,"host":"h","port":1,"strategy":"source"})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"appId":440.0,"host":"h","port":1,"strategy":"source"})",
       "invalid type: floating point `440.0`, expected u32"},
      {R"({"appId":"440","host":"h","port":1,"strategy":"source"})", "invalid type: string \"440\", expected u32"},
      {R"({"appId":440,"host":"h","port":65536,"strategy":"source"})", "invalid value: integer `65536`, expected u16"},
      {R"({"appId":440,"host":"h","port":-1,"strategy":"source"})", "invalid value: integer `-1`, expected u16"},
      {R"({"appId":440,"host":5,"port":1,"strategy":"source"})", "invalid type: integer `5`, expected a string"},
      {R"({"appId":440,"host":null,"port":1,"strategy":"source"})", "invalid type: null, expected a string"},
      {R"({"appId":440,"host":"h","port":1,"strategy":"launch"})",
       "unknown variant `launch`, expected one of `steam_connect`, `source`, `seven_days_invite`"},
      {R"({"appId":440,"host":"h","port":1,"strategy":"Source"})",
       "unknown variant `Source`, expected one of `steam_connect`, `source`, `seven_days_invite`"},
      {R"({"appId":440,"host":"h","port":1,"strategy":1})", "invalid type: integer `1`, expected variant identifier"},
  };
  for (const auto& c : cases) {
    // The inputs are all well-formed JSON, so a failure here comes from the reader and not from
    // json::parse, which would throw.
    auto got = read_connect_request(json::parse(c.input));
    if (!c.error) {
      EXPECT_TRUE(got.ok()) << c.input << ": " << got.error();
    } else {
      ASSERT_FALSE(got.ok()) << c.input;
      EXPECT_EQ(got.error(), c.error) << c.input;
    }
  }
  auto read = read_connect_request(json::parse(R"([440,"  h  ",27015,"steam_connect"])"));
  EXPECT_EQ(read->app_id, 440u);
  EXPECT_EQ(read->host, "  h  ");  // trimming belongs to validation
  EXPECT_EQ(read->port, 27015);
  EXPECT_EQ(read->strategy, "steam_connect");
}

TEST(ConnectValidation, HandMadeRequestWithAnotherStrategyIsRefused) {
  // The strategy is held as text, so code can build a request that the reader would have refused.
  // Validation therefore has to reject an unknown strategy itself.
  auto plan = validate_connect_request({440, "example.com", 27015, "launch"});
  EXPECT_FALSE(plan.ok());
}

TEST(Ipv6Text, Rfc5952Form) {
  struct Case {
    const char* input;
    const char* text;
  };
  // The longest run of zero groups becomes "::", as in 1:0:0:1:0:0:0:1, where the run of three
  // beats the run of two. On a tie the first run wins, and single zero groups stay written out. A
  // dotted tail packs two bytes per group: 1.2 gives 102 and 3.4 gives 304.
  const std::vector<Case> cases = {
      {"::2:3", "::2:3"},
      {"::102:304", "::102:304"},
      {"::1.2.3.4", "::102:304"},  // IPv4-compatible: only ::ffff: keeps the dotted form
      {"::ffff:102:304", "::ffff:1.2.3.4"},
      {"0:0:0:0:0:0:0:0", "::"},
      {"1:0:0:0:0:0:0:0", "1::"},
      {"0:0:0:0:0:0:0:1", "::1"},
      {"1:0:1:0:1:0:1:0", "1:0:1:0:1:0:1:0"},
      {"1:0:0:1:0:0:0:1", "1:0:0:1::1"},
      {"0:0:1:0:0:1:0:0", "::1:0:0:1:0:0"},
      {"2001:DB8:00AB:0:0:0:0:0001", "2001:db8:ab::1"},
      {"ffff::", "ffff::"},
      {"::ffff:0:0", "::ffff:0.0.0.0"},
      {"64:ff9b::1.2.3.4", "64:ff9b::102:304"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_ipv6(c.input);
    // Stops the test here, because the next line dereferences the result.
    ASSERT_TRUE(parsed) << c.input;
    EXPECT_EQ(format_ipv6(*parsed), c.text) << c.input;
  }
  for (const char* bad : {"", ":", "1:2", "[::1]", "::1%lo", " ::1", "::1 ", "12345::", "::g", "::1.2.3.04", "1.2.3.4"})
    EXPECT_FALSE(parse_ipv6(bad)) << bad;
}

TEST(Ipv4Text, StrictDottedQuad) {
  for (const char* good : {"0.0.0.0", "1.2.3.4", "255.255.255.255", "10.0.0.1"}) EXPECT_TRUE(parse_ipv4(good)) << good;
  // A part with a leading zero, a sign or a hex prefix is refused, as is the whole address written
  // as one number. Spaces are not trimmed by the parser.
  for (const char* bad : {"1.2.3", "1.2.3.4.5", "01.2.3.4", "1.2.3.256", "0x7f.0.0.1", "1..2.3", "1.2.3.4.", " 1.2.3.4",
                          "1.2.3.4 ", "1.2.3.0004", "4294967295", "+1.2.3.4", ""})
    EXPECT_FALSE(parse_ipv4(bad)) << bad;
}
