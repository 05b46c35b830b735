// The wait between connection attempts: 1 s while nothing listens at the address; otherwise
// 1, 2, 4, ... up to 60 s, and 1 s again after a connection the broker accepted.
#include "network/retry_delay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace korvel::mqtt {
namespace {

using std::chrono::seconds;

std::vector<long> Failures(RetryDelay& delay, int count, bool notListening = false) {
  std::vector<long> out;
  for (int i = 0; i < count; ++i)
    out.push_back(std::chrono::duration_cast<seconds>(delay.AfterFailure(notListening)).count());
  return out;
}

TEST(RetryDelay, DoublesFromOneSecondAndStopsAtAMinute) {
  RetryDelay delay;
  EXPECT_EQ(Failures(delay, 10), (std::vector<long>{1, 2, 4, 8, 16, 32, 60, 60, 60, 60}));
}

TEST(RetryDelay, AnAcceptedConnectionStartsOverAtOneSecond) {
  RetryDelay delay;
  EXPECT_EQ(Failures(delay, 8), (std::vector<long>{1, 2, 4, 8, 16, 32, 60, 60}));
  delay.Accepted();
  EXPECT_EQ(Failures(delay, 3), (std::vector<long>{1, 2, 4}));
}

TEST(RetryDelay, NothingListeningIsTriedEverySecondAndLeavesTheBackOffWhereItWas) {
  RetryDelay delay;
  EXPECT_EQ(Failures(delay, 3), (std::vector<long>{1, 2, 4}));
  EXPECT_EQ(Failures(delay, 5, true), (std::vector<long>{1, 1, 1, 1, 1}));
  EXPECT_EQ(Failures(delay, 2), (std::vector<long>{8, 16}));
}

}  // namespace
}  // namespace korvel::mqtt
