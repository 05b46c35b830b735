// Fuzzes the judging of command messages from the network: a stream of messages (each a line
// of the input: a flag byte, then topic TAB payload; the flag byte's low bit is the retain
// flag, its other bits the milliseconds since the message before) goes through CommandGate, the
// refusal tally and the inbox, as the link passes them. Whatever arrives: a taken command is a
// live ON or OFF for relay 1..8 or a resync, and a relay (or resync) takes at most one command a
// second; a refusal always says why; what is logged is cut short; the inbox never holds more
// than its bound; refusals counted instead of logged are summed up by the end.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "network/commands.h"
#include "network/topics.h"

#include "fuzz_check.h"

namespace {

using korvel::mqtt::Command;
using korvel::mqtt::CommandGate;
using korvel::mqtt::CommandInbox;
using korvel::mqtt::RefusalTally;
using Clock = CommandGate::Clock;

void CheckJudged(const Command& c, std::string_view topic, std::string_view payload, bool retained,
                 Clock::time_point now, std::array<std::optional<Clock::time_point>, 9>& taken) {
  FUZZ_CHECK(c.topic.size() <= 96 + 3 && c.payload.size() <= 32 + 3);
  FUZZ_CHECK(c.topic.compare(0, std::min<size_t>(topic.size(), 96), topic.substr(0, 96)) == 0);
  FUZZ_CHECK(!korvel::mqtt::DescribeCommand(c).empty());
  if (!c.taken) {
    FUZZ_CHECK(!c.reason.empty() && c.refusal != Command::Refusal::kNone);
    return;
  }
  FUZZ_CHECK(c.reason.empty() && c.refusal == Command::Refusal::kNone && !retained);
  size_t slot = 0;
  if (c.kind == Command::Kind::kRelay) {
    FUZZ_CHECK(c.relay >= 1 && c.relay <= 8);
    FUZZ_CHECK(topic == "korvel/fuzz/relay/" + std::to_string(c.relay) + "/set");
    FUZZ_CHECK((payload == "ON" && c.on) || (payload == "OFF" && !c.on));
    slot = static_cast<size_t>(c.relay);
  } else {
    FUZZ_CHECK(c.kind == Command::Kind::kResync && topic == "korvel/fuzz/resync" &&
               !payload.empty());
  }
  FUZZ_CHECK(!taken[slot] || now - *taken[slot] >= std::chrono::seconds(1));
  taken[slot] = now;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  CommandGate gate(korvel::mqtt::Topics("fuzz", "homeassistant"));
  RefusalTally tally;
  CommandInbox inbox;
  std::array<std::optional<Clock::time_point>, 9> taken{};
  Clock::time_point now{};
  size_t refusedCounted = 0;  // since the last summary
  bool summed = false;
  while (!input.empty()) {
    const size_t end = input.find('\n');
    std::string_view record = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    if (record.empty()) continue;
    const auto flags = static_cast<unsigned char>(record.front());
    record.remove_prefix(1);
    const bool retained = flags & 1;
    now += std::chrono::milliseconds((flags >> 1) * 8);
    const size_t tab = record.find('\t');
    const std::string_view topic = record.substr(0, tab);
    const std::string_view payload =
        tab == std::string_view::npos ? std::string_view() : record.substr(tab + 1);

    Command c = gate.Judge(topic, payload, retained, now);
    CheckJudged(c, topic, payload, retained, now, taken);
    if (!c.taken) {
      if (!tally.Add(c, now)) {
        ++refusedCounted;
        continue;
      }
    }
    inbox.Add(std::move(c));
    FUZZ_CHECK(inbox.size() <= 64);
    if (flags & 0x80) {  // the program takes what waits
      const std::vector<Command> got = inbox.Take();
      FUZZ_CHECK(got.size() <= 65);
      for (const Command& s : tally.Due(now)) {
        FUZZ_CHECK(s.kind == Command::Kind::kSummary && !s.reason.empty());
        summed = true;
      }
    }
  }
  const std::vector<Command> got = inbox.Take();
  FUZZ_CHECK(got.size() <= 65);
  const std::vector<Command> left = tally.Flush();
  for (const Command& s : left) FUZZ_CHECK(s.kind == Command::Kind::kSummary && !s.reason.empty());
  // What was counted and not yet summed up is in the last summaries.
  FUZZ_CHECK(refusedCounted == 0 || summed || !left.empty());
  return 0;
}
