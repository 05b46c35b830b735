// Sending events, Send Previous, Set Next, the list boxes' click handling and ShowSelection.
#include "output/sending.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "output/due_events.h"
#include "output_fixture.h"
#include "textio/textio.h"

namespace korvel::test {
namespace {

using SendingTest = OutputTest;

// Event 1 is 07:00:00 with " 5". SendEvent writes it, then moves the index to 2 and selects that
// row in both lists, so Text6 and chk preview the next byte while Text7, chko and chkg hold the
// one just sent.
TEST_F(SendingTest, WorkedExampleSendsEventOneAndShowsItsNeighbours) {
  SetEvents(FourEvents());
  p.state.output.currentEvent = 1;
  SendEvent(p.state);
  EXPECT_EQ(p.port.writes, (std::vector<PortWrite>{{888, 5}}));
  EXPECT_EQ(p.form.Label2.caption, "07:00:00");
  EXPECT_EQ(p.form.Label3.caption, " 5");
  EXPECT_EQ(Index(), 2);
  EXPECT_EQ(p.form.List1.selected(), 2);
  EXPECT_EQ(p.form.List2.selected(), 2);
  EXPECT_EQ(p.form.Text6.text(), " 4");
  // The box vectors run from the highest bit to the lowest: " 4" sets only position 5, while " 5"
  // (4 + 1) sets positions 5 and 7.
  EXPECT_EQ(Boxes(p.form.chk), (std::vector<int>{0, 0, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(p.form.Text7.text(), " 5");
  EXPECT_EQ(Boxes(p.form.chko), (std::vector<int>{0, 0, 0, 0, 0, 1, 0, 1}));
  EXPECT_EQ(Boxes(p.form.chkg), (std::vector<int>{0, 0, 0, 0, 0, 1, 0, 1}));
  EXPECT_EQ(p.speaker.clicks, 1);
  EXPECT_TRUE(p.messages.shown.empty());
}

// Index 1 is the last of two events, so the advance after sending wraps to 0. The selection
// preview then shows event 0, not the byte just written.
TEST_F(SendingTest, LastEventWrapsToZeroAndTheOutputPanelShowsTheLastEvent) {
  SetEvents({{"06:30:00", " 1"}, {"22:00:00", " 6"}});
  p.state.output.currentEvent = 1;
  SendEvent(p.state);
  EXPECT_EQ(Values(), (std::vector<int>{6}));
  EXPECT_EQ(Index(), 0);
  EXPECT_EQ(p.form.List1.selected(), 0);
  EXPECT_EQ(p.form.Text6.text(), " 1");
  // Before index 0 comes the last event of the list (yesterday's): the relays hold " 6".
  EXPECT_EQ(p.form.Text7.text(), " 6");
  EXPECT_EQ(Boxes(p.form.chko), (std::vector<int>{0, 0, 0, 0, 0, 1, 1, 0}));
  EXPECT_EQ(Boxes(p.form.chkg), (std::vector<int>{0, 0, 0, 0, 0, 1, 1, 0}));
}

// Updating the indicators must not depend on the selection changing. With the index at 1, Text7
// first shows event 0's " 1"; the send moves the index to row 2, which is selected already, and "
// 5" must still appear.
TEST_F(SendingTest, IndicatorsShowTheSentByteWhenTheNewIndexWasAlreadySelected) {
  SetEvents(FourEvents());
  p.state.output.currentEvent = 1;
  p.form.List1.SetSelected(2);  // the user looks at event 2
  EXPECT_EQ(p.form.Text7.text(), " 1");
  SendEvent(p.state);  // sends event 1; the new index 2 is selected already
  EXPECT_EQ(p.form.Text7.text(), " 5");
  EXPECT_EQ(Boxes(p.form.chkg), (std::vector<int>{0, 0, 0, 0, 0, 1, 0, 1}));
}

// Each call steps back from 2 to event 1, and the advance after sending returns the index to 2.
// The second call therefore starts from the same place instead of walking further back.
TEST_F(SendingTest, SendPreviousTwiceResendsTheSameEventAndKeepsTheIndex) {
  SetEvents(FourEvents());
  p.state.output.currentEvent = 2;
  SendPrevious(p.state);
  SendPrevious(p.state);
  EXPECT_EQ(Values(), (std::vector<int>{5, 5}));
  EXPECT_EQ(Index(), 2);
  EXPECT_EQ(p.form.Label2.caption, "07:00:00");
  EXPECT_EQ(p.speaker.clicks, 2);
}

// Sending event 3 writes a real 0 byte and wraps the index. From index 0, SendPrevious shows the
// message and writes nothing, whereas SendEventBeforeCurrent would step round to the last event.
TEST_F(SendingTest, SendPreviousAfterTheWrapSaysFirstTimeHasNoPrevious) {
  SetEvents(FourEvents());
  p.state.output.currentEvent = 3;
  SendEvent(p.state);
  ASSERT_EQ(Index(), 0);
  SendPrevious(p.state);
  EXPECT_EQ(p.messages.shown, (std::vector<std::string>{"First time has no previous"}));
  EXPECT_EQ(Values(), (std::vector<int>{0}));
  EXPECT_EQ(Index(), 0);
  EXPECT_EQ(p.speaker.clicks, 1);
}

TEST_F(SendingTest, TickInsideTheNoPreviousBoxStillSends) {
  SetEvents(FourEvents());
  LoadAt(6, 29, 59, 20);
  ASSERT_EQ(Index(), 0);
  // The callback runs while the message box is open, so the tick sends event 0 and moves the index
  // to 1 inside SendPrevious. After the box closes, SendPrevious must neither restore the old
  // index nor step back from the new one, which would write a second byte.
  p.messages.whileOpen = [this](const std::string&) {
    p.clock.Advance(300);  // 06:29:59.50 reads 06:30:00
    TimerTick(p.state);
  };
  SendPrevious(p.state);
  EXPECT_EQ(p.messages.shown, (std::vector<std::string>{"First time has no previous"}));
  EXPECT_EQ(Values(), (std::vector<int>{1}));
  EXPECT_EQ(Index(), 1);
}

// SetNext changes only the index; Text2 and Text4 follow on the next tick. Text7 keeps its old
// text even though a different event now precedes the index.
TEST_F(SendingTest, SetNextTakesTheSelectedItemAndChangesNoDisplay) {
  SetEvents(FourEvents());
  LoadAt(6, 45, 10);
  TimerTick(p.state);
  p.form.List2.SetSelected(3);  // selecting in List2 selects the same row in List1
  EXPECT_EQ(p.form.List1.selected(), 3);
  EXPECT_EQ(p.form.Text6.text(), " 0");
  const std::string text7 = p.form.Text7.text();
  SetNext(p.state);
  EXPECT_EQ(Index(), 3);
  EXPECT_EQ(p.form.Text7.text(), text7);
  EXPECT_TRUE(p.port.writes.empty());
  p.clock.Advance(300);
  TimerTick(p.state);
  EXPECT_EQ(p.form.Text4.text(), "09:00:00");
  // The countdown runs from the clock to the chosen event: 09:00:00 less 06:45:10 is 02:14:50.
  EXPECT_EQ(p.form.Text2.text(), "02:14:50");
  // Later events before it are not sent; it is, in its second.
  RunFor((2 * 3600 + 15 * 60) * 1000LL);
  // The run ends shortly after 09:00:00, having passed 07:00 and 07:15 while the index stood at 3.
  // The single 0 is the byte of 09:00, and sending it wraps the index.
  EXPECT_EQ(Values(), (std::vector<int>{0}));
  EXPECT_EQ(Index(), 0);
}

// With no row selected, SetNext stores -1. SendEvent treats that as event 0 and advances from
// there, so the index becomes 1 rather than 0.
TEST_F(SendingTest, SetNextWithNothingSelectedThenSendUsesEventZero) {
  SetEvents(FourEvents());
  SetNext(p.state);
  EXPECT_EQ(Index(), -1);
  SendEvent(p.state);
  EXPECT_EQ(Values(), (std::vector<int>{1}));
  EXPECT_EQ(p.form.Label2.caption, "06:30:00");
  EXPECT_EQ(p.form.Label3.caption, " 1");
  EXPECT_EQ(Index(), 1);
  EXPECT_EQ(p.form.List1.selected(), 1);
  EXPECT_EQ(p.form.List2.selected(), 1);
}

// Index 7 lies outside the four events and falls back to event 0, as -1 does. The ignored
// selection of row 9 leaves row 1 selected instead of clearing it.
TEST_F(SendingTest, IndexPastTheEndUsesEventZeroAndNeverEndsTheProgram) {
  SetEvents(FourEvents());
  p.state.output.currentEvent = 7;
  SendEvent(p.state);
  EXPECT_EQ(Values(), (std::vector<int>{1}));
  EXPECT_EQ(Index(), 1);
  p.form.List1.SetSelected(9);  // selecting past the end is ignored
  EXPECT_EQ(p.form.List1.selected(), 1);
}

// Selecting a row in either list selects it in the other and refreshes Text6 and chk. Text7
// follows currentEvent, not the selection, so it shows event 1 here only because the index is 2.
TEST_F(SendingTest, ClickHandlingKeepsBothListsInStep) {
  SetEvents(FourEvents());
  p.state.output.currentEvent = 2;
  p.form.List1.SetSelected(1);
  EXPECT_EQ(p.form.List2.selected(), 1);
  EXPECT_EQ(p.form.Text6.text(), " 5");
  EXPECT_EQ(Boxes(p.form.chk), (std::vector<int>{0, 0, 0, 0, 0, 1, 0, 1}));
  EXPECT_EQ(p.form.Text7.text(), " 5");  // the event before index 2
  p.form.List2.SetSelected(0);
  EXPECT_EQ(p.form.List1.selected(), 0);
  EXPECT_EQ(p.form.Text6.text(), " 1");
  EXPECT_EQ(Boxes(p.form.chk), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 1}));
}

TEST_F(SendingTest, ShowSelectionBeforeIndexZeroShowsTheLastEvent) {
  SetEvents({{"06:00:00", " 129"}, {"18:00:00", " 66"}});
  p.state.output.currentEvent = 0;
  ShowSelection(p.state);
  EXPECT_EQ(p.form.Text6.text(), " 0");  // nothing selected
  EXPECT_EQ(Boxes(p.form.chk), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(p.form.Text7.text(), " 66");
  // 66 is 64 + 2, which sets positions 1 and 6. The panel is filled although no row is selected.
  EXPECT_EQ(Boxes(p.form.chko), (std::vector<int>{0, 1, 0, 0, 0, 0, 1, 0}));
}

struct BeforeCase {
  // The index set before the call, which must also be the index and the selected row after it.
  int current;
  int sentValue;
};

class SendEventBeforeCurrentTest : public OutputTest,
                                   public ::testing::WithParamInterface<BeforeCase> {};

// The call steps back one event, sends it, and the advance restores the index. For index 2 it
// sends event 1, byte 5, and returns to 2.
TEST_P(SendEventBeforeCurrentTest, SendsTheStateTheScheduleGivesNowAndKeepsTheIndex) {
  SetEvents(FourEvents());
  p.state.output.currentEvent = static_cast<int16_t>(GetParam().current);
  SendEventBeforeCurrent(p.state);
  EXPECT_EQ(Values(), (std::vector<int>{GetParam().sentValue}));
  EXPECT_EQ(Index(), GetParam().current);
  EXPECT_EQ(p.form.List1.selected(), GetParam().current);
  EXPECT_EQ(p.form.Text7.text(), " " + std::to_string(GetParam().sentValue));
  EXPECT_EQ(p.speaker.clicks, 1);
}

// Index 0 has the last event (09:00, " 0") before it; the others the one before them.
INSTANTIATE_TEST_SUITE_P(Cases, SendEventBeforeCurrentTest,
                         ::testing::Values(BeforeCase{0, 0}, BeforeCase{1, 1}, BeforeCase{2, 5},
                                           BeforeCase{3, 4}));

TEST_F(SendingTest, SendEventBeforeCurrentAtIndexZeroSendsTheLastEventsByte) {
  SetEvents({{"06:00:00", " 2"}, {"18:00:00", " 3"}});
  p.state.output.currentEvent = 0;
  SendEventBeforeCurrent(p.state);
  EXPECT_EQ(Values(), (std::vector<int>{3}));
  EXPECT_EQ(p.form.Label2.caption, "18:00:00");
  EXPECT_EQ(Index(), 0);
  EXPECT_EQ(Boxes(p.form.chkg), (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 1}));
}

// The event before event i, as every step back takes it: never a time that cannot come due.
struct PreviousCase {
  // Becomes the suffix of the test name, so GoogleTest needs it unique and made of letters, digits
  // or underscores.
  const char* name;
  std::vector<Event> events;
  // May lie outside the list, as -1 and 9 do; the step back then starts from index 0.
  int current;
  int before;  // -1: none
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in its
// messages instead of the object's bytes.
void PrintTo(const PreviousCase& c, std::ostream* os) { *os << c.name; }

class PreviousDueTest : public OutputTest, public ::testing::WithParamInterface<PreviousCase> {};

// PreviousDueIndex, the panel filled by ShowSelection and SendEventBeforeCurrent must agree on the
// preceding event, so one expected index checks all three.
TEST_P(PreviousDueTest, StepBackAndWhatItSendsAndShows) {
  const PreviousCase& c = GetParam();
  SetEvents(c.events);
  EXPECT_EQ(PreviousDueIndex(p.state, c.current), c.before);

  p.state.output.currentEvent = static_cast<int16_t>(c.current);
  ShowSelection(p.state);
  // With no preceding event the panel reads " 0", just as for an event whose byte is 0. Only the
  // check for an empty write list below tells the two apart. Testing for a negative index first
  // also keeps -1 out of the subscript.
  const std::string byte = c.before < 0 ? " 0" : c.events[static_cast<size_t>(c.before)].byte;
  EXPECT_EQ(p.form.Text7.text(), byte);  // the Output panel

  SendEventBeforeCurrent(p.state);
  if (c.before < 0) {
    EXPECT_TRUE(p.port.writes.empty());
    EXPECT_EQ(p.form.Label2.caption, "");
  } else {
    ASSERT_EQ(p.port.writes.size(), 1u);
    EXPECT_EQ(NumberToText(p.port.writes[0].value), byte);
    EXPECT_EQ(p.form.Label2.caption, c.events[static_cast<size_t>(c.before)].time);
  }
}

// The last two times are past the end of the day, so a step back from index 0 must pass over
// indices 3 and 2 before it reaches 1.
std::vector<Event> WithNeverDue() {
  return {{"06:00:00", " 2"}, {"18:00:00", " 1"}, {"24:00:00", " 0"}, {"25:00:00", " 4"}};
}

// In the middle case '9' sorts before 'a', which puts 23:99:99 between the others; stepping back
// from 2 passes over 1 and gives 0. When no entry can come due, the search ends with -1 instead of
// circling forever.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviousDueTest,
    ::testing::Values(
        PreviousCase{"IndexZeroPassesOverTheNeverDueTail", WithNeverDue(), 0, 1},
        PreviousCase{"InsideTheList", WithNeverDue(), 1, 0},
        PreviousCase{"OutsideTheListIsBeforeIndexZero", WithNeverDue(), -1, 1},
        PreviousCase{"PastTheEndIsBeforeIndexZero", WithNeverDue(), 9, 1},
        PreviousCase{"IndexZeroOfAListWithoutNeverDue", FourEvents(), 0, 3},
        // A malformed text can sort a never-due time among the others: 23:99:99 is passed over.
        PreviousCase{"NeverDueInTheMiddle",
                     {{"06:00:00", " 2"}, {"23:99:99", " 8"}, {"23:a0:00", " 1"}},
                     2,
                     0},
        PreviousCase{"OnlyNeverDue", {{"24:00:00", " 0"}, {"25:00:00", " 1"}}, 0, -1},
        PreviousCase{"EmptyList", {}, 0, -1}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SendingTest, SendPreviousResendsTheEventThePanelShows) {
  // 23:99:99 sorts between the others but never comes due: Send Previous at 23:a0:00 (read as
  // 23:00:00) resends 06:00, the event the Output panel shows, and the index comes back.
  SetEvents({{"06:00:00", " 2"}, {"23:99:99", " 8"}, {"23:a0:00", " 1"}});
  p.state.output.currentEvent = 2;
  // The never-due entry is passed over in both directions: back from 2 to 0 to send, then forward
  // from 0 to 2 in the advance.
  SendPrevious(p.state);
  EXPECT_EQ(Values(), (std::vector<int>{2}));
  EXPECT_EQ(Index(), 2);
  EXPECT_EQ(p.form.Text7.text(), " 2");
}

// Lists with nothing that can come due send nothing at all.
class NothingDueTest : public OutputTest,
                       public ::testing::WithParamInterface<std::vector<Event>> {};

// Direct sends, ticks across midnight and SendPrevious all run against a list with no usable
// event. None may write or click, and the event texts stay empty.
TEST_P(NothingDueTest, NothingIsSentAndTheBoxesStayEmpty) {
  SetEvents(GetParam());
  LoadAt(10, 0, 0);
  EXPECT_EQ(p.form.List1.selected(), -1);
  SendEvent(p.state);
  SendEventBeforeCurrent(p.state);
  p.clock.Set(23, 59, 59, 0);
  RunFor(3000);           // across midnight
  SendPrevious(p.state);  // index 0: the message, nothing else
  EXPECT_TRUE(p.port.writes.empty());
  EXPECT_EQ(p.speaker.clicks, 0);
  EXPECT_EQ(p.form.Text2.text(), "");
  EXPECT_EQ(p.form.Text4.text(), "");
  EXPECT_EQ(p.form.Label2.caption, "");
  // The clock display keeps running without events: 23:59:59 plus three seconds reads 00:00:02.
  EXPECT_EQ(p.form.Text1.text(), "00:00:02");
  EXPECT_EQ(p.messages.shown, (std::vector<std::string>{"First time has no previous"}));
}

// Minute 61 carries into the hour, so 23:61:00 amounts to 24:01:00 and is out of reach like
// 24:00:00.
INSTANTIATE_TEST_SUITE_P(
    Lists, NothingDueTest,
    ::testing::Values(std::vector<Event>{}, std::vector<Event>{{"25:00:00", " 1"}},
                      std::vector<Event>{{"24:00:00", " 1"}, {"23:61:00", " 2"}}));

TEST_F(SendingTest, EntriesThatCanNeverComeDueAreNeverMadeCurrent) {
  // Sorted by text, "25:00:00" follows "09:00:00".
  SetEvents({{"06:30:00", " 1"}, {"09:00:00", " 0"}, {"25:00:00", " 8"}});
  // At 10:00 the only later entry is 25:00:00, so loading wraps to event 0 of the next morning.
  LoadAt(10, 0, 0);
  EXPECT_EQ(Index(), 0);
  p.state.output.currentEvent = 1;
  SendEvent(p.state);
  EXPECT_EQ(Index(), 0);  // passed over index 2
  p.form.List1.SetSelected(2);
  // Choosing the never-due row by hand must not make it current either, or the schedule would wait
  // for a time that never arrives.
  SetNext(p.state);
  EXPECT_EQ(Index(), 0);
  // The schedule runs on: 06:30 the next morning is sent.
  p.clock.Set(23, 59, 59, 0);
  TimerTick(p.state);
  RunFor((6 * 3600 + 30 * 60 + 2) * 1000LL);
  // The 0 comes from the direct SendEvent of event 1. The run ends at about 06:30:01, just late
  // enough for event 0 to add the 1.
  EXPECT_EQ(Values(), (std::vector<int>{0, 1}));
}

}  // namespace
}  // namespace korvel::test
