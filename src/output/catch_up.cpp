#include "output/catch_up.h"

#include <cstdio>

#include "output/clock_reading.h"
#include "output/due_events.h"
#include "output/sending.h"

namespace korvel {
namespace {

// hh:mm:ss of seconds after midnight.
std::string TimeOfDay(int32_t seconds) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return buf;
}

}  // namespace

std::optional<std::string> CatchUpReason(const PreviousRun& previous, const LocalDateTime& now,
                                         const std::vector<int32_t>& events) {
  if (previous.end != PreviousRun::End::NotOrderly) return std::nullopt;
  bool anyDue = false;
  for (const int32_t e : events) anyDue = anyDue || CanComeDue(e);
  if (!anyDue) return std::nullopt;  // nothing could have fallen due

  const std::string ended = "the previous run did not end in order (" + previous.how + ")";
  if (!previous.lastLine)
    return ended + " and when it stopped is not known: the schedule's state for now is sent";
  const int64_t last = TimelineSeconds(*previous.lastLine);
  const int64_t reading = TimelineSeconds(now);
  if (reading < last)
    return ended +
           " and the clock now reads earlier than its last line: the schedule's state for "
           "now is sent";
  // The earliest occurrence of an event in [last, reading], on the local calendar timeline.
  const int64_t day = last - ((last % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay;
  std::optional<int64_t> first;
  int32_t firstEvent = 0;
  for (const int32_t e : events) {
    if (!CanComeDue(e)) continue;
    int64_t at = day + e;
    if (at < last) at += kSecondsPerDay;
    if (at <= reading && (!first || at < *first)) {
      first = at;
      firstEvent = e;
    }
  }
  if (!first) {
    // The list is today's plan; a day with entries of its own (days of the week, sun times)
    // may have had events that today's list does not hold.
    if (previous.lastLine->year == now.year && previous.lastLine->month == now.month &&
        previous.lastLine->day == now.day)
      return std::nullopt;
    return ended +
           " and the date has changed since, so an event of another day's plan may have "
           "fallen due: the schedule's state for now is sent";
  }
  return ended + " and the event at " + TimeOfDay(firstEvent) +
         " fell due while no Korvel ran: the schedule's state for now is sent";
}

void CatchUpAfterUncleanEnd(ProgramState& s) {
  if (s.form.mnSendp.checked) return;  // the send-previous-on-start step has sent it already
  std::vector<int32_t> events;
  events.reserve(s.events.size());
  for (const ScheduledEvent& e : s.events) events.push_back(e.seconds);
  const std::optional<std::string> reason =
      CatchUpReason(s.platform.log.PreviousRunEnd(), ReadClock(s).local, events);
  if (!reason) return;
  s.platform.log.Write(log_kind::kClock, "catch-up: " + *reason);
  SendEventBeforeCurrent(s, SendReason::CatchUp);
}

}  // namespace korvel
