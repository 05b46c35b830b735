// The event loop with a scripted input and a clock the test moves: timer ticks, long
// commands, modal boxes, the message box.
#include "platform/terminal/event_loop.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "memory_screen.h"
#include "platform/terminal/message_box.h"
#include "screen_fixture.h"

namespace korvel::test {
namespace {

struct FakeMonotonic : MonotonicClock {
  int64_t now = 1000;
  int64_t NowMs() override { return now; }
};

// Keys that arrive at given times; waiting moves the clock on.
struct ScriptedInput : InputSource {
  explicit ScriptedInput(FakeMonotonic& c) : clock(c) {}
  struct Arrival {
    int64_t at;
    Key key;
  };
  FakeMonotonic& clock;
  std::deque<Arrival> script;
  std::vector<int> waits;  // the timeouts asked for

  void At(int64_t at, Key::Type t, const std::string& text = "") {
    Key k;
    k.type = t;
    k.text = text;
    script.push_back({at, k});
  }
  std::vector<Key> Wait(int timeoutMs) override {
    waits.push_back(timeoutMs);
    if (script.empty()) {
      if (timeoutMs < 0) throw std::runtime_error("the loop would wait for ever");
      clock.now += timeoutMs;
      return {};
    }
    int64_t next = script.front().at;
    if (timeoutMs >= 0 && clock.now + timeoutMs < next) {
      clock.now += timeoutMs;
      return {};
    }
    clock.now = std::max(clock.now, next);
    std::vector<Key> keys{script.front().key};
    script.pop_front();
    return keys;
  }
};

struct LoopFixture {
  FakeMonotonic clock;
  ScriptedInput input{clock};
  EventLoop loop{input, clock};
  Timer timer{"Timer1", 300};
  std::vector<int64_t> ticks;  // when each tick ran
  LoopFixture() {
    timer.onTick = [this] { ticks.push_back(clock.now); };
    loop.AddTimer(timer);
  }
};

TEST(EventLoop, TicksEveryIntervalWhileEnabled) {
  LoopFixture f;
  f.timer.enabled = true;
  f.input.At(2000, Key::Char, "a");
  f.input.At(2100, Key::Esc);
  f.loop.onKey = [&](const Key& k) {
    if (k.type == Key::Char) f.timer.enabled = false;
    if (k.type == Key::Esc) f.loop.Quit();
  };
  f.loop.Run();
  EXPECT_EQ(f.ticks, (std::vector<int64_t>{1300, 1600, 1900}));
}

TEST(EventLoop, ALongCommandLeavesAtMostOnePendingTick) {
  LoopFixture f;
  f.timer.enabled = true;
  f.input.At(1400, Key::Enter);
  f.input.At(3500, Key::Esc);
  f.loop.onKey = [&](const Key& k) {
    if (k.type == Key::Enter) f.clock.now += 1000;  // a command that runs one second
    if (k.type == Key::Esc) f.loop.Quit();
  };
  f.loop.Run();
  // Ticks due at 1600, 1900 and 2200 fell due while the command ran: one runs at 2400,
  // when it returned, and the next a whole interval later.
  EXPECT_EQ(f.ticks, (std::vector<int64_t>{1300, 2400, 2700, 3000, 3300}));
}

TEST(EventLoop, ALongTickIsFollowedByOneTickAtMost) {
  LoopFixture f;
  f.timer.enabled = true;
  int n = 0;
  f.timer.onTick = [&] {
    f.ticks.push_back(f.clock.now);
    if (++n == 1) f.clock.now += 1000;  // the first tick runs from 1300 to 2300
  };
  f.input.At(3000, Key::Esc);
  f.loop.onKey = [&](const Key&) { f.loop.Quit(); };
  f.loop.Run();
  EXPECT_EQ(f.ticks, (std::vector<int64_t>{1300, 2300, 2600, 2900}));
}

TEST(EventLoop, TicksGoOnWhileAMessageBoxIsOpen) {
  LoopFixture f;
  TerminalMessageBox messages(f.loop);
  f.timer.enabled = true;
  std::vector<std::string> log;
  f.input.At(1350, Key::Char, "h");  // opens the box
  f.input.At(2500, Key::Char, "x");  // typed into the box: ignored by it
  f.input.At(2600, Key::Enter);      // OK
  f.input.At(2700, Key::Esc);
  f.loop.onKey = [&](const Key& k) {
    if (k.type == Key::Char && k.text == "h") {
      log.push_back("open");
      messages.ShowMessage("Korvel Version 1.0 \r\n");
      log.push_back("closed at " + std::to_string(f.clock.now));
    } else if (k.type == Key::Esc) {
      f.loop.Quit();
    } else {
      log.push_back("window key");
    }
  };
  f.loop.Run();
  EXPECT_EQ(log, (std::vector<std::string>{"open", "closed at 2600"}));
  EXPECT_EQ(f.ticks, (std::vector<int64_t>{1300, 1600, 1900, 2200, 2500}));
}

// A message that stops being true while it is open (a port problem, once a tick inside the
// box has reached the port) closes by itself after that tick; keys meanwhile go to the box.
TEST(EventLoop, AWithdrawnMessageClosesAfterTheTickThatWithdrewIt) {
  LoopFixture f;
  TerminalMessageBox messages(f.loop);
  f.timer.enabled = true;
  bool stands = true;
  f.timer.onTick = [&] {
    f.ticks.push_back(f.clock.now);
    if (f.clock.now == 1900) stands = false;
  };
  std::vector<std::string> log;
  f.input.At(1350, Key::Char, "h");  // opens the box
  f.input.At(1500, Key::Char, "x");  // into the box, which stays open
  f.input.At(2500, Key::Esc);
  f.loop.onKey = [&](const Key& k) {
    if (k.type == Key::Char && k.text == "h") {
      messages.ShowMessageUntil("The port cannot be written.", [&] { return !stands; });
      log.push_back("closed at " + std::to_string(f.clock.now));
    } else if (k.type == Key::Esc) {
      f.loop.Quit();
    } else {
      log.push_back("window key");
    }
  };
  f.loop.Run();
  EXPECT_EQ(log, (std::vector<std::string>{"closed at 1900"}));
  EXPECT_EQ(f.ticks, (std::vector<int64_t>{1300, 1600, 1900, 2200}));
}

TEST(EventLoop, OneShotCallbacksRunInOrderAlsoInsideABox) {
  LoopFixture f;
  std::vector<std::string> log;
  f.loop.CallAfter(std::chrono::milliseconds(55), [&] { log.push_back("tone off"); });
  f.loop.CallAfter(std::chrono::milliseconds(10), [&] {
    log.push_back("first at " + std::to_string(f.clock.now));
    MessageModal box("x");
    f.input.At(1200, Key::Esc);  // closes the box
    f.loop.RunModal(box);
    log.push_back("box closed");
  });
  f.input.At(1300, Key::Esc);
  f.loop.onKey = [&](const Key&) { f.loop.Quit(); };
  f.loop.Run();
  EXPECT_EQ(log, (std::vector<std::string>{"first at 1010", "tone off", "box closed"}));
}

TEST(EventLoop, QuitEndsNestedBoxesAndTheLoop) {
  LoopFixture f;
  f.timer.enabled = true;
  int ticksInBox = 0;
  f.timer.onTick = [&] {
    ++ticksInBox;
    if (ticksInBox == 3) f.loop.Quit();
  };
  f.input.At(1100, Key::Enter);
  bool returned = false;
  f.loop.onKey = [&](const Key&) {
    MessageModal box("wait");
    f.loop.RunModal(box);
    returned = true;
  };
  f.loop.Run();
  EXPECT_TRUE(returned);
  EXPECT_EQ(ticksInBox, 3);
  EXPECT_TRUE(f.loop.modals().empty());
}

// A box open when the terminal goes ends as if OK (or Cancel) were chosen, and the program
// goes on: the command that opened it returns and the ticks go on in the outer loop.
TEST(EventLoop, ABoxOpenWhenTheTerminalGoesEnds) {
  LoopFixture f;
  f.timer.enabled = true;
  f.timer.onTick = [&] {
    f.ticks.push_back(f.clock.now);
    if (f.clock.now == 1900) f.loop.SetHeadless();
    if (f.clock.now == 3100) f.loop.Quit();
  };
  f.input.At(1100, Key::Enter);
  int64_t returnedAt = 0;
  f.loop.onKey = [&](const Key&) {
    MessageModal box("no one to answer");
    f.loop.RunModal(box);
    returnedAt = f.clock.now;
    MessageModal second("opened once nobody can answer");
    f.loop.RunModal(second);  // returns at once
  };
  f.loop.Run();
  EXPECT_EQ(returnedAt, 1900);
  EXPECT_EQ(f.ticks, (std::vector<int64_t>{1300, 1600, 1900, 2200, 2500, 2800, 3100}));
}

// While a child program has the terminal the loop runs its timers and callbacks and reads no
// key; it waits through the caller's wait, which ends by the next deadline.
TEST(EventLoop, WithoutInputTheTimersRunAndNoKeyIsRead) {
  LoopFixture f;
  f.timer.enabled = true;
  f.input.At(1100, Key::Enter);  // starts the child
  f.input.At(1200, Key::Char, "typed into the child");
  std::vector<std::string> log;
  std::vector<int> waits;
  f.loop.onKey = [&](const Key& k) {
    if (k.type != Key::Enter) {
      log.push_back("window key at " + std::to_string(f.clock.now));
      f.loop.Quit();
      return;
    }
    const size_t readsBefore = f.input.waits.size();
    f.loop.CallAfter(std::chrono::milliseconds(55), [&] { log.push_back("tone off"); });
    MessageModal box("a box nobody may answer now");
    f.timer.onTick = [&] {
      f.ticks.push_back(f.clock.now);
      f.loop.RunModal(box);  // returns at once: its keys would be the child's
    };
    f.loop.RunWithoutInput([&] { return f.clock.now >= 2000; },
                           [&](int timeoutMs) {
                             waits.push_back(timeoutMs);
                             f.clock.now += timeoutMs;
                           });
    log.push_back("child ended at " + std::to_string(f.clock.now));
    EXPECT_EQ(f.input.waits.size(), readsBefore) << "no key read while the child runs";
    f.timer.onTick = [&] { f.ticks.push_back(f.clock.now); };
  };
  f.loop.Run();
  EXPECT_EQ(log,
            (std::vector<std::string>{"tone off", "child ended at 2200", "window key at 2200"}));
  EXPECT_EQ(f.ticks, (std::vector<int64_t>{1300, 1600, 1900, 2200}));
  EXPECT_EQ(waits, (std::vector<int>{55, 145, 300, 300, 300}));
  EXPECT_TRUE(f.loop.modals().empty());
}

TEST(EventLoop, WaitsWithoutLimitWhenNothingIsDue) {
  LoopFixture f;
  f.input.At(5000, Key::Esc);
  f.loop.onKey = [&](const Key&) { f.loop.Quit(); };
  f.loop.Run();
  EXPECT_EQ(f.input.waits, (std::vector<int>{-1}));
}

TEST(MessageBox, LinesBreakAtCrLfAndWrapAfterABlankKeepingEveryBlank) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"Korvel Version 1.0 \r\n", {"Korvel Version 1.0 "}},
      {" a \r\n\r\n b\r\n \r\n", {" a ", "", " b", " "}},
      {std::string(61, 'x'), {std::string(60, 'x'), "x"}},
      {std::string(55, 'a') + "  bbbbbbbbbb", {std::string(55, 'a') + "  ", "bbbbbbbbbb"}},
      {"lone\nfeed", {"lone\nfeed"}},  // only CR LF starts a line
  };
  for (const Case& c : cases) {
    std::vector<std::string> got = MessageLines(c.text);
    EXPECT_EQ(got, c.lines) << testing::PrintToString(c.text);
    std::string joined;
    for (const std::string& l : got) joined += l;
    std::string blanksIn, blanksOut;
    for (char ch : c.text)
      if (ch == ' ') blanksIn += ch;
    for (char ch : joined)
      if (ch == ' ') blanksOut += ch;
    EXPECT_EQ(blanksIn, blanksOut);
  }
}

