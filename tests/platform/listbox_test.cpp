// The list-box rules the program relies on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls.h"

namespace korvel {
namespace {

std::vector<std::string> Items(const ListBox& l) { return l.items(); }

TEST(ListBox, SortedInsertPutsEqualTextsTogether) {
  ListBox l("List1", 0, 0, 12, 15, true);
  for (const char* t : {"08:00:00", "07:00:00", "07:00:00", "23:59:59", "00:00:00", "07:00:00"})
    l.AddItem(t);
  EXPECT_EQ(Items(l), (std::vector<std::string>{"00:00:00", "07:00:00", "07:00:00", "07:00:00",
                                                "08:00:00", "23:59:59"}));
}

// An equal text goes after the equal ones already there: the row selected among them keeps
// its index, and a row after them moves down by one.
TEST(ListBox, AnEqualTextIsInsertedAfterTheEqualOnes) {
  ListBox l("List1", 0, 0, 12, 15, true);
  l.AddItem("07:00:00");
  l.AddItem("08:00:00");
  l.SetSelected(0);
  l.AddItem("07:00:00");
  EXPECT_EQ(l.selected(), 0);
  l.SetSelected(1);
  l.AddItem("07:00:00");  // after both: row 1 stays
  EXPECT_EQ(l.selected(), 1);
  EXPECT_EQ(Items(l), (std::vector<std::string>{"07:00:00", "07:00:00", "07:00:00", "08:00:00"}));
}

TEST(ListBox, SortedOrderIsByteOrder) {
  ListBox l("List1", 0, 0, 12, 15, true);
  for (const char* t : {"b", "B", "\xC3\xA9", "a", "10", "9", ":"}) l.AddItem(t);
  // Digits before ":" before upper case before lower case before bytes of 128 and more.
  EXPECT_EQ(Items(l), (std::vector<std::string>{"10", "9", ":", "B", "a", "b", "\xC3\xA9"}));
}

TEST(ListBox, UnsortedAppends) {
  ListBox l("List2", 0, 0, 8, 15, false);
  for (const char* t : {" 5", " 1", " 255", " 1"}) l.AddItem(t);
  EXPECT_EQ(Items(l), (std::vector<std::string>{" 5", " 1", " 255", " 1"}));
}

TEST(ListBox, ReadsOutsideTheListGiveEmptyText) {
  ListBox l("List2", 0, 0, 8, 15, false);
  EXPECT_EQ(l.Item(0), "");
  EXPECT_EQ(l.Item(-1), "");
  l.AddItem(" 3");
  EXPECT_EQ(l.Item(-1), "");
  EXPECT_EQ(l.Item(0), " 3");
  EXPECT_EQ(l.Item(1), "");
  EXPECT_EQ(l.Item(1000000), "");
}

TEST(ListBox, RemoveMovesLaterItemsUp) {
  ListBox l("List2", 0, 0, 8, 15, false);
  for (const char* t : {"a", "b", "c", "d"}) l.AddItem(t);
  l.SetSelected(3);
  l.RemoveItem(1);
  EXPECT_EQ(Items(l), (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_EQ(l.selected(), 2);  // still on "d"
  EXPECT_EQ(l.Item(l.selected()), "d");
}

TEST(ListBox, SelectingADifferentRowRunsTheClickOnceSameRowNever) {
  ListBox l("List1", 0, 0, 12, 15, true);
  int clicks = 0;
  l.onClick = [&] { ++clicks; };
  for (const char* t : {"a", "b", "c"}) l.AddItem(t);
  EXPECT_EQ(clicks, 0);  // adding runs no click
  l.SetSelected(1);
  EXPECT_EQ(clicks, 1);
  l.SetSelected(1);
  EXPECT_EQ(clicks, 1);
  l.SetSelected(2);
  EXPECT_EQ(clicks, 2);
  // Rows past either end are refused without a click and without a failure.
  l.SetSelected(3);
  l.SetSelected(-2);
  EXPECT_EQ(l.selected(), 2);
  EXPECT_EQ(clicks, 2);
}

TEST(ListBox, NestedClickHandlingRunsOncePerSide) {
  // The two event lists' click commands select each other's row; the nested call finds the
  // first list already on that row and stops there.
  ListBox list1("List1", 0, 0, 12, 15, true), list2("List2", 0, 0, 8, 15, false);
  std::vector<std::string> log;
  list1.onClick = [&] {
    log.push_back("List1 sees " + std::to_string(list1.selected()));
    list2.SetSelected(list1.selected());
    log.push_back("List1 done, List2 on " + std::to_string(list2.selected()));
  };
  list2.onClick = [&] {
    log.push_back("List2 sees " + std::to_string(list2.selected()));
    list1.SetSelected(list2.selected());
  };
  for (int i = 0; i < 5; ++i) {
    list1.AddItem("0" + std::to_string(i) + ":00:00");
    list2.AddItem(" " + std::to_string(i));
  }
  list2.SetSelected(3);
  EXPECT_EQ(log,
            (std::vector<std::string>{"List2 sees 3", "List1 sees 3", "List1 done, List2 on 3"}));
  log.clear();
  list1.SetSelected(3);  // already there: nothing runs
  EXPECT_TRUE(log.empty());
  list1.SetSelected(0);
  EXPECT_EQ(log,
            (std::vector<std::string>{"List1 sees 0", "List2 sees 0", "List1 done, List2 on 0"}));
}

TEST(ListBox, ClearSetsNoSelectionWithoutAClick) {
  ListBox l("List1", 0, 0, 12, 15, true);
  int clicks = 0;
  l.onClick = [&] { ++clicks; };
  for (int i = 0; i < 20; ++i) l.AddItem(std::to_string(i + 10));
  l.SetSelected(19);
  EXPECT_GT(l.topIndex(), 0);
  clicks = 0;
  l.Clear();
  EXPECT_EQ(l.selected(), -1);
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.topIndex(), 0);
  EXPECT_EQ(clicks, 0);
  // After refilling, row 0 is a change from -1 and clicks.
  l.AddItem("x");
  l.SetSelected(0);
  EXPECT_EQ(clicks, 1);
}

TEST(ListBox, SelectionScrollsIntoView) {
  ListBox l("List1", 0, 0, 12, 15, true);  // 13 rows inside the border
  for (int i = 0; i < 40; ++i) l.AddItem(std::to_string(100 + i));
  struct Case {
    int select, top;
  } cases[] = {{12, 0}, {13, 1}, {39, 27}, {27, 27}, {26, 26}, {0, 0}};
  for (const Case& c : cases) {
    l.SetSelected(c.select);
    EXPECT_EQ(l.topIndex(), c.top) << "select " << c.select;
  }
}

TEST(ListBox, HidingKeepsItemsAndSelection) {
  ListBox l("List2", 0, 0, 8, 15, false);
  l.AddItem("a");
  l.AddItem("b");
  l.SetSelected(1);
  l.SetVisible(false);
  EXPECT_FALSE(l.Shown());
  EXPECT_EQ(l.Count(), 2);
  EXPECT_EQ(l.selected(), 1);
}

TEST(ListBox, SortedInsertBeforeTheSelectionKeepsTheSelectedItem) {
  ListBox l("List1", 0, 0, 12, 15, true);
  int clicks = 0;
  l.onClick = [&] { ++clicks; };
  l.AddItem("10:00:00");
  l.AddItem("12:00:00");
  l.SetSelected(1);
  clicks = 0;
  l.AddItem("09:00:00");
  EXPECT_EQ(l.Item(l.selected()), "12:00:00");
  EXPECT_EQ(clicks, 0);
}

TEST(TextBox, EditingKeepsCrLfTogetherAndUtf8Whole) {
  TextBox t("Text5", 0, 0, 29, 7, "ab\r\ncd", true, true);
  t.SetCaret(4);  // before "c"
  t.CaretLeft();  // over the whole line break
  EXPECT_EQ(t.caret(), 2u);
  t.CaretRight();
  EXPECT_EQ(t.caret(), 4u);
  t.Backspace();  // removes CR LF at once
  EXPECT_EQ(t.text(), "abcd");
  t.SetText("x\xC3\xA9y");
  t.CaretEnd();
  t.CaretLeft();
  t.Backspace();  // the two bytes of the accented letter
  EXPECT_EQ(t.text(), "xy");
  t.CaretHome();
  t.Delete();
  EXPECT_EQ(t.text(), "y");
  t.Insert("\xE2\x82\xAC");
  EXPECT_EQ(t.text(), "\xE2\x82\xACy");
  t.SetText("a\r\nb");
  t.SetCaret(2);  // between CR and LF: moved before the pair
  EXPECT_EQ(t.caret(), 1u);
}

}  // namespace
}  // namespace korvel
