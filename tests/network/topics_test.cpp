// The topic names and the payloads Korvel publishes, by table.
#include <gtest/gtest.h>

#include <string>

#include "network/topics.h"
#include "platform/iso_time.h"

namespace korvel::mqtt {
namespace {

// The site name fills the korvel/ topics and the device id. The second argument is the discovery
// prefix, which replaces korvel/ at the front of the discovery topic and of Home Assistant's own
// status topic.
TEST(MqttTopics, EveryTopicOfASite) {
  const Topics t("porch", "homeassistant");
  struct Row {
    std::string got, want;
  } rows[] = {
      {t.base(), "korvel/porch/"},
      {t.Status(), "korvel/porch/status"},
      {t.RelayState(1), "korvel/porch/relay/1/state"},
      {t.RelayState(8), "korvel/porch/relay/8/state"},
      {t.RelaySet(3), "korvel/porch/relay/3/set"},
      {t.RelaySetFilter(), "korvel/porch/relay/+/set"},
      {t.Resync(), "korvel/porch/resync"},
      {t.Port(), "korvel/porch/port"},
      {t.PortAttributes(), "korvel/porch/port/attributes"},
      {t.Owner(), "korvel/porch/owner"},
      {t.Probe(), "korvel/porch/probe"},
      {t.Next(), "korvel/porch/next"},
      {t.Last(), "korvel/porch/last"},
      {t.Event(), "korvel/porch/event"},
      {t.Discovery(), "homeassistant/device/korvel_porch/config"},
      {t.HomeAssistantStatus(), "homeassistant/status"},
      {t.UniqueId("relay2"), "korvel_porch_relay2"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.got, r.want);

  // A site's capitals, hyphen and underscore pass through unchanged, and so does a slash inside
  // the prefix, which gives the discovery topic one more level.
  const Topics other("Pump-2_a", "ha/disc");
  EXPECT_EQ(other.Discovery(), "ha/disc/device/korvel_Pump-2_a/config");
  EXPECT_EQ(other.HomeAssistantStatus(), "ha/disc/status");
  EXPECT_EQ(other.RelayState(5), "korvel/Pump-2_a/relay/5/state");
}

// The strings read in the opposite direction to binary notation. 0x05 has bits 0 and 2 set, so
// relays 1 and 3 are ON and the row says 10100000.
TEST(MqttPayloads, EachRelayIsItsBitOfTheByteWritten) {
  struct Row {
    uint8_t byte;
    std::string relays;  // relay 1 first: 1 for ON, 0 for OFF
  } rows[] = {
      {0x00, "00000000"}, {0xFF, "11111111"}, {0x01, "10000000"}, {0x80, "00000001"},
      {0x05, "10100000"}, {0xA0, "00000101"}, {0x3C, "00111100"},
  };
  for (const Row& r : rows) {
    // Relays count from 1 and string positions from 0, hence n - 1. Each row holds eight
    // characters, so a larger kRelays needs longer rows here.
    for (int n = 1; n <= kRelays; ++n)
      EXPECT_EQ(RelayPayload(r.byte, n), r.relays[static_cast<size_t>(n - 1)] == '1' ? "ON" : "OFF")
          << "byte " << int(r.byte) << " relay " << n;
  }
}

// An empty problem text means the port works. A reason is reduced to the bare word, so the payload
// does not carry its details. The time text goes out as given, 24:00:00 included, and the byte is
// decimal without padding.
TEST(MqttPayloads, PortLastAndLocalTime) {
  EXPECT_EQ(PortPayload(""), "ok");
  EXPECT_EQ(PortPayload("no permission for /dev/parport0"), "unavailable");
  EXPECT_EQ(LastPayload("18:00:00", 5), "18:00:00 byte 5");
  EXPECT_EQ(LastPayload("06:30:15", 255), "06:30:15 byte 255");
  EXPECT_EQ(LastPayload("24:00:00", 0), "24:00:00 byte 0");

  struct Row {
    // The offset is in minutes east of UTC. -330 is 5 * 60 + 30 minutes west and must give -05:30,
    // so the sign is written once and both fields come from the magnitude.
    int y, mo, d, h, mi, s, offset;
    std::string want;
  } rows[] = {
      {2026, 12, 23, 18, 0, 0, 60, "2026-12-23T18:00:00+01:00"},
      {2026, 7, 1, 6, 5, 9, 120, "2026-07-01T06:05:09+02:00"},
      {2027, 1, 1, 0, 0, 0, 0, "2027-01-01T00:00:00+00:00"},
      {2026, 3, 8, 23, 59, 59, -330, "2026-03-08T23:59:59-05:30"},
      {2026, 3, 8, 2, 0, 0, 345, "2026-03-08T02:00:00+05:45"},
      {2026, 3, 8, 2, 0, 0, -600, "2026-03-08T02:00:00-10:00"},
  };
  // Without the last argument the text has no fraction at all. With it, the milliseconds fill
  // three digits, so 4 becomes .004.
  for (const Row& r : rows)
    EXPECT_EQ(korvel::IsoLocalText(r.y, r.mo, r.d, r.h, r.mi, r.s, r.offset), r.want);
  // The event log's stamps carry the millisecond.
  EXPECT_EQ(korvel::IsoLocalText(2026, 12, 23, 18, 0, 0, 60, 4), "2026-12-23T18:00:00.004+01:00");
  EXPECT_EQ(korvel::IsoLocalText(2026, 3, 8, 23, 59, 59, -330, 999),
            "2026-03-08T23:59:59.999-05:30");
}

// A command for relay n changes bit n - 1 of the port's byte and nothing else.
TEST(MqttTopics, ARelayIsOneBitOfThePortsByte) {
  // Switching relay 3 off in 0x05 clears bit 2 and leaves 0x01. Setting a relay to the state it
  // already has changes nothing, and relays 0 and 9, outside 1 to 8, leave the byte as it was.
  struct Row {
    int byte, relay;
    bool on;
    int want;
  } rows[] = {
      {0x00, 1, true, 0x01},  {0x00, 8, true, 0x80}, {0xFF, 1, false, 0xFE},
      {0xFF, 8, false, 0x7F}, {0x05, 3, true, 0x05}, {0x05, 3, false, 0x01},
      {0x05, 2, false, 0x05}, {0x05, 0, true, 0x05}, {0x05, 9, true, 0x05},
  };
  for (const Row& r : rows)
    EXPECT_EQ(WithRelay(static_cast<uint8_t>(r.byte), r.relay, r.on), r.want)
        << r.byte << " relay " << r.relay;
}

// A broker's address as the notes name it: an IPv6 address in brackets, as a URL would.
TEST(MqttTopics, HostAndPortText) {
  // The port follows the last colon, so a host with colons of its own needs the brackets to keep
  // the two apart. A zone such as %eth0 stays inside them.
  struct Row {
    std::string host;
    int port;
    std::string want;
  } rows[] = {
      {"127.0.0.1", 1883, "127.0.0.1:1883"}, {"broker.lan", 8883, "broker.lan:8883"},
      {"::1", 53215, "[::1]:53215"},         {"fe80::1%eth0", 1883, "[fe80::1%eth0]:1883"},
      {"2001:db8::7", 1, "[2001:db8::7]:1"},
  };
  for (const Row& r : rows) EXPECT_EQ(HostPortText(r.host, r.port), r.want);
}

}  // namespace
}  // namespace korvel::mqtt
