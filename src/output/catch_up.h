#pragma once
// The catch-up at start after an end that was not orderly. The port's latch keeps its byte
// through a crash, a kill -9, a watchdog's stop or a power cut, so what such an end loses is
// the events that fell due while no Korvel ran. The start then sends the state the schedule
// gives now, as the send-previous-on-start step does, whatever that step's setting says; after
// an orderly end (the log's last line an END) the setting alone decides.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/event_log.h"
#include "program/program_state.h"

namespace korvel {

// Why the start catches up, in plain words, or none when it does not. previous: how the last
// run ended; now: this start's clock reading; events: the seconds of the event list's times.
// It catches up after an end that was not orderly when an event that can come due has an
// occurrence from the second of the previous run's last log line (every send is logged, so
// the time of that line is a time up to which nothing went unsent; an event in that very
// second may still have been due) up to this reading's second, or when the date has changed
// since that line (the list is today's plan, and another day's may differ). When the time of the
// last line is not known (the log cannot be read, or nothing of it can) or lies after now (the
// clock was set back), what fell due cannot be told, and the start catches up: the state of now is
// never the wrong one for the relays. With no log at all there is no previous run to catch up on.
std::optional<std::string> CatchUpReason(const PreviousRun& previous, const LocalDateTime& now,
                                         const std::vector<int32_t>& events);

// Run by the start-up load sequence right after its send-previous-on-start step (and only when
// that step did not send): asks the event log how the previous run ended and, when
// CatchUpReason gives a reason, logs it (a CLOCK line "catch-up: ...") and sends the event
// before the current one (a SEND catch-up line).
void CatchUpAfterUncleanEnd(ProgramState& s);

}  // namespace korvel
