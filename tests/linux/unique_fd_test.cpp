// UniqueFd closes what it holds however its scope ends. Each case holds the writing end of a
// pipe and looks at the reading end: it reads end-of-file once the writing end is closed, and
// "try again" while it is still open, so no descriptor number is guessed at.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/linux/unique_fd.h"

namespace korvel::test {
namespace {

struct Pipe {
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    readEnd.reset(fds[0]);
    writeEnd = fds[1];
  }
  // True once every descriptor of the writing end is closed.
  bool WriteEndClosed() const {
    char byte;
    const ssize_t n = read(readEnd.get(), &byte, 1);
    EXPECT_TRUE(n == 0 || (n < 0 && errno == EAGAIN)) << n << " " << errno;
    return n == 0;
  }
  UniqueFd readEnd;
  int writeEnd = -1;  // handed to the UniqueFd under test
};

TEST(UniqueFd, ClosesAtTheEndOfItsScope) {
  Pipe p;
  {
    const UniqueFd fd(p.writeEnd);
    EXPECT_FALSE(p.WriteEndClosed());
  }
  EXPECT_TRUE(p.WriteEndClosed());
}

TEST(UniqueFd, MoveAssignClosesWhatTheTargetHeldAndKeepsWhatItGets) {
  Pipe held, moved;
  UniqueFd target(held.writeEnd);
  UniqueFd source(moved.writeEnd);
  target = std::move(source);
  EXPECT_TRUE(held.WriteEndClosed());
  EXPECT_FALSE(moved.WriteEndClosed());
  EXPECT_FALSE(source);
  EXPECT_EQ(target.get(), moved.writeEnd);
  target.reset();
  EXPECT_TRUE(moved.WriteEndClosed());
}

TEST(UniqueFd, ClosesWhenAThrowLeavesItsScope) {
  Pipe p;
  try {
    const UniqueFd fd(p.writeEnd);
    throw std::runtime_error("midway");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(p.WriteEndClosed());
}

TEST(UniqueFd, ReleaseGivesTheDescriptorUpWithoutClosingIt) {
  Pipe p;
  int kept = -1;
  {
    UniqueFd fd(p.writeEnd);
    kept = fd.release();
  }
  EXPECT_FALSE(p.WriteEndClosed());
  ::close(kept);
  EXPECT_TRUE(p.WriteEndClosed());
}

// A closer stands for a system whose descriptors are made-up numbers: they reach it, never
// close(2), also after a move, and what it answers is what close() says.
class RecordingCloser : public FdCloser {
 public:
  int Close(int fd) override {
    closed.push_back(fd);
    return answer;
  }
  std::vector<int> closed;
  int answer = 0;
};

TEST(UniqueFd, ADescriptorOfACloserIsClosedThroughItOnce) {
  RecordingCloser closer;
  {
    UniqueFd a(1000, closer);
    UniqueFd b;
    b = std::move(a);
    EXPECT_TRUE(closer.closed.empty());
  }
  EXPECT_EQ(closer.closed, std::vector<int>{1000});

  closer.answer = -EIO;
  UniqueFd c(1001, closer);
  EXPECT_EQ(c.close(), -EIO);
  EXPECT_EQ(c.close(), 0);  // nothing held any more
  EXPECT_EQ(closer.closed, (std::vector<int>{1000, 1001}));
}

}  // namespace
}  // namespace korvel::test
