// Time files loaded into the schedule table and built into the event list: the table of
// fixture files, each with the table, counts, names and events it must give.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "schedule/builder.h"
#include "schedule/loader.h"
#include "schedule_test_util.h"

namespace korvel::test {
namespace {

struct LoadCase {
  const char* name;
  std::string file;
  std::map<int, std::vector<std::string>> rows;  // rows not listed are empty
  std::array<int, 9> counts;
  std::vector<std::string> names;
  std::vector<std::string> times;  // List1 after the build
  std::vector<std::string> bytes;  // List2 after the build
};

// Test names in failure reports instead of the bytes of the case.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kPorchPump = {"1",    "Porch lamp",        "18:00:00 23:30:00", "2",
                                             "Pump", "06:00:00 06:15:00", "18:00:00 18:15:00"};

std::vector<std::string> Entries(int n) {
  std::vector<std::string> out;
  for (int h = 0; h < n; ++h) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:00:00 %02d:30:00", h, h);
    out.push_back(buf);
  }
  return out;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<LoadCase> Cases() {
  std::vector<LoadCase> c;
  c.push_back({"PorchLampAndPump",
               CrLfLines(kPorchPump),
               {{0, {"18:00:00 23:30:00"}}, {1, {"06:00:00 06:15:00", "18:00:00 18:15:00"}}},
               {0, 1, 2, 0, 0, 0, 0, 0, 0},
               DefaultNamesWith({{0, "Porch lamp"}, {1, "Pump"}}),
               {"06:00:00", "06:15:00", "18:00:00", "18:15:00", "23:30:00"},
               {" 2", " 0", " 3", " 1", " 0"}});
  c.push_back({"PorchLampAndPumpLfOnly",
               LfLines(kPorchPump),
               {{0, {"18:00:00 23:30:00"}}, {1, {"06:00:00 06:15:00", "18:00:00 18:15:00"}}},
               {0, 1, 2, 0, 0, 0, 0, 0, 0},
               DefaultNamesWith({{0, "Porch lamp"}, {1, "Pump"}}),
               {"06:00:00", "06:15:00", "18:00:00", "18:15:00", "23:30:00"},
               {" 2", " 0", " 3", " 1", " 0"}});
  c.push_back({"EmptyLinesAtTheEndChangeNothing",
               CrLfLines(kPorchPump) + "\r\n\r\n",
               {{0, {"18:00:00 23:30:00"}}, {1, {"06:00:00 06:15:00", "18:00:00 18:15:00"}}},
               {0, 1, 2, 0, 0, 0, 0, 0, 0},
               DefaultNamesWith({{0, "Porch lamp"}, {1, "Pump"}}),
               {"06:00:00", "06:15:00", "18:00:00", "18:15:00", "23:30:00"},
               {" 2", " 0", " 3", " 1", " 0"}});
  // The lone x starts a block for the row of the next relay; its value 0 sends the next
  // regular block to row 0, over the first block's name and entry.
  c.push_back({"StrayOneCharacterLine",
               CrLfLines({"1", "Alpha", "01:00:00 02:00:00", "x", "Beta", "03:00:00 04:00:00", "2",
                          "Gamma", "05:00:00 06:00:00"}),
               {{0, {"05:00:00 06:00:00"}}, {1, {"03:00:00 04:00:00"}}},
               {1, 1, 0, 0, 0, 0, 0, 0, 0},
               DefaultNamesWith({{0, "Gamma"}, {1, "Beta"}}),
               {"05:00:00", "06:00:00"},
               {" 1", " 0"}});
  // The empty line resets the pending relay number: the next block goes to row 0.
  c.push_back({"EmptyLineInsideBlock",
               CrLfLines({"1", "Alpha", "01:00:00 02:00:00", "", "2", "Beta", "03:00:00 04:00:00"}),
               {{0, {"03:00:00 04:00:00"}}},
               {1, 1, 0, 0, 0, 0, 0, 0, 0},
               DefaultNamesWith({{0, "Beta"}}),
               {"03:00:00", "04:00:00"},
               {" 1", " 0"}});
  // An empty line right after a name is the item after the name and is dropped; it does
  // not reset the pending relay number, so the next block still goes to row 1.
  c.push_back({"EmptyLineAfterName",
               CrLfLines({"1", "Alpha", "", "01:00:00 02:00:00", "2", "Beta", "03:00:00 04:00:00"}),
               {{0, {"01:00:00 02:00:00"}}, {1, {"03:00:00 04:00:00"}}},
               {0, 1, 1, 0, 0, 0, 0, 0, 0},
               DefaultNamesWith({{0, "Alpha"}, {1, "Beta"}}),
               {"01:00:00", "02:00:00", "03:00:00", "04:00:00"},
               {" 1", " 0", " 2", " 0"}});
  // The block without entries swallows the relay number 2 as the item after its name; the
  // next name becomes an entry of its own (on and off text both "Beta").
  c.push_back({"BlockWithoutEntries",
               CrLfLines({"1", "Alpha", "2", "Beta", "01:00:00 02:00:00", "3", "Gamma",
                          "03:00:00 04:00:00"}),
               {{0, {"Beta", "01:00:00 02:00:00"}}, {1, {"03:00:00 04:00:00"}}},
               {0, 2, 1, 0, 0, 0, 0, 0, 0},
               DefaultNamesWith({{0, "Alpha"}, {1, "Gamma"}}),
               {"01:00:00", "02:00:00", "03:00:00", "04:00:00", "Beta"},
               {" 1", " 0", " 2", " 0", " 0"}});
  // Blocks 3, 1, 2: rows 0, 3 and 1, counts in slots 3, 1 and 2. Row 2 reads the count of
  // slot 3 but holds nothing: it adds no event (no empty time texts). Row 3's entry has no
  // count in slot 4 and is not read.
  c.push_back({"BlocksThreeOneTwo",
               CrLfLines({"3", "Gamma", "01:00:00 02:00:00", "1", "Alpha", "03:00:00 04:00:00", "2",
                          "Beta", "05:00:00 06:00:00"}),
               {{0, {"01:00:00 02:00:00"}}, {1, {"05:00:00 06:00:00"}}, {3, {"03:00:00 04:00:00"}}},
               {0, 1, 1, 1, 0, 0, 0, 0, 0},
               DefaultNamesWith({{0, "Gamma"}, {1, "Beta"}, {3, "Alpha"}}),
               {"01:00:00", "02:00:00", "05:00:00", "06:00:00"},
               {" 1", " 0", " 2", " 0"}});
  // Entries before the first block go to row 0 (count in slot 0); the first block then
  // overwrites row 0 from entry 0 on, and its count 1 hides the leftover entry 1.
  c.push_back(
      {"EntriesBeforeFirstBlock",
       CrLfLines({"01:00:00 02:00:00", "03:00:00 04:00:00", "1", "Alpha", "05:00:00 06:00:00"}),
       {{0, {"05:00:00 06:00:00", "03:00:00 04:00:00"}}},
       {2, 1, 0, 0, 0, 0, 0, 0, 0},
       DefaultNamesWith({{0, "Alpha"}}),
       {"05:00:00", "06:00:00"},
       {" 1", " 0"}});
  // A comma makes two entries of eight characters, each on and off at the same time.
  c.push_back({"EntrySplitByComma",
               CrLfLines({"1", "Alpha", "07:00:00,08:00:00"}),
               {{0, {"07:00:00", "08:00:00"}}},
               {0, 2, 0, 0, 0, 0, 0, 0, 0},
               DefaultNamesWith({{0, "Alpha"}}),
               {"07:00:00", "08:00:00"},
               {" 0", " 0"}});
  // The porch lamp is on over midnight: it stays on through the pump's early events.
  c.push_back({"OvernightBesideEarlyMorning",
               LfLines({"1", "Porch", "22:00:00 06:00:00", "2", "Pump", "05:00:00 05:30:00"}),
               {{0, {"22:00:00 06:00:00"}}, {1, {"05:00:00 05:30:00"}}},
               {0, 1, 1, 0, 0, 0, 0, 0, 0},
               DefaultNamesWith({{0, "Porch"}, {1, "Pump"}}),
               {"05:00:00", "05:30:00", "06:00:00", "22:00:00"},
               {" 3", " 1", " 0", " 1"}});
  {
    std::vector<std::string> times, bytes;
    for (const auto& e : Entries(21)) {
      times.push_back(e.substr(0, 8));
      times.push_back(e.substr(9));
      bytes.push_back(" 1");
      bytes.push_back(" 0");
    }
    c.push_back({"TwentyOneEntries",
                 CrLfLines(Concat({"1", "Alpha"}, Entries(21))),
                 {{0, Entries(21)}},
                 {0, 21, 0, 0, 0, 0, 0, 0, 0},
                 DefaultNamesWith({{0, "Alpha"}}),
                 times,
                 bytes});
  }
  c.push_back({"EmptyFile", "", {}, {0, 0, 0, 0, 0, 0, 0, 0, 0}, DefaultNamesWith({}), {}, {}});
  // A Ctrl-Z ends the file: what follows it is not read.
  c.push_back({"CtrlZEndsTheFile",
               CrLfLines({"1", "Alpha", "01:00:00 02:00:00"}) + "\x1a" + CrLfLines({"2", "Beta"}),
               {{0, {"01:00:00 02:00:00"}}},
               {0, 1, 0, 0, 0, 0, 0, 0, 0},
               DefaultNamesWith({{0, "Alpha"}}),
               {"01:00:00", "02:00:00"},
               {" 1", " 0"}});
  // A file saved by a Windows editor starts with a UTF-8 byte-order mark: it is no part of
  // the first relay number, so the file loads as without it.
  c.push_back({"ByteOrderMarkAtTheStart",
               "\xEF\xBB\xBF" + CrLfLines(kPorchPump),
               {{0, {"18:00:00 23:30:00"}}, {1, {"06:00:00 06:15:00", "18:00:00 18:15:00"}}},
               {0, 1, 2, 0, 0, 0, 0, 0, 0},
               DefaultNamesWith({{0, "Porch lamp"}, {1, "Pump"}}),
               {"06:00:00", "06:15:00", "18:00:00", "18:15:00", "23:30:00"},
               {" 2", " 0", " 3", " 1", " 0"}});
  c.push_back({"ByteOrderMarkAtTheStartLfOnly",
               "\xEF\xBB\xBF" + LfLines({"1", "Lamp", "18:00:00 23:30:00"}),
               {{0, {"18:00:00 23:30:00"}}},
               {0, 1, 0, 0, 0, 0, 0, 0, 0},
               DefaultNamesWith({{0, "Lamp"}}),
               {"18:00:00", "23:30:00"},
               {" 1", " 0"}});
  // Anywhere else its bytes are text: here they are part of a name.
  c.push_back({"ByteOrderMarkLaterIsText",
               CrLfLines({"1", "\xEF\xBB\xBFLamp", "18:00:00 23:30:00"}),
               {{0, {"18:00:00 23:30:00"}}},
               {0, 1, 0, 0, 0, 0, 0, 0, 0},
               DefaultNamesWith({{0, "\xEF\xBB\xBFLamp"}}),
               {"18:00:00", "23:30:00"},
               {" 1", " 0"}});
  // Inside quotes a line feed without a carriage return before it is dropped; the quoted
  // name ends at its closing quote.
  c.push_back({"LoneLfInsideAQuotedName",
               LfLines({"1", "\"Porch", "lamp\"", "18:00:00 23:30:00"}),
               {{0, {"18:00:00 23:30:00"}}},
               {0, 1, 0, 0, 0, 0, 0, 0, 0},
               DefaultNamesWith({{0, "Porchlamp"}}),
               {"18:00:00", "23:30:00"},
               {" 1", " 0"}});
  return c;
}

class LoadTable : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadTable, LoadsAndBuildsAsExpected) {
  const LoadCase& c = GetParam();
  ScheduleProgram sp;
  ProgramState& s = sp.s();
  // Leftovers of an earlier load, which this load must clear.
  for (auto& row : s.schedule.table) row.fill("99:99:99 99:99:99");
  s.schedule.entryCounts.fill(5);
  s.form.List1.AddItem("00:00:01");
  s.form.List2.AddItem(" 7");

