// A call that may sleep, cut short after its bound: a read of an empty pipe stands in for the
// ppdev claim of a port another holds. Measured: it returns EINTR a little after the bound,
// a call that does not sleep is not held up, and nothing of the timer is left afterwards (no
// late signal, the old action and mask back).
#include "platform/linux/bounded_call.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace korvel::test {
namespace {

using Clock = std::chrono::steady_clock;

long MillisecondsSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

class BoundedCallTest : public ::testing::Test {
 protected:
  BoundedCallTest() {
    if (pipe(pipe_) != 0) ADD_FAILURE() << "pipe";
  }
  ~BoundedCallTest() override {
    close(pipe_[0]);
    close(pipe_[1]);
  }
  // Sleeps until something is written to the pipe (nothing is).
  int SleepingRead() {
    char c;
    const ssize_t n = read(pipe_[0], &c, 1);
    return n < 0 ? -errno : static_cast<int>(n);
  }
  int pipe_[2] = {-1, -1};
};

std::atomic<int> lateSignals{0};
void CountSignal(int) { ++lateSignals; }

TEST_F(BoundedCallTest, ASleepingCallReturnsEintrSoonAfterTheBound) {
  for (int bound : {20, 50}) {
    const auto start = Clock::now();
    EXPECT_EQ(CallWithin(bound, [this] { return SleepingRead(); }), -EINTR);
    const long took = MillisecondsSince(start);
    EXPECT_GE(took, bound);
    EXPECT_LT(took, bound + 100) << "bound " << bound;
  }
}

TEST_F(BoundedCallTest, ACallThatDoesNotSleepIsNotHeldUpAndLeavesNothingBehind) {
  struct sigaction counting {
  }, before{}, after{};
  counting.sa_handler = &CountSignal;
  sigemptyset(&counting.sa_mask);
  ASSERT_EQ(sigaction(SIGALRM, &counting, &before), 0);
  lateSignals = 0;

  const auto start = Clock::now();
  EXPECT_EQ(CallWithin(50, [] { return 7; }), 7);
  EXPECT_LT(MillisecondsSince(start), 20);
  EXPECT_EQ(CallWithin(5, [this] { return SleepingRead(); }), -EINTR);

  poll(nullptr, 0, 60);  // past every bound above: a timer left running would fire by now
  EXPECT_EQ(lateSignals, 0);
  ASSERT_EQ(sigaction(SIGALRM, &before, &after), 0);
  EXPECT_EQ(after.sa_handler, &CountSignal);  // the caller's action is back
}

TEST_F(BoundedCallTest, ABlockedSignalIsUnblockedOnlyForTheCall) {
  sigset_t alarm, old, now;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &alarm, &old), 0);
  EXPECT_EQ(CallWithin(10, [this] { return SleepingRead(); }), -EINTR);
  pthread_sigmask(SIG_SETMASK, &old, &now);
  EXPECT_TRUE(sigismember(&now, SIGALRM));
}

TEST_F(BoundedCallTest, TheSignalGoesToTheCallingThreadWhateverOtherThreadsDo) {
  // The call runs on a second thread while the first sleeps without blocking SIGALRM: a
  // signal sent to the process would go to the first thread and leave the call asleep.
  int done[2];
  ASSERT_EQ(pipe(done), 0);
  int result = 0;
  std::thread caller([&] {
    result = CallWithin(20, [this] { return SleepingRead(); });
    const char c = 'x';
    if (write(done[1], &c, 1) != 1) ADD_FAILURE() << "write";
  });
  pollfd wait{done[0], POLLIN, 0};
  const auto start = Clock::now();
  int ready = 0;
  while (ready == 0 && MillisecondsSince(start) < 300) {
    ready = poll(&wait, 1, static_cast<int>(300 - MillisecondsSince(start)));
    if (ready < 0 && errno == EINTR) ready = 0;  // a signal meant for the call came here
  }
  const long took = MillisecondsSince(start);
  if (ready == 0) {  // the call still sleeps: wake it so the test can end
    const char c = 'x';
    ASSERT_EQ(write(pipe_[1], &c, 1), 1);
  }
  caller.join();
  EXPECT_EQ(ready, 1) << "the call was not interrupted";
  EXPECT_EQ(result, -EINTR);
  EXPECT_LT(took, 120);
  close(done[0]);
  close(done[1]);
}

}  // namespace
}  // namespace korvel::test
