// The JSON writer's string escaping, and the Home Assistant discovery message compared with
// the whole expected text: relays as binary sensors with commands off and as switches with
// command topics with commands on, the sensors, availability and unique ids.
#include <gtest/gtest.h>

#include <string>

#include "network/discovery.h"
#include "network/json_writer.h"

namespace korvel::mqtt {
namespace {

TEST(JsonWriter, StringsAreEscapedAndAlwaysValidUtf8) {
  struct Row {
    std::string in, out;
  } rows[] = {
      {"", "\"\""},
      {"Porch lamp", "\"Porch lamp\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\dir", "\"C:\\\\dir\""},
      {"a/b", "\"a/b\""},
      {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
      {std::string("\x00\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
      {"\x7f", "\"\x7f\""},
      {"K\xC3\xBC"
       "che",
       "\"K\xC3\xBC"
       "che\""},                                     // UTF-8 stays as it is
      {"\xE2\x82\xAC 5", "\"\xE2\x82\xAC 5\""},      // three bytes
      {"\xF0\x9F\x92\xA1", "\"\xF0\x9F\x92\xA1\""},  // four bytes
      {"K\xFC"
       "che",
       "\"K\\ufffdche\""},                                       // Latin-1 byte
      {"\xC3", "\"\\ufffd\""},                                   // cut short at the end
      {"\xC3(", "\"\\ufffd(\""},                                 // a lead without its continuation
      {"\xC0\xAF", "\"\\ufffd\\ufffd\""},                        // overlong form
      {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},             // a surrogate
      {"\xE2\x82", "\"\\ufffd\""},                               // one maximal ill-formed part
      {"\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // past U+10FFFF
      {"\x80", "\"\\ufffd\""},
  };
  for (const Row& r : rows) EXPECT_EQ(JsonString(r.in), r.out) << r.in;
}

TEST(JsonWriter, ObjectsKeepTheirMembersInOrder) {
  JsonObject inner;
  inner.AddNumber("n", -12).AddBool("t", true).AddBool("f", false);
  JsonObject outer;
  outer.AddString("b", "x")
      .AddObject("a", inner)
      .AddStrings("ids", {"k1", "k\"2"})
      .AddStrings("none", {});
  EXPECT_EQ(outer.Text(),
            "{\"b\":\"x\",\"a\":{\"n\":-12,\"t\":true,\"f\":false},\"ids\":[\"k1\",\"k\\\"2\"],"
            "\"none\":[]}");
  EXPECT_EQ(JsonObject().Text(), "{}");
}

std::string Head(const std::string& site) {
  return "{\"dev\":{\"identifiers\":[\"korvel_" + site + "\"],\"name\":\"Korvel " + site +
         "\",\"model\":\"Korvel relay timer\",\"sw_version\":\"1.0\"},"
         "\"o\":{\"name\":\"Korvel\",\"sw_version\":\"1.0\"},"
         "\"availability_topic\":\"korvel/" +
         site +
         "/status\","
         "\"payload_available\":\"online\",\"payload_not_available\":\"offline\","
         "\"cmps\":{";
}

std::string Sensors(const std::string& site) {
  const std::string b = "korvel/" + site + "/", u = "korvel_" + site + "_";
  return "\"next\":{\"p\":\"sensor\",\"name\":\"Next event\",\"unique_id\":\"" + u +
         "next\",\"state_topic\":\"" + b +
         "next\",\"device_class\":\"timestamp\","
         "\"value_template\":\"{{ value if value else None }}\"},"
         "\"last\":{\"p\":\"sensor\",\"name\":\"Last event\",\"unique_id\":\"" +
         u + "last\",\"state_topic\":\"" + b +
         "last\"},"
         "\"port\":{\"p\":\"sensor\",\"name\":\"Port\",\"unique_id\":\"" +
         u + "port\",\"state_topic\":\"" + b + "port\",\"json_attributes_topic\":\"" + b +
         "port/attributes\",\"entity_category\":\"diagnostic\"}}}";
}

DiscoveryInfo Info(bool commands) {
  DiscoveryInfo info;
  info.version = "1.0";
  info.names = {"Porch lamp", "", "Pump \"big\"", "  ", "Fan", "Sign", "Gate", "Heater"};
  info.commands = commands;
  return info;
}

// With commands off the relays are binary sensors; with commands on, switches with their set
// topics. Either way for any site and discovery prefix.
TEST(Discovery, TheRelaysArePublishedAsCommandsAllow) {
  struct Row {
    std::string site, prefix;
    bool commands;
    std::string platform;
  } rows[] = {
      {"porch", "homeassistant", false, "binary_sensor"},
      {"pump-2", "ha", true, "switch"},
  };
  const std::string names[] = {
      "Porch lamp", "Relay 2", "Pump \\\"big\\\"", "Relay 4", "Fan", "Sign", "Gate", "Heater"};
  for (const Row& r : rows) {
    const std::string base = "korvel/" + r.site + "/relay/";
    std::string relays;
    for (int n = 1; n <= 8; ++n) {
      const std::string s = std::to_string(n);
      relays += "\"relay" + s + "\":{\"p\":\"" + r.platform + "\",\"name\":\"" + names[n - 1] +
                "\",\"unique_id\":\"korvel_" + r.site + "_relay" + s + "\",\"state_topic\":\"" +
                base + s + "/state\"," +
                (r.commands ? "\"command_topic\":\"" + base + s + "/set\"," : "") +
                "\"payload_on\":\"ON\",\"payload_off\":\"OFF\"},";
    }
    EXPECT_EQ(DiscoveryPayload(Topics(r.site, r.prefix), Info(r.commands)),
              Head(r.site) + relays + Sensors(r.site))
        << r.site;
  }
}

TEST(Discovery, ANameThatIsNotValidUtf8StillGivesValidJson) {
  DiscoveryInfo info = Info(false);
  info.names[0] = "Lamp\xFF\x01";
  const std::string got = DiscoveryPayload(Topics("s", "homeassistant"), info);
  // As the window draws it: each bad character the placeholder, valid UTF-8 in the message.
  EXPECT_NE(got.find("\"name\":\"Lamp\xEF\xBF\xBD\xEF\xBF\xBD\""), std::string::npos) << got;
}

// A relay name is shown in Home Assistant as the window draws it: a control character or
// invalid UTF-8 as the placeholder (U+FFFD, written as UTF-8), never raw.
TEST(Discovery, RelayNamesAreShownAsTheWindowDrawsThem) {
  struct Row {
    std::string name, shown;
  } rows[] = {
      {"Porch lamp", "Porch lamp"},
      {"", "Relay 3"},
      {" \t ", "Relay 3"},
      {"Lamp\x1b[2J", "Lamp\xEF\xBF\xBD[2J"},
      {"a\tb\nc",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"
       "c"},
      {"K\xC3\xBC"
       "che",
       "K\xC3\xBC"
       "che"},
      {"K\xFC"
       "che",
       "K\xEF\xBF\xBD"
       "che"},
      {"\x7f", "\xEF\xBF\xBD"},
  };
  for (const Row& r : rows) EXPECT_EQ(RelayDisplayName(r.name, 3), r.shown) << r.name;
  DiscoveryInfo info = Info(false);
  info.names[0] = "Lamp\x01";
  EXPECT_NE(
      DiscoveryPayload(Topics("s", "homeassistant"), info).find("\"name\":\"Lamp\xEF\xBF\xBD\""),
      std::string::npos);
}

// The port sensor's state is short (Home Assistant refuses more than 255 characters); the
// reason, however long, is its attribute.
TEST(Discovery, ThePortsReasonIsAnAttribute) {
  const std::string reason(547, 'r');
  struct Row {
    std::string problem, state, attributes;
  } rows[] = {
      {"", "ok", "{\"reason\":\"\"}"},
      {"no permission for /dev/parport0", "unavailable",
       "{\"reason\":\"no permission for /dev/parport0\"}"},
      {reason, "unavailable", "{\"reason\":\"" + reason + "\"}"},
      {"say \"no\"", "unavailable", "{\"reason\":\"say \\\"no\\\"\"}"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(PortPayload(r.problem), r.state);
    EXPECT_LE(PortPayload(r.problem).size(), 255u);
    EXPECT_EQ(PortAttributesPayload(r.problem), r.attributes);
  }
}

// Switching commands on or off changes the relays' platform: the old platform's components are
// removed by a message of the same device whose relays carry only their old platform.
TEST(Discovery, TheOldPlatformsRelaysAreRemoved) {
  const Topics t("porch", "homeassistant");
  struct Row {
    std::string payload, platform;
  } rows[] = {
      {DiscoveryPayload(t, Info(false)), "binary_sensor"},
      {DiscoveryPayload(t, Info(true)), "switch"},
      {"", ""},
      {"{\"cmps\":{}}", ""},
      {DiscoveryRemovalPayload(t, Info(false), "switch"), "switch"},
  };
  for (const Row& r : rows) EXPECT_EQ(RelayPlatformOf(r.payload), r.platform) << r.payload;

  std::string relays;
  for (int n = 1; n <= 8; ++n)
    relays += std::string(n > 1 ? "," : "") + "\"relay" + std::to_string(n) +
              "\":{\"p\":\"binary_sensor\"}";
  EXPECT_EQ(DiscoveryRemovalPayload(t, Info(true), "binary_sensor"),
            "{\"dev\":{\"identifiers\":[\"korvel_porch\"],\"name\":\"Korvel porch\","
            "\"model\":\"Korvel relay timer\",\"sw_version\":\"1.0\"},"
            "\"o\":{\"name\":\"Korvel\",\"sw_version\":\"1.0\"},\"cmps\":{" +
                relays + "}}");
}

}  // namespace
}  // namespace korvel::mqtt