TEST(MessageBox, CentredWithOneOkButton) {
  ScreenFixture f;
  MessageModal box("Korvel Version 1.0 \r\n");
  std::vector<Modal*> modals{&box};
  f.display.Show(f.ui, modals);
  // 19 characters: the box is 23 wide and 7 high, centred on the 80 x 25 window.
  EXPECT_EQ(box.box().x, 28);
  EXPECT_EQ(box.box().y, 9);
  EXPECT_EQ(Cells(f.screen, 28, 9, 23), "┌─────────────────────┐");
  EXPECT_EQ(Cells(f.screen, 28, 10, 23), "│ Korvel Version 1.0  │");
  EXPECT_EQ(Cells(f.screen, 28, 11, 23), "│                     │");
  EXPECT_EQ(Cells(f.screen, 28, 12, 23), "│      ╔══════╗       │");
  EXPECT_EQ(Cells(f.screen, 28, 13, 23), "│      ║  OK  ║       │");
  EXPECT_EQ(Cells(f.screen, 28, 14, 23), "│      ╚══════╝       │");
  EXPECT_EQ(Cells(f.screen, 28, 15, 23), "└─────────────────────┘");
  for (const char* how : {"enter", "space", "esc", "click", "other"}) {
    MessageModal b("x");
    Key k;
    if (std::string(how) == "enter") k.type = Key::Enter;
    if (std::string(how) == "space") k.type = Key::Char, k.text = " ";
    if (std::string(how) == "esc") k.type = Key::Esc;
    if (std::string(how) == "click")
      k.type = Key::Mouse, k.x = b.okButton().x + 2, k.y = b.okButton().y + 1;
    if (std::string(how) == "other") k.type = Key::Char, k.text = "q";
    b.OnKey(k);
    EXPECT_EQ(b.Done(), std::string(how) != "other") << how;
  }
}

}  // namespace
}  // namespace korvel::test