  s.settingLines[1] = sp.dir.Write("time.txt", c.file);
  LoadTimeFile(s);

  EXPECT_TRUE(sp.p.messages.shown.empty());
  EXPECT_TRUE(sp.p.fileDialog.calls.empty());
  EXPECT_EQ(s.form.Label1.caption, s.settingLines[1]);
  for (int r = 0; r < 8; ++r) {
    auto it = c.rows.find(r);
    EXPECT_EQ(RowEntries(s, r), it == c.rows.end() ? std::vector<std::string>{} : it->second)
        << "row " << r;
  }
  EXPECT_EQ(s.schedule.entryCounts, c.counts);
  EXPECT_EQ(Names(s), c.names);
  for (int r = 0; r < 8; ++r) EXPECT_EQ(s.form.chk[7 - r].caption, c.names[static_cast<size_t>(r)]);
  EXPECT_EQ(s.form.List1.Count(), 0);
  EXPECT_EQ(s.form.List2.Count(), 0);

  BuildTimeList(s);
  BuildByteList(s);
  EXPECT_EQ(s.form.List1.items(), c.times);
  EXPECT_EQ(s.form.List2.items(), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Files, LoadTable, ::testing::ValuesIn(Cases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(LoadTimeFile, TopNextOutputBoxCarriesTheNameOfRelayIndexZero) {
  ScheduleProgram sp;
  sp.s().settingLines[1] = sp.dir.Write("t.txt", CrLfLines(kPorchPump));
  LoadTimeFile(sp.s());
  EXPECT_EQ(sp.p.form.chk[7].caption, "Porch lamp");
  EXPECT_EQ(sp.p.form.chk[6].caption, "Pump");
  EXPECT_EQ(sp.p.form.chk[0].caption, "Relay No. 8");
}

TEST(LoadTimeFile, NamesOfALaterLoadKeepThoseItDoesNotRead) {
  ScheduleProgram sp;
  ProgramState& s = sp.s();
  s.settingLines[1] = sp.dir.Write("a.txt", CrLfLines(kPorchPump));
  LoadTimeFile(s);
  s.form.relaycap[4].SetText("Typed by hand");
  s.settingLines[1] = sp.dir.Write("b.txt", CrLfLines({"1", "Fountain", "10:00:00 11:00:00"}));
  LoadTimeFile(s);
  EXPECT_EQ(Names(s), DefaultNamesWith({{0, "Fountain"}, {1, "Pump"}, {4, "Typed by hand"}}));
  EXPECT_EQ(s.form.chk[3].caption, "Typed by hand");
  // The second file fills only row 0: row 1 is empty and its count is 0 again.
  EXPECT_EQ(s.schedule.entryCounts, (std::array<int, 9>{0, 1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(RowEntries(s, 1).empty());
}

TEST(LoadTimeFile, RelativePathIsTakenFromTheCurrentDirectory) {
  ScheduleProgram sp;
  sp.dir.Write("rel.tim", CrLfLines({"1", "Alpha", "01:00:00 02:00:00"}));
  sp.s().settingLines[1] = "rel.tim";
  LoadTimeFile(sp.s());
  EXPECT_TRUE(sp.p.messages.shown.empty());
  EXPECT_EQ(RowEntries(sp.s(), 0), std::vector<std::string>{"01:00:00 02:00:00"});
}

}  // namespace
}  // namespace korvel::test
