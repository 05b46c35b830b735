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
#include <string>
#include <string_view>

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

class EventLog {
 public:
  virtual ~EventLog() = default;
  // Appends one line; details are made plain ASCII (see LogText).
  virtual void Write(std::string_view kind, std::string_view details) = 0;
};

// Writes nothing (tests that do not look at the log, korvel --help).
class NoEventLog : public EventLog {
 public:
  void Write(std::string_view, std::string_view) override {}
};
// One NoEventLog for whoever has no log.
EventLog& NoLog();

// Text as a line of the log may hold it: printable ASCII stays, every other character (a
// control character, a line end, any non-ASCII character or invalid byte) becomes one '?',
// as a window on an ASCII terminal would show it.
std::string LogText(std::string_view text);

}  // namespace korvel
