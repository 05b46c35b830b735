// The rules for commands from the network, with a clock the test sets: only ON or OFF on a
// relay's set topic, never a retained message, at most one command a second per relay (and
// one resync a second), every message reported with its topic, payload and reason; and the
// inbox that holds them for the program, bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "network/commands.h"

namespace korvel::mqtt {
namespace {

using Clock = CommandGate::Clock;
using std::chrono::milliseconds;

const Topics kTopics("porch", "homeassistant");
const Clock::time_point kT0 = Clock::time_point() + std::chrono::hours(1000);

TEST(CommandGate, WhatIsTakenAndWhatIsRefused) {
  struct Row {
    std::string topic, payload;
    bool retained;
    bool taken;
    Command::Kind kind;
    int relay;
    bool on;
    std::string reason;
  } rows[] = {
      {"korvel/porch/relay/1/set", "ON", false, true, Command::Kind::kRelay, 1, true, ""},
      {"korvel/porch/relay/8/set", "OFF", false, true, Command::Kind::kRelay, 8, false, ""},
      {"korvel/porch/resync", "PRESS", false, true, Command::Kind::kResync, 0, false, ""},
      {"korvel/porch/resync", "1", false, true, Command::Kind::kResync, 0, false, ""},
      // An empty payload is how a retained message is cleared: never a command, live or not.
      {"korvel/porch/resync", "", false, false, Command::Kind::kResync, 0, false,
       "an empty payload is never a command"},
      {"korvel/porch/relay/4/set", "", true, false, Command::Kind::kRelay, 4, false,
       "an empty payload is never a command"},
      {"korvel/porch/relay/1/set", "ON", true, false, Command::Kind::kRelay, 1, false,
       "a retained message is never taken"},
      {"korvel/porch/resync", "PRESS", true, false, Command::Kind::kResync, 0, false,
       "a retained message is never taken"},
      {"korvel/porch/relay/2/set", "TOGGLE", false, false, Command::Kind::kRelay, 2, false,
       "the payload must be ON or OFF"},
      {"korvel/porch/relay/2/set", "on", false, false, Command::Kind::kRelay, 2, false,
       "the payload must be ON or OFF"},
      {"korvel/porch/relay/2/set", "ON ", false, false, Command::Kind::kRelay, 2, false,
       "the payload must be ON or OFF"},
      {"korvel/porch/relay/2/set", "1", false, false, Command::Kind::kRelay, 2, false,
       "the payload must be ON or OFF"},
      {"korvel/porch/relay/9/set", "ON", false, false, Command::Kind::kRelay, 0, false,
       "there is no relay 9; the relays are 1 to 8"},
      {"korvel/porch/relay/0/set", "ON", false, false, Command::Kind::kRelay, 0, false,
       "there is no relay 0; the relays are 1 to 8"},
      {"korvel/porch/relay/01/set", "ON", false, false, Command::Kind::kRelay, 0, false,
       "there is no relay 01; the relays are 1 to 8"},
      {"korvel/porch/relay/all/set", "ON", false, false, Command::Kind::kRelay, 0, false,
       "there is no relay all; the relays are 1 to 8"},
      {"korvel/porch/relay/123456789/set", "ON", false, false, Command::Kind::kRelay, 0, false,
       "there is no relay 12345678...; the relays are 1 to 8"},
      {"korvel/other/relay/1/set", "ON", false, false, Command::Kind::kUnknown, 0, false,
       "not a command topic"},
      {"korvel/porch/relay/1/state", "ON", false, false, Command::Kind::kUnknown, 0, false,
       "not a command topic"},
      {"korvel/porch/exit", "", false, false, Command::Kind::kUnknown, 0, false,
       "not a command topic"},
  };
  for (const Row& r : rows) {
    CommandGate gate(kTopics);  // a fresh gate: no rate limit in the way
    const Command c = gate.Judge(r.topic, r.payload, r.retained, kT0);
    EXPECT_EQ(c.taken, r.taken) << r.topic << " " << r.payload;
    EXPECT_EQ(c.kind, r.kind) << r.topic << " " << r.payload;
    EXPECT_EQ(c.relay, r.relay) << r.topic;
    EXPECT_EQ(c.on, r.on) << r.topic << " " << r.payload;
    EXPECT_EQ(c.reason, r.reason) << r.topic << " " << r.payload;
    EXPECT_EQ(c.topic, r.topic);
    EXPECT_EQ(c.payload, r.payload);
  }
}

TEST(CommandGate, AtMostOneCommandASecondForEachRelay) {
  CommandGate gate(kTopics);
  const std::string r1 = "korvel/porch/relay/1/set", r2 = "korvel/porch/relay/2/set";
  struct Step {
    int ms;  // after kT0
    std::string topic, payload;
    bool taken;
  } steps[] = {
      {0, r1, "ON", true},
      {0, r1, "OFF", false},     // same instant
      {10, r2, "ON", true},      // another relay has its own second
      {999, r1, "OFF", false},   // still within the second of the first
      {1000, r1, "OFF", true},   // a full second later
      {1500, r1, "ON", false},   // the refused ones did not restart the second
      {1600, r1, "BAD", false},  // refused for its payload; does not count
      {2000, r1, "ON", true},
      {1010, r2, "OFF", true},  // relay 2: a second after its own last one
  };
  for (const Step& s : steps) {
    const Command c = gate.Judge(s.topic, s.payload, false, kT0 + milliseconds(s.ms));
    EXPECT_EQ(c.taken, s.taken) << s.ms << " ms " << s.topic << " " << s.payload;
    if (!s.taken && s.payload != "BAD") {
      EXPECT_EQ(c.reason,
                "relay " + std::to_string(c.relay) + " took a command less than a second ago");
    }
  }
}

TEST(CommandGate, ARetainedCommandNeverCountsTowardsTheSecond) {
  CommandGate gate(kTopics);
  EXPECT_FALSE(gate.Judge("korvel/porch/relay/3/set", "ON", true, kT0).taken);
  EXPECT_TRUE(gate.Judge("korvel/porch/relay/3/set", "ON", false, kT0).taken);
}

TEST(CommandGate, OneResyncASecond) {
  CommandGate gate(kTopics);
  EXPECT_TRUE(gate.Judge("korvel/porch/resync", "PRESS", false, kT0).taken);
  EXPECT_TRUE(gate.Judge("korvel/porch/relay/1/set", "ON", false, kT0).taken);  // its own slot
  const Command again = gate.Judge("korvel/porch/resync", "PRESS", false, kT0 + milliseconds(400));
  EXPECT_FALSE(again.taken);
  EXPECT_EQ(again.reason, "a resync was taken less than a second ago");
  EXPECT_TRUE(gate.Judge("korvel/porch/resync", "PRESS", false, kT0 + milliseconds(1000)).taken);
}

TEST(CommandGate, ALongPayloadIsCutForTheRecord) {
  CommandGate gate(kTopics);
  const Command c = gate.Judge("korvel/porch/relay/1/set", std::string(5000, 'x'), false, kT0);
  EXPECT_FALSE(c.taken);
  EXPECT_EQ(c.payload, std::string(32, 'x') + "...");
}

TEST(CommandGate, ALongTopicIsCutForTheRecord) {
  CommandGate gate(kTopics);
  const std::string topic = "korvel/porch/relay/" + std::string(60000, 'r') + "/set";
  const Command c = gate.Judge(topic, "ON", false, kT0);
  EXPECT_FALSE(c.taken);
  EXPECT_EQ(c.topic, topic.substr(0, 96) + "...");
  EXPECT_LT(DescribeCommand(c).size(), 200u);
}

TEST(CommandGate, EachCommandIsOneLineForTheEventLog) {
  CommandGate gate(kTopics);
  EXPECT_EQ(DescribeCommand(gate.Judge("korvel/porch/relay/3/set", "ON", false, kT0)),
            "korvel/porch/relay/3/set \"ON\": taken (relay 3 ON)");
  EXPECT_EQ(DescribeCommand(gate.Judge("korvel/porch/relay/4/set", "OFF", false, kT0)),
            "korvel/porch/relay/4/set \"OFF\": taken (relay 4 OFF)");
  EXPECT_EQ(DescribeCommand(gate.Judge("korvel/porch/resync", "PRESS", false, kT0)),
            "korvel/porch/resync \"PRESS\": taken (resync)");
  EXPECT_EQ(DescribeCommand(gate.Judge("korvel/porch/relay/5/set", "TOGGLE", false, kT0)),
            "korvel/porch/relay/5/set \"TOGGLE\": refused (the payload must be ON or OFF)");
  EXPECT_EQ(DescribeCommand(gate.Judge("korvel/porch/relay/6/set", "ON", true, kT0)),
            "korvel/porch/relay/6/set \"ON\": refused (a retained message is never taken)");
}

TEST(CommandInbox, HoldsCommandsInOrderAndCountsWhatDidNotFit) {
  CommandGate gate(kTopics);
  CommandInbox inbox;
  EXPECT_TRUE(inbox.Take().empty());
  // 64 wait for the program; what comes beyond them is counted.
  for (size_t i = 0; i < 69; ++i)
    inbox.Add(gate.Judge("korvel/porch/relay/1/set", "X" + std::to_string(i), false, kT0));
  const std::vector<Command> got = inbox.Take();
  ASSERT_EQ(got.size(), 65u);
  EXPECT_EQ(got.front().payload, "X0");
  EXPECT_EQ(got[63].payload, "X63");
  EXPECT_EQ(got.back().kind, Command::Kind::kDropped);
  EXPECT_EQ(got.back().dropped, 5u);
  EXPECT_EQ(DescribeCommand(got.back()),
            "5 more commands refused without a record (too many at once)");
  EXPECT_TRUE(inbox.Take().empty());  // taken means gone, the count too
  inbox.Add(gate.Judge("korvel/porch/relay/2/set", "ON", false, kT0));
  EXPECT_EQ(inbox.Take().size(), 1u);
}

// A flood of refusals gives at most one line a minute for each kind of reason: the first at
// once, then the count of the rest when the minute is over; a quiet minute ends the count.
TEST(RefusalTally, EachKindOfReasonGivesAtMostOneLineAMinute) {
  CommandGate gate(kTopics);
  RefusalTally tally;
  const auto at = [](int ms) { return kT0 + milliseconds(ms); };
  const Command bad = gate.Judge("korvel/porch/relay/2/set", "TOGGLE", false, at(0));
  const Command kept = gate.Judge("korvel/porch/relay/2/set", "ON", true, at(0));
  EXPECT_TRUE(tally.Add(bad, at(0)));   // the first of its kind: said at once
  EXPECT_TRUE(tally.Add(kept, at(5)));  // another kind: said at once too
  int lines = 2;
  // 500 bad payloads a second for three minutes.
  std::vector<Command> summaries;
  for (int ms = 2; ms < 180000; ms += 2) {
    lines += tally.Add(bad, at(ms)) ? 1 : 0;
    for (Command& c : tally.Due(at(ms))) summaries.push_back(std::move(c));
  }
  EXPECT_EQ(lines, 2);
  ASSERT_EQ(summaries.size(), 2u);  // at 60 s and 120 s; the third minute is not over yet
  EXPECT_EQ(summaries[0].kind, Command::Kind::kSummary);
  EXPECT_EQ(DescribeCommand(summaries[0]),
            "30000 more commands refused in the last minute for the same reason; the last: "
            "korvel/porch/relay/2/set \"TOGGLE\": refused (the payload must be ON or OFF)");
  EXPECT_EQ(DescribeCommand(summaries[1]).substr(0, 14), "30000 more com");
  // The retained one's minute went by without another: no line, and the next is said at once.
  EXPECT_TRUE(tally.Add(kept, at(180000)));
  // The third minute of bad payloads is summed at its end; then a quiet minute closes it.
  const std::vector<Command> third = tally.Due(at(180000));
  ASSERT_EQ(third.size(), 1u);
  EXPECT_EQ(DescribeCommand(third[0]).substr(0, 14), "29999 more com");
  EXPECT_FALSE(tally.Add(bad, at(200000)));  // still counted: the minute from 180 s is on
  EXPECT_EQ(tally.Due(at(240000)).size(), 1u);
  EXPECT_TRUE(tally.Due(at(300000)).empty());
  EXPECT_TRUE(tally.Add(bad, at(300001)));
}

// When the link ends, every count not yet said is said, whatever its minute; then nothing.
TEST(RefusalTally, WhatIsStillCountedIsSaidWhenTheLinkEnds) {
  CommandGate gate(kTopics);
  RefusalTally tally;
  const Command bad = gate.Judge("korvel/porch/relay/2/set", "TOGGLE", false, kT0);
  const Command empty = gate.Judge("korvel/porch/resync", "", false, kT0);
  EXPECT_TRUE(tally.Add(bad, kT0));
  EXPECT_TRUE(tally.Add(empty, kT0));  // said, nothing counted after it
  for (int i = 1; i <= 3; ++i) EXPECT_FALSE(tally.Add(bad, kT0 + milliseconds(i)));
  const std::vector<Command> last = tally.Flush();
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(DescribeCommand(last[0]),
            "3 more commands refused for the same reason before the link ended; the last: "
            "korvel/porch/relay/2/set \"TOGGLE\": refused (the payload must be ON or OFF)");
  EXPECT_TRUE(tally.Flush().empty());
  EXPECT_TRUE(tally.Due(kT0 + std::chrono::minutes(5)).empty());
  EXPECT_TRUE(tally.Add(bad, kT0 + milliseconds(10)));  // a new start: said at once
}

}  // namespace
}  // namespace korvel::mqtt
