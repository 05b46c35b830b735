// Keys from a real terminal: a pseudo-terminal whose far side the test types into. The
// quiet time after a lone Esc is measured on a fake clock that only the test moves, so the
// real time a poll takes never decides what a key is.
#include "platform/terminal/terminal_input.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/terminal/terminal.h"

namespace korvel::test {
namespace {

using namespace std::chrono_literals;

struct FakeMonotonicClock : MonotonicClock {
  int64_t now = 1000;
  int64_t NowMs() override { return now; }
};

// A Terminal on a new pseudo-terminal (with its signal handling), and TerminalInput on it
// with the fake clock; counts what it reports.
class InputOnPty {
 public:
  InputOnPty() {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
    fcntl(master_, F_SETFL, O_NONBLOCK);
    signal(SIGHUP, SIG_DFL);  // so the Terminal takes it, even under a runner that ignores it
    Terminal::Options options;
    options.inFd = options.outFd = slave_;
    options.type = "xterm-256color";
    terminal_ = std::make_unique<Terminal>(options);
    input = std::make_unique<TerminalInput>(*terminal_, clock);
    input->onHangUp = [this] { ++hangUps; };
    input->onTerminate = [this](int sig) { terminations.push_back(sig); };
  }
  ~InputOnPty() {
    input.reset();
    terminal_.reset();
    close(slave_);
    CloseMaster();
  }
  InputOnPty(const InputOnPty&) = delete;
  InputOnPty& operator=(const InputOnPty&) = delete;

  // Bytes typed on the terminal.
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // The terminal's far side goes away.
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  // Waits (up to five seconds of real time) until the keys Wait returned, put together, make
  // done true; returns the keys either way. The fake clock does not move meanwhile.
  std::vector<Key> WaitUntil(const std::function<bool(const std::vector<Key>&)>& done) {
    std::vector<Key> keys;
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!done(keys) && std::chrono::steady_clock::now() < end)
      for (Key& k : input->Wait(100)) keys.push_back(std::move(k));
    return keys;
  }
  // Waits until the typed bytes have been read: one Wait, which returns on input.
  std::vector<Key> WaitForInput() { return input->Wait(5000); }

  FakeMonotonicClock clock;
  int hangUps = 0;
  std::vector<int> terminations;
  std::unique_ptr<TerminalInput> input;

