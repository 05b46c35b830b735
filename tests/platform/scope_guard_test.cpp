#include "platform/scope_guard.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace korvel::test {
namespace {

TEST(ScopeExit, RunsWhenTheScopeIsLeftByAThrow) {
  int runs = 0;
  try {
    ScopeExit count([&runs] { ++runs; });
    throw std::runtime_error("failure");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(runs, 1);
}

// The outer call enters; a nested call of the same path stays out and must not clear the
// outer call's mark, or a third, deeper call would get in while the outer one still runs.
TEST(ReentryGuard, ANestedCallStaysOutAndLeavesTheOuterMark) {
  bool running = false;
  int entered = 0;
  std::function<void(int)> path = [&](int depth) {
    ReentryGuard guard(running);
    if (!guard.entered()) {
      if (depth < 3) path(depth + 1);
      return;
    }
    ++entered;
    path(depth + 1);
    EXPECT_TRUE(running);
  };
  path(0);
  EXPECT_EQ(entered, 1);
  EXPECT_FALSE(running);
}

TEST(ReentryGuard, AThrowClearsTheMark) {
  bool running = false;
  EXPECT_THROW(
      {
        ReentryGuard guard(running);
        throw std::runtime_error("failure");
      },
      std::runtime_error);
  EXPECT_FALSE(running);
  ReentryGuard again(running);
  EXPECT_TRUE(again.entered());
}

}  // namespace
}  // namespace korvel::test
