// The manual byte of the Output panel, and the port write: the address of setting line 0
// read afresh, bad addresses and port problems reported once after the command, the marker.
#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "fakes/temp_dir.h"
#include "linux/lock_holder.h"
#include "output/manual.h"
#include "output/port_output.h"
#include "output_fixture.h"
#include "platform/linux/linux_port.h"
#include "platform/linux/linux_system.h"

namespace korvel::test {
namespace {

struct ManualCase {
  std::vector<int> chko;  // Values of elements 0..7
  std::string text7;
  int byte;
};

class ManualByteTest : public OutputTest, public ::testing::WithParamInterface<ManualCase> {};

TEST_P(ManualByteTest, ComposesShowsWritesAndCopiesTheBoxes) {
  const ManualCase& c = GetParam();
  for (int j = 0; j < 8; ++j) p.form.chko[j].value = c.chko[static_cast<size_t>(j)];
  SendManualByte(p.state);
  EXPECT_EQ(p.form.Text7.text(), c.text7);
  EXPECT_EQ(p.port.writes, (std::vector<PortWrite>{{888, static_cast<uint8_t>(c.byte)}}));
  EXPECT_EQ(Boxes(p.form.chkg), c.chko);  // copied unchanged, grayed included
  EXPECT_EQ(p.speaker.clicks, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, ManualByteTest,
                         ::testing::Values(ManualCase{{0, 0, 0, 0, 0, 0, 0, 0}, " 0", 0},
                                           ManualCase{{1, 1, 1, 1, 1, 1, 1, 1}, " 255", 255},
                                           ManualCase{{0, 0, 0, 0, 0, 0, 0, 1}, " 1", 1},
                                           ManualCase{{1, 0, 0, 0, 0, 0, 0, 0}, " 128", 128},
                                           ManualCase{{0, 0, 0, 0, 0, 1, 0, 0}, " 4", 4},
                                           ManualCase{{0, 0, 1, 0, 0, 0, 0, 0}, " 32", 32},
                                           ManualCase{{0, 0, 0, 0, 0, 0, 1, 2}, " 2", 2},
                                           ManualCase{{2, 2, 2, 2, 2, 2, 2, 2}, " 0", 0},
                                           ManualCase{{2, 1, 0, 1, 2, 1, 0, 1}, " 85", 85}));

// The text is shown before the byte reaches the port.
class RecordingPort : public PortAccess {
 public:
  const TextBox* watched = nullptr;
  std::vector<std::string> textAtWrite;
  PortWriteResult Write(uint16_t, uint8_t) override {
    textAtWrite.push_back(watched->text());
    return {true, {}, {}};
  }
  void Forget() override {}
};

TEST(ManualByteOrder, Text7IsShownBeforeTheWrite) {
  TestProgram t;
  RecordingPort port;
  Platform platform{t.clock,      port,    t.speaker, t.messages,
                    t.fileDialog, t.shell, t.cwd,     t.fileWriter};
  Form1 form;
  ProgramState s(platform, form, t.settings, t.schedule, t.output);
  port.watched = &s.form.Text7;
  s.settingLines[0] = "888";
  s.form.chko[4].value = CheckBox::kChecked;
  SendManualByte(s);
  EXPECT_EQ(port.textAtWrite, (std::vector<std::string>{" 8"}));
}

using PortTest = OutputTest;

TEST_F(PortTest, SendTwiceWritesTwiceAndTheDefaultAddressIs0x378) {
  p.state.settingLines[0] = " 888";
  p.form.chko[7].value = CheckBox::kChecked;
  SendManualByte(p.state);
  SendManualByte(p.state);
  EXPECT_EQ(p.port.writes, (std::vector<PortWrite>{{0x378, 1}, {0x378, 1}}));
  EXPECT_EQ(p.speaker.clicks, 2);
}

TEST_F(PortTest, TickingABoxWritesNothingUntilSend) {
  p.form.chko[3].Click();
  p.form.chkg[2].Click();
  EXPECT_TRUE(p.port.writes.empty());
  SendManualByte(p.state);
  EXPECT_EQ(Values(), (std::vector<int>{16}));
  EXPECT_EQ(p.form.chkg[2].value, CheckBox::kUnchecked);
}

TEST_F(PortTest, AChangedAddressCountsFromTheNextSendWithoutAReload) {
  SetEvents(FourEvents());
  SendEvent(p.state);
  p.state.settingLines[0] = "956";  // saved in the settings panel
  SendEvent(p.state);
  for (int j = 0; j < 8; ++j) p.form.chko[j].value = CheckBox::kUnchecked;
  p.form.chko[0].value = CheckBox::kChecked;
  SendManualByte(p.state);
  EXPECT_EQ(p.port.writes, (std::vector<PortWrite>{{888, 1}, {956, 5}, {956, 128}}));
  // The new address is looked up afresh.
  EXPECT_EQ(p.port.forgets, 1);
}

// A message text with its line breaks turned back into blanks.
std::string Unwrapped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\r\n") == 0) {
      out += ' ';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

struct AddressCase {
  std::string setting;
  int address;  // 0: nothing may be written
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << '"' << c.setting << '"'; }

class PortAddressTest : public OutputTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(PortAddressTest, OnlyANumberFrom1To65535IsUsed) {
  SetEvents(FourEvents());
  p.state.settingLines[0] = GetParam().setting;
  SendEvent(p.state);
  SendEvent(p.state);
  if (GetParam().address == 0) {
    EXPECT_TRUE(p.port.writes.empty());
    ASSERT_EQ(p.state.deferredMessages.size(), 1u);  // said once
    EXPECT_NE(Unwrapped(p.state.deferredMessages.front()).find("is not a number from 1 to 65535"),
              std::string::npos);
    EXPECT_NE(p.form.window.marker, "");
  } else {
    EXPECT_EQ(p.port.writes,
              (std::vector<PortWrite>{{static_cast<uint16_t>(GetParam().address), 1},
                                      {static_cast<uint16_t>(GetParam().address), 5}}));
    EXPECT_TRUE(p.state.deferredMessages.empty());
    EXPECT_EQ(p.form.window.marker, "");
  }
  // The send went on: index, labels and click as always, and no box inside the send.
  EXPECT_EQ(Index(), 2);
  EXPECT_EQ(p.form.Label3.caption, " 5");
  EXPECT_EQ(p.speaker.clicks, 2);
  EXPECT_TRUE(p.messages.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Settings, PortAddressTest,
                         ::testing::Values(AddressCase{"", 0}, AddressCase{"abc", 0},
                                           AddressCase{"0", 0}, AddressCase{" 0.4", 0},
                                           AddressCase{"-1", 0}, AddressCase{"-32768", 0},
                                           AddressCase{"65536", 0}, AddressCase{"65535.5", 0},
                                           AddressCase{"1e400", 0}, AddressCase{"1", 1},
                                           AddressCase{"65535", 65535}, AddressCase{"888.4", 888},
                                           AddressCase{"&H378", 888}, AddressCase{" 956", 956},
                                           AddressCase{"8 88", 888}, AddressCase{"888abc", 888}));

TEST_F(PortTest, FixedAddressClearsTheMarkerAndANewBadOneIsSaidAgain) {
  SetEvents(FourEvents());
  p.state.settingLines[0] = "x";
  SendEvent(p.state);
  EXPECT_EQ(p.form.window.marker, "[port unavailable]");
  EXPECT_EQ(p.form.window.caption, "Korvel");
  p.state.settingLines[0] = "888";
  SendEvent(p.state);
  EXPECT_EQ(p.form.window.marker, "");
  // The message about "x", not shown yet, no longer holds: dropped.
  EXPECT_TRUE(p.state.deferredMessages.empty());
  p.state.settingLines[0] = "0";
  SendEvent(p.state);
  ASSERT_EQ(p.state.deferredMessages.size(), 1u);
  EXPECT_NE(p.state.deferredMessages.front().find("\"0\""), std::string::npos);
  EXPECT_EQ(Values(), (std::vector<int>{5}));
}

TEST_F(PortTest, APortThatCannotBeWrittenIsSaidOncePerAddressAfterTheCommand) {
  SetEvents(FourEvents());
  const std::string problem =
      "Korvel cannot write to the parallel port at address 888 (0x378): add your user to the "
      "group lp.";
  p.port.failing[888] = problem;
  SendEvent(p.state);
  SendEvent(p.state);
  ASSERT_EQ(p.state.deferredMessages.size(), 1u);
  EXPECT_EQ(p.state.deferredMessages.front(), problem);  // the message box wraps long lines
  EXPECT_EQ(p.form.window.marker, "[port unavailable]");
  EXPECT_TRUE(p.messages.shown.empty());

  // Another address that fails is said too; the first is not said again.
  p.port.failing[956] = "Korvel cannot write to the parallel port at address 956.";
  p.state.settingLines[0] = "956";
  SendEvent(p.state);
  p.state.settingLines[0] = "888";
  SendEvent(p.state);
  EXPECT_EQ(p.state.deferredMessages.size(), 2u);

  // Once the port works again the marker goes.
  p.port.failing.clear();
  SendEvent(p.state);
  EXPECT_EQ(p.form.window.marker, "");
  EXPECT_EQ(p.port.writes.size(), 1u);
}

// The port is reached again (a device that appeared, another program that let it go): the
// marker goes, the problem's message that waits to be shown is dropped, and one PORT line,
// before the SEND line of the byte, says so.
TEST_F(PortTest, ThePortReachedAgainTakesMarkerAndMessageAwayAndIsLoggedOnce) {
  SetEvents(FourEvents());
  const std::string problem =
      "Korvel cannot write to the parallel port at address 888 (0x378), so the relays did not "
      "get the byte. Tried: /dev/parport0: No such file or directory.";
  p.port.failing[888] = problem;
  SendEvent(p.state);
  SendEvent(p.state);
  ASSERT_EQ(p.state.deferredMessages, (std::deque<std::string>{problem}));
  EXPECT_EQ(p.form.window.marker, "[port unavailable]");

  p.port.failing.clear();
  p.log.lines.clear();
  SendEvent(p.state);
  SendEvent(p.state);
  EXPECT_EQ(p.form.window.marker, "");
  EXPECT_TRUE(p.state.deferredMessages.empty());
  EXPECT_FALSE(PortMessageStands(p.state, problem));
  EXPECT_EQ(p.log.lines,
            (std::vector<std::string>{
                "PORT the port at address 888 (0x378) works again (fake port) after: " + problem,
                "SEND send-next 07:15:00 byte 4: written to 888 (0x378) (fake port)",
                "SEND send-next 09:00:00 byte 0: written to 888 (0x378) (fake port)"}));
  EXPECT_EQ(Values(), (std::vector<int>{4, 0}));
}

// A message of another kind waiting beside the port's is kept; a port message said for an
// address that then works goes, also when the address was what was wrong.
TEST_F(PortTest, OnlyThePortsOwnMessagesAreWithdrawn) {
  SetEvents(FourEvents());
  p.state.settingLines[0] = "0";
  SendEvent(p.state);
  p.state.deferredMessages.push_back("Korvel cannot write its event log korvel.log.");
  ASSERT_EQ(p.state.deferredMessages.size(), 2u);
  p.state.settingLines[0] = "888";
  SendEvent(p.state);
  EXPECT_EQ(p.state.deferredMessages,
            (std::deque<std::string>{"Korvel cannot write its event log korvel.log."}));
  EXPECT_EQ(p.log.lines.size(), 3u);  // SEND, PORT, SEND
  EXPECT_EQ(p.log.lines[1].rfind("PORT the port at address 888 (0x378) works again", 0), 0u);
}

// A lookup again (what Reset and Open do) does not say a problem that is still the same;
// a problem with another reason is said, once too.
TEST_F(PortTest, EachProblemIsSaidOncePerAddressAndReasonAcrossLookups) {
  SetEvents(FourEvents());
  const std::string noGroup = "Korvel cannot write to the parallel port at address 888: group lp.";
  const std::string held = "Korvel cannot write to the parallel port at address 888: PID 42.";
  const std::vector<std::string> reasons = {noGroup, noGroup, held, held, noGroup};
  for (const std::string& reason : reasons) {
    p.port.failing[888] = reason;
    SendEvent(p.state);
    p.platform.port.Forget();
    EXPECT_EQ(p.form.window.marker, "[port unavailable]");
  }
  EXPECT_EQ(p.state.deferredMessages, (std::deque<std::string>{noGroup, held}));
}

// The event loop's part: show the queued messages once the command has returned. Ticks run
// while the box is open.
void ShowDeferred(ProgramState& s) {
  while (!s.deferredMessages.empty()) {
    std::string text = s.deferredMessages.front();
    s.deferredMessages.pop_front();
    s.platform.messages.ShowMessage(text);
  }
}

TEST_F(PortTest, TicksWhileAPortMessageIsPendingOrShownAddNoMessage) {
  SetEvents({{"08:00:00", " 7"}});  // sent on every tick of its second
  p.port.failing[888] = "Korvel cannot write to the parallel port at address 888.";
  LoadAt(7, 59, 59, 20);
  RunFor(300);  // 07:59:59.50 reads 08:00:00: sent, message queued
  ASSERT_EQ(p.state.deferredMessages.size(), 1u);
  RunFor(300);  // a tick arrives before the loop has shown it
  EXPECT_EQ(p.speaker.clicks, 2);
  EXPECT_EQ(p.state.deferredMessages.size(), 1u);

  p.messages.whileOpen = [this](const std::string&) { RunFor(900); };
  ShowDeferred(p.state);
  EXPECT_EQ(p.messages.shown.size(), 1u);
  EXPECT_TRUE(p.state.deferredMessages.empty());
  EXPECT_EQ(p.speaker.clicks, 4);  // the repeats went on inside the box
  EXPECT_TRUE(p.port.writes.empty());
  EXPECT_EQ(p.form.window.marker, "[port unavailable]");
}

// The real Linux port on a machine of the test's own: no ppdev, no ioperm, a regular file for
// /dev/port (a byte written at offset = address lands in it) and the port locks beside it.
class PortFileSystem : public LinuxSystem {
 public:
  explicit PortFileSystem(std::string root) : root_(std::move(root)) {}
  std::string ProcParportRoot() override { return root_ + "/no-proc"; }
  std::string DevRoot() override { return root_; }
  std::string LockRoot() override { return root_; }
  bool HasIoperm() override { return false; }

 private:
  std::string root_;
};

TEST(PortInUse, AnotherKorvelOnTheAddressIsSaidOnceWithItsPidAndTheSendsGoOn) {
  TempDir dir;
  dir.Write("port", "");
  LockHolder other(dir / "korvel-port-888.lock");  // a Korvel of another directory
  ASSERT_TRUE(other.held());
  PortFileSystem system(dir.path());
  LinuxPort port(system);
  TestProgram t;
  Platform platform{t.clock,      port,    t.speaker, t.messages,
                    t.fileDialog, t.shell, t.cwd,     t.fileWriter};
  Form1 form;
  ProgramState s(platform, form, t.settings, t.schedule, t.output);
  s.form.List1.onClick = [&s] { List1Click(s); };
  s.form.List2.onClick = [&s] { List2Click(s); };
  s.settingLines[0] = "888";
  SetEventList(s, FourEvents());

  SendEvent(s);
  SendEvent(s);
  const std::string pid = std::to_string(other.pid());
  ASSERT_EQ(s.deferredMessages.size(), 1u);  // once for the address
  EXPECT_EQ(s.deferredMessages.front(),
            "Korvel cannot write to the parallel port at address 888 (0x378), so the relays did "
            "not get the byte: another Korvel (PID " +
                pid + ") uses that port. Stop it (kill " + pid +
                ") or give this Korvel another port address in Options, then press Reset.");
  EXPECT_EQ(s.form.window.marker, "[port unavailable]");
  EXPECT_EQ(ReadBytes(dir / "port"), "");  // nothing reached the port
  // The sends themselves went on as always, with no box inside them.
  EXPECT_EQ(s.output.currentEvent, 2);
  EXPECT_EQ(s.form.Label3.caption, " 5");
  EXPECT_EQ(t.speaker.clicks, 2);
  EXPECT_TRUE(t.messages.shown.empty());

  // A Reset while the other Korvel still runs looks again and finds the same reason: not
  // said again, and the marker stays.
  port.Forget();
  WritePort(s, 9);
  EXPECT_EQ(s.deferredMessages.size(), 1u);
  EXPECT_EQ(s.form.window.marker, "[port unavailable]");

  // Once the other Korvel has gone (however it ended), a Reset reaches the port.
  other.Kill();
  port.Forget();
  SendEvent(s);
  const std::string written = ReadBytes(dir / "port");
  ASSERT_EQ(written.size(), 889u);
  EXPECT_EQ(written[888], '\x04');
  EXPECT_EQ(s.form.window.marker, "");
  EXPECT_TRUE(s.deferredMessages.empty());  // the message not shown yet no longer holds
}

TEST_F(PortTest, DataValueIsRoundedAndOnlyItsLowByteReachesThePort) {
  for (double value : {2.5, 3.5, 300.0}) WritePort(p.state, value);
  EXPECT_EQ(Values(), (std::vector<int>{2, 4, 44}));
}

}  // namespace
}  // namespace korvel::test