 private:
  int master_ = -1, slave_ = -1;
  std::unique_ptr<Terminal> terminal_;
};

std::vector<Key::Type> Types(const std::vector<Key>& keys) {
  std::vector<Key::Type> types;
  for (const Key& k : keys) types.push_back(k.type);
  return types;
}

bool AnyKey(const std::vector<Key>& keys) { return !keys.empty(); }

TEST(TerminalInput, ALoneEscComesAfterTheQuietTimeOnTheClock) {
  InputOnPty t;
  t.Type("\x1b");
  EXPECT_TRUE(t.WaitForInput().empty());  // it may begin a sequence
  // Real time passes (each Wait polls for up to the quiet time), the clock stands still: no key.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(t.input->Wait(100).empty()) << i;
  t.clock.now += TerminalInput::kEscWaitMs - 1;
  EXPECT_TRUE(t.input->Wait(0).empty());
  t.clock.now += 1;
  EXPECT_EQ(Types(t.input->Wait(0)), std::vector<Key::Type>{Key::Esc});
  // Taken once: nothing is left waiting.
  t.clock.now += 1000;
  EXPECT_TRUE(t.input->Wait(0).empty());
}

TEST(TerminalInput, TheQuietTimeBeginsWhenTheEscArrives) {
  InputOnPty t;
  t.clock.now += 5000;  // a long quiet before the Esc counts for nothing
  t.Type("\x1b");
  EXPECT_TRUE(t.WaitForInput().empty());
  t.clock.now += TerminalInput::kEscWaitMs - 1;
  EXPECT_TRUE(t.input->Wait(0).empty());
  t.clock.now += 1;
  EXPECT_EQ(Types(t.input->Wait(0)), std::vector<Key::Type>{Key::Esc});
}

TEST(TerminalInput, ASequenceSplitAcrossReadsIsOneKey) {
  struct Case {
    const char* first;
    const char* rest;
    int64_t between;  // fake milliseconds between the two reads
    Key::Type key;
  };
  const Case cases[] = {
      {"\x1b", "[A", TerminalInput::kEscWaitMs - 1, Key::Up},
      {"\x1b[", "15~", TerminalInput::kEscWaitMs - 1, Key::F5},
      {"\x1bO", "P", 0, Key::F1},
      // Past its parameters' start a sequence waits for its end however long it takes.
      {"\x1b[<0;10;", "5M", 60'000, Key::Mouse},
      {"\x1b[1", "5~", 60'000, Key::F5},
  };
  for (const Case& c : cases) {
    InputOnPty t;
    t.Type(c.first);
    EXPECT_TRUE(t.WaitForInput().empty()) << c.first;
    t.clock.now += c.between;
    EXPECT_TRUE(t.input->Wait(0).empty()) << c.first;
    t.Type(c.rest);
    std::vector<Key> keys = t.WaitUntil(AnyKey);
    EXPECT_EQ(Types(keys), std::vector<Key::Type>{c.key}) << c.first << c.rest;
    t.clock.now += 1000;
    EXPECT_TRUE(t.input->Wait(0).empty()) << c.first << c.rest << ": something was left";
  }
}

TEST(TerminalInput, EndOfInputIsAHangUpSaidOnce) {
  InputOnPty t;
  t.Type("x");
  EXPECT_EQ(Types(t.WaitUntil(AnyKey)), std::vector<Key::Type>{Key::Char});
  t.CloseMaster();
  t.WaitUntil([&t](const std::vector<Key>&) { return t.hangUps > 0; });
  EXPECT_EQ(t.hangUps, 1);
  // From now on Wait waits for its deadline: it neither says it again nor returns at once
  // (a descriptor that always polls as hung up would spin the event loop).
  kill(getpid(), SIGHUP);
  kill(getpid(), SIGWINCH);
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(t.input->Wait(50).empty());
    if (i > 0) {
      EXPECT_GE(std::chrono::steady_clock::now() - start, 40ms) << i;
    }
  }
  EXPECT_EQ(t.hangUps, 1);
}

TEST(TerminalInput, SighupIsAHangUpAndTheEndOfInputAfterItIsNotAnother) {
  InputOnPty t;
  kill(getpid(), SIGHUP);  // handled before kill returns: its note is in the signal pipe
  t.WaitUntil([&t](const std::vector<Key>&) { return t.hangUps > 0; });
  EXPECT_EQ(t.hangUps, 1);
  t.CloseMaster();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(t.input->Wait(20).empty());
  EXPECT_EQ(t.hangUps, 1);
}

TEST(TerminalInput, TerminateSignalsReachOnTerminateWithTheirNumber) {
  for (int sig : {SIGTERM, SIGINT}) {
    InputOnPty t;         // each its own: a second one would end the program at once
    kill(getpid(), sig);  // the first one asks for an orderly end
    std::vector<Key> keys =
        t.WaitUntil([&t](const std::vector<Key>&) { return !t.terminations.empty(); });
    EXPECT_EQ(t.terminations, std::vector<int>{sig}) << strsignal(sig);
    EXPECT_TRUE(keys.empty()) << strsignal(sig);
    EXPECT_TRUE(t.input->Wait(0).empty());
    EXPECT_EQ(t.terminations.size(), 1u) << strsignal(sig) << ": said more than once";
    EXPECT_EQ(t.hangUps, 0);
  }
}

TEST(TerminalInput, ANewSizeIsAResizeKey) {
  InputOnPty t;
  kill(getpid(), SIGWINCH);
  EXPECT_EQ(Types(t.WaitUntil(AnyKey)), std::vector<Key::Type>{Key::Resize});
}

}  // namespace
}  // namespace korvel::test
