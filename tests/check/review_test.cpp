// What the window program says after a load whose file holds less than its writer meant: the
// checker's findings of the kinds a file caught half-way through a save gives, and no others.
#include "check/review.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/temp_dir.h"

namespace korvel::check {
namespace {

struct ReviewCase {
  const char* what;
  std::vector<std::string> lines;
  std::vector<std::string> said;  // the start of each line said, in order
};

// clang-format off
const ReviewCase kCases[] = {
    {"a whole file", {"1", "Porch lamp", "18:00:00 23:30:00", "2", "Pump", "06:00:00 06:15:00"}, {}},
    {"cut inside an entry", {"1", "Porch lamp", "18:00:00 23:3"}, {"line 3: the entry \"18:00:00 23:3\""}},
    {"a block without entries", {"1", "Porch lamp", "2", "Pump", "06:00:00 06:15:00"},
     {"line 1: relay 1 has no entry before the relay number on line 3", "line 4: the entry \"Pump\""}},
    // Style only: blocks out of order, a name too long for its box. Not said at a load.
    {"style only", {"2", "Pump", "06:00:00 06:15:00", "1", "A name far too long for the box", "18:00:00 23:30:00"}, {}},
};
// clang-format on

TEST(ReviewTimeFile, SaysWhatMakesTheScheduleOtherThanMeant) {
  for (const ReviewCase& c : kCases) {
    const std::vector<std::string> said = ReviewTimeFile(test::CrLfLines(c.lines));
    ASSERT_EQ(said.size(), c.said.size()) << c.what << ": " << ::testing::PrintToString(said);
    for (size_t i = 0; i < said.size(); ++i)
      EXPECT_EQ(said[i].rfind(c.said[i], 0), 0u) << c.what << ": " << said[i];
  }
}

TEST(ReviewTimeFile, ListsFiveFindingsAndCountsTheRest) {
  std::vector<std::string> lines = {"1", "Lamp"};
  for (int i = 0; i < 8; ++i) lines.push_back("1" + std::to_string(i) + ":00 11:00");
  const std::vector<std::string> said = ReviewTimeFile(test::CrLfLines(lines));
  ASSERT_EQ(said.size(), 6u) << ::testing::PrintToString(said);
  EXPECT_EQ(said[0].rfind("line 3: ", 0), 0u) << said[0];
  EXPECT_EQ(said[4].rfind("line 7: ", 0), 0u) << said[4];
  EXPECT_EQ(said[5], "and 3 more");
}

}  // namespace
}  // namespace korvel::check
