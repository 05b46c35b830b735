#pragma once
// The program's history: one line per happening (a byte sent, a load, a save, the start and
// the end, the terminal lost, a clock step caught up, the port reached again), appended to
// korvel.log beside korvel.ini. A line is the local date and time to the millisecond with its UTC
// offset (ISO 8601), one fixed word for the kind, and the details:
//
//   2026-12-23T18:00:00.004+01:00 SEND schedule 18:00:00 byte 1: written (/dev/port)
//
// Writing a line never waits for long and never fails the caller: a log that cannot be
// written is said once and the program goes on.
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace korvel {

// The kinds of line, each one fixed word.
namespace log_kind {
inline constexpr std::string_view kStart = "START";
inline constexpr std::string_view kEnd = "END";
inline constexpr std::string_view kLoad = "LOAD";
inline constexpr std::string_view kSave = "SAVE";
inline constexpr std::string_view kSend = "SEND";
inline constexpr std::string_view kTerminal = "TERMINAL";
inline constexpr std::string_view kClock = "CLOCK";
inline constexpr std::string_view kPort = "PORT";        // the port reached again after a problem
inline constexpr std::string_view kRemote = "REMOTE";    // a command from the network
inline constexpr std::string_view kNetwork = "NETWORK";  // the broker connection
}  // namespace log_kind

// How the run before this one ended, as the log tells it. Every end the program makes
// itself (Exit, SIGTERM, SIGINT, no time file chosen) writes an END line last; a crash, a kill
// -9, a watchdog's stop or a power cut leaves some other line last, or a line cut short.
struct PreviousRun {
  enum class End {
    None,        // no log at all: no run before this one is recorded
    Orderly,     // the last line is an END that is not a failure
    NotOrderly,  // anything else, including a log that is there but cannot be read
  };
  End end = End::None;
  // The local date and time of the last line that can be read (its stamp to the millisecond,
  // the offset left aside); none when no line can be read. Every send is logged, so no event
  // fell due unsent before it.
  std::optional<LocalDateTime> lastLine;
  // Plain words for the log: "its last line is SEND at 2026-12-23T18:00:00.004+01:00", "it ends
  // in a line that cannot be read", "korvel.log cannot be read (Permission denied)".
  std::string how;
};

class EventLog {
 public:
  virtual ~EventLog() = default;
  // Appends one line; details are made plain ASCII (see LogText).
  virtual void Write(std::string_view kind, std::string_view details) = 0;
  // How the previous run ended: what the log held before this run wrote its first line (so
  // this run's own START is never taken for the previous run's last line).
  virtual PreviousRun PreviousRunEnd() { return {}; }
};

// Writes nothing (tests that do not look at the log, korvel --help).
class NoEventLog : public EventLog {
 public:
  void Write(std::string_view, std::string_view) override {}
};

// The local date and time of a line's stamp ("2026-12-23T18:00:00.004+01:00 ..."); none when
// the line does not begin with a well-formed stamp, a blank and a kind (capital letters).
std::optional<LocalDateTime> LineStamp(std::string_view line);
// How the previous run ended, from the end of its log: tail is the file's last bytes, cut
// true when they begin inside the file (their first line may be partial, so it is not read).
// An empty tail (nothing but line ends) tells nothing: End::None.
PreviousRun PreviousRunFromTail(std::string_view tail, bool cut);
// One NoEventLog for whoever has no log.
EventLog& NoLog();

// Text as a line of the log may hold it: printable ASCII stays, every other character (a
// control character, a line end, any non-ASCII character or invalid byte) becomes one '?',
// as a window on an ASCII terminal would show it.
std::string LogText(std::string_view text);

}  // namespace korvel
