#pragma once
// Commands from the network (only subscribed to with commands = on):
//   korvel/<site>/relay/<n>/set  payload exactly ON or OFF (no toggle, nothing else), n = 1..8
//   korvel/<site>/resync         any payload but an empty one: write what the schedule gives now
// A retained message is never taken (it would switch a relay after every reconnect), nor an
// empty payload (that is how a retained message is cleared), and at most one command a second
// is taken for each relay, and one resync a second. Every message on a command topic gives one
// Command, taken or refused with the reason; RefusalTally then sums the refused ones up for
// the program's event log, so a flood gives a few lines a minute. The module never touches the
// port: the program applies taken commands as its manual output does.
#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "network/topics.h"

namespace korvel::mqtt {

struct Command {
  enum class Kind {
    kRelay,    // relay/<n>/set
    kResync,   // resync
    kUnknown,  // another topic (not a command)
    kDropped,  // stands for `dropped` reports that did not fit in the inbox (see CommandInbox)
    kSummary,  // refusals summed up by RefusalTally: `reason` is the whole line
  };
  // Why a command was refused, one value per kind of reason (the tally sums by it).
  enum class Refusal {
    kNone,
    kNotACommand,
    kNoRelay,
    kEmpty,
    kRetained,
    kPayload,
    kTooSoon,
    kTooMany,  // did not fit in the inbox
  };
  static constexpr size_t kRefusals = 8;
  Kind kind = Kind::kUnknown;
  int relay = 0;    // 1..8 when kind is kRelay and the topic names a relay
  bool on = false;  // for a taken relay command
  bool taken = false;
  Refusal refusal = Refusal::kNone;
  std::string topic;    // as received, cut to kShownTopic bytes (with "..." when cut)
  std::string payload;  // as received, cut to kShownPayload bytes (with "..." when cut)
  std::string reason;   // why it was refused; empty when taken
  size_t dropped = 0;   // for kDropped

  bool operator==(const Command&) const = default;
};

constexpr size_t kShownPayload = 32;
constexpr size_t kShownTopic = 96;

// One line for the event log: "<topic> "<payload>": taken (relay 3 ON)" or
// "<topic> "<payload>": refused (<reason>)".
std::string DescribeCommand(const Command& command);

// Decides about each command message. The clock is the caller's, so tests give any time.
class CommandGate {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kPerRelay = std::chrono::seconds(1);

  explicit CommandGate(Topics topics) : topics_(std::move(topics)) {}

  Command Judge(std::string_view topic, std::string_view payload, bool retained,
                Clock::time_point now);

 private:
  Topics topics_;
  // When the last command was taken: [0] for resync, [n] for relay n.
  std::array<std::optional<Clock::time_point>, kRelays + 1> lastTaken_{};
};

// Sums refused commands up: the first refusal of a kind of reason is said at once (its own
// line); those of the same kind that follow within the minute are counted, and when the minute
// is over one line gives their number and the last of them (the next minute counts on while
// they go on). So each kind of reason gives at most one line a minute, whatever comes.
class RefusalTally {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kWindow = std::chrono::seconds(60);

  // A refused command (kDropped counts as its `dropped`): true when it is to be logged now,
  // false when it was counted.
  bool Add(const Command& refused, Clock::time_point now);
  // The summaries whose minute is over, each a kSummary command.
  std::vector<Command> Due(Clock::time_point now);
  // Every count not yet said, whatever its minute (the link ends), each a kSummary command.
  std::vector<Command> Flush();

 private:
  struct Window {
    bool open = false;
    Clock::time_point since;
    size_t count = 0;
    std::string last;  // the last refusal counted, described
  };
  std::array<Window, Command::kRefusals> windows_{};
};

// The commands waiting for the program, at most kCapacity of them. A report that does not fit
// is refused and counted; Take() then ends with one kDropped entry giving the count, so a
// flood can never grow memory and still leaves a trace in the log.
class CommandInbox {
 public:
  static constexpr size_t kCapacity = 64;

  void Add(Command command);
  std::vector<Command> Take();
  size_t size() const { return waiting_.size(); }

 private:
  std::vector<Command> waiting_;
  size_t dropped_ = 0;
};

}  // namespace korvel::mqtt
