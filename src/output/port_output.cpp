#include "output/port_output.h"

#include <cmath>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "output/clocktime.h"
#include "output/output_state.h"
#include "textio/textio.h"

namespace korvel {
namespace {

constexpr const char* kPortMarker = "[port unavailable]";

// Queues a message for the event loop to show after the running command, once per key in a
// run: a Reset or Open looks the port up again but does not say the same problem again.
void ReportOnce(ProgramState& s, const std::string& key, const std::string& text) {
  if (!s.output.reportedPortProblems.insert(key).second) return;
  s.deferredMessages.push_back(text);
  s.output.standingPortMessages.insert(text);
}

// A byte reached the port after a problem: the marker goes, the problem's messages are
// withdrawn (those still queued are dropped, an open box closes), and the log says so once.
void PortWorksAgain(ProgramState& s, uint16_t address, const std::string& way) {
  s.form.window.marker.clear();
  std::set<std::string>& standing = s.output.standingPortMessages;
  std::erase_if(s.deferredMessages,
                [&standing](const std::string& text) { return standing.count(text) > 0; });
  standing.clear();
  s.platform.log.Write(log_kind::kPort, "the port at address " + PortAddressText(address) +
                                            " works again" + (way.empty() ? "" : " (" + way + ")") +
                                            " after: " + s.output.portProblem);
}

}  // namespace

std::optional<uint16_t> PortAddress(const std::string& text) {
  double value = 0;
  try {
    value = TextToNumber(text);
  } catch (const RuntimeError&) {
    return std::nullopt;
  }
  if (!std::isfinite(value)) return std::nullopt;
  const double rounded = std::nearbyint(value);  // ties to even, the default rounding mode
  if (rounded < 1 || rounded > 65535) return std::nullopt;
  return static_cast<uint16_t>(rounded);
}

// The low 8 bits of a value rounded to an integer (ties to even).
uint8_t LowByte(double value) {
  if (!std::isfinite(value)) return 0;
  double low = std::fmod(std::nearbyint(value), 256.0);
  if (low < 0) low += 256.0;
  return static_cast<uint8_t>(low);
}

std::string WritePort(ProgramState& s, double value) {
  const std::string& setting = s.portAddressLine();
  const std::optional<uint16_t> address = PortAddress(setting);
  if (!address) {
    s.form.window.marker = kPortMarker;
    ReportOnce(s, "address:" + setting,
               "The port address in the settings, \"" + setting +
                   "\", is not a number from 1 to 65535, so nothing was written to the port. "
                   "Enter the decimal address of the port's data register (888 for 378 hex) in "
                   "Options and press Save.");
    s.output.portProblem = "the port address \"" + setting + "\" is not a number from 1 to 65535";
    return "not written: " + s.output.portProblem;
  }
  // A changed address is looked up afresh, and so is the old one if it comes back.
  if (s.output.lastPortAddress && *s.output.lastPortAddress != *address) s.platform.port.Forget();
  s.output.lastPortAddress = address;

  const PortWriteResult result = s.platform.port.Write(*address, LowByte(value));
  if (result.written) {
    if (!s.output.portProblem.empty()) PortWorksAgain(s, *address, result.way);
    s.form.window.marker.clear();
    s.output.portByte = LowByte(value);
    s.output.portProblem.clear();
    return "written to " + PortAddressText(*address) +
           (result.way.empty() ? "" : " (" + result.way + ")");
  }
  s.form.window.marker = kPortMarker;
  // Once per address and reason: the same problem again is not said again, another one is.
  const std::string problem = result.problem.empty()
                                  ? "Nothing could be written to the parallel port at address " +
                                        PortAddressText(*address) + "."
                                  : result.problem;
  ReportOnce(s, "port:" + std::to_string(*address) + ":" + problem, problem);
  s.output.portProblem = problem;
  return "not written: " + problem;
}

bool PortMessageStands(const ProgramState& s, const std::string& text) {
  return s.output.standingPortMessages.count(text) > 0;
}

void SendClick(ProgramState& s) { s.platform.speaker.Click(); }

}  // namespace korvel
