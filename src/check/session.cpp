/*
 * Runs the program's own procedures on a state wired to this session's clock, port and dialogs,
 * then reads the results from the form, the recorded messages and the recorded port bytes. SetDate
 * belongs before Load, which builds the events the other methods use. At and StateAt share the
 * clock, the current event and the port's record, so they clear that record before each step whose
 * bytes they want.
 */
#include "check/session.h"

#include "output/due_events.h"
#include "output/next_event.h"
#include "output/sending.h"
#include "program/program_end.h"
#include "schedule/builder.h"
#include "schedule/loader.h"
#include "textio/textio.h"

namespace korvel::check {

namespace {

// Passes every report of the loader on, and keeps the failure it reports.
class FailureKeeper : public LoadObserver {
 public:
  // next may be null, as when Load gets no observer; it is not owned and must outlive the keeper.
  explicit FailureKeeper(LoadObserver* next) : next_(next) {}
  void FileRead(std::string_view bytes) override {
    if (next_) next_->FileRead(bytes);
  }
  void BytesRead(int read) override {
    if (next_) next_->BytesRead(read);
  }
  void ItemRead(const ScheduleItem& item) override {
    if (next_) next_->ItemRead(item);
  }
  void LoadFailed(FailureNumber number) override {
    failure = number;
    if (next_) next_->LoadFailed(number);
  }
  FailureNumber failure{};

 private:
  LoadObserver* next_;
};

}  // namespace

// Seconds after midnight, 0 to 86399: 45296 gives 12:34:56, while 86400 would give hour 24.
void FixedClock::SetSeconds(int32_t seconds) {
  now.hour = seconds / 3600;
  now.minute = seconds / 60 % 60;
  now.second = seconds % 60;
  now.hundredths = 0;
}

void Session::SetDate(const LocalDate& date) {
  clock_.now.year = date.year;
  clock_.now.month = date.month;
  clock_.now.day = date.day;
}

Session::Session(std::string path, std::string cwd)
    : cwd_(std::move(cwd)),
      platform_{clock_, port_, speaker_, messages_, dialog_, shell_, cwd_, fileWriter_},
      state_(platform_, form_, settings_, schedule_, output_) {
  state_.portAddressLine() = "888";  // any valid address: the port only records
  state_.timeFileLine() = std::move(path);
  // The handlers capture this, so a copied session would have handlers that act on the old one.
  state_.form.List1.onClick = [this] { List1Click(state_); };
  state_.form.List2.onClick = [this] { List2Click(state_); };
}

SessionLoad Session::Load(LoadObserver* observer) {
  FailureKeeper keeper(observer);
  try {
    LoadTimeFile(state_, &keeper);
  } catch (const ProgramEnd&) {
    SessionLoad load;
    if (!messages_.shown.empty()) load.failure.message = messages_.shown.front();
    load.failure.number = keeper.failure;
    return load;
  }
  // Reached only when the loader did not end the program, so a failed load builds no events.
  BuildTimeList(state_);
  BuildByteList(state_);
  return {true, {}};
}

std::vector<EventRow> Session::Events() const {
  std::vector<EventRow> rows;
  for (const ScheduledEvent& e : state_.events)
    rows.push_back({e.time, NumberToText(e.byte), e.byte});
  return rows;
}

AtResult Session::At(int32_t seconds) {
  ProgramState& s = state_;
  AtResult a;
  clock_.SetSeconds(seconds);
  a.anyDue = HasDueEvent(s);

  // As the load sequence does it: the search, the send-previous step, a fresh timeline.
  FindNextEvent(s);
  // Taken before the tick below, which may move the current event on.
  a.current = s.output.currentEvent;
  a.currentTime = EventAt(s.events, a.current).time;
  // Cleared so that an earlier question's time or bytes cannot pass for what this step sends.
  s.form.Label2.caption.clear();
  port_.values.clear();
  SendEventBeforeCurrent(s);
  if (!port_.values.empty()) {
    a.previousByte = port_.values.back();
    a.previousTime = s.form.Label2.caption;
  }
  s.output.lastCompared.reset();

  // Drops the send-previous byte, so tickBytes holds only what the tick sends.
  port_.values.clear();
  TimerTick(s);
  a.countdown = s.form.Text2.text();
  a.nextTime = s.form.Text4.text();
  a.tickBytes.assign(port_.values.begin(), port_.values.end());

  // Leave the current event as the search made it for the next question.
  s.output.currentEvent = static_cast<int16_t>(a.current);
  return a;
}

int Session::StateAt(int32_t seconds) {
  clock_.SetSeconds(seconds);
  FindNextEvent(state_);
  port_.values.clear();
  SendEventBeforeCurrent(state_);
  // No byte written means no event was in force, which counts as all relays off.
  return port_.values.empty() ? 0 : port_.values.back();
}

}  // namespace korvel::check
