// The list keys and the Tab order's round, which the window and the file dialog share.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/control_keys.h"

namespace korvel::test {
namespace {

TEST(ListKeys, MoveTheSelectionWithinTheList) {
  struct Case {
    Key::Type key;
    int selected, count, page;
    std::optional<int> to;
  } cases[] = {
      {Key::Up, 5, 30, 13, 4},
      {Key::Up, 0, 30, 13, 0},
      {Key::Down, 5, 30, 13, 6},
      {Key::Down, 29, 30, 13, 29},
      {Key::PageUp, 20, 30, 13, 7},
      {Key::PageUp, 12, 30, 13, 0},
      {Key::PageDown, 5, 30, 13, 18},
      {Key::PageDown, 20, 30, 13, 29},
      {Key::Home, 20, 30, 13, 0},
      {Key::End, 3, 30, 13, 29},
      // No selection yet.
      {Key::Up, -1, 30, 13, 0},
      {Key::Down, -1, 30, 13, 0},
      {Key::PageUp, -1, 30, 13, 0},
      {Key::PageDown, -1, 30, 13, 13},
      {Key::PageDown, -1, 5, 13, 4},
      {Key::End, -1, 30, 13, 29},
      // One row.
      {Key::Down, 0, 1, 13, 0},
      {Key::PageDown, 0, 1, 13, 0},
      // An empty list, and keys that are not list keys.
      {Key::Down, -1, 0, 13, std::nullopt},
      {Key::End, -1, 0, 13, std::nullopt},
      {Key::Left, 5, 30, 13, std::nullopt},
      {Key::Enter, 5, 30, 13, std::nullopt},
      {Key::Char, 5, 30, 13, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ListKeyTarget(c.key, c.selected, c.count, c.page), c.to)
        << "key " << c.key << " from " << c.selected << " of " << c.count;
}

TEST(TabRound, GoesRoundToTheNextControlTaken) {
  Button a{"A", 0, 0, 4, 1, "A"}, b{"B", 0, 1, 4, 1, "B"}, c{"C", 0, 2, 4, 1, "C"};
  const std::vector<Control*> order{&a, &b, &c};
  auto all = [](const Control&) { return true; };
  auto notB = [&](const Control& x) { return &x != &b; };
  auto onlyA = [&](const Control& x) { return &x == &a; };
  auto none = [](const Control&) { return false; };
  EXPECT_EQ(NextInTabOrder(order, &a, false, all), &b);
  EXPECT_EQ(NextInTabOrder(order, &c, false, all), &a);  // round from the last
  EXPECT_EQ(NextInTabOrder(order, &a, true, all), &c);   // and back from the first
  EXPECT_EQ(NextInTabOrder(order, &a, false, notB), &c);
  EXPECT_EQ(NextInTabOrder(order, &a, false, onlyA), &a);  // itself, last
  EXPECT_EQ(NextInTabOrder(order, nullptr, false, notB), &a);
  EXPECT_EQ(NextInTabOrder(order, nullptr, true, all), &c);
  EXPECT_EQ(NextInTabOrder(order, nullptr, true, [&](const Control& x) { return &x == &b; }), &b);
  EXPECT_EQ(NextInTabOrder(order, &b, false, none), nullptr);
  EXPECT_EQ(NextInTabOrder({}, nullptr, false, all), nullptr);
}

}  // namespace
}  // namespace korvel::test
