// The display draws again only what changed since the last frame. Whatever the window went
// through, the screen must be exactly what drawing the whole window gives, and a tick that
// changes the clock hands the surface the clock's cells only.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/terminal/message_box.h"
#include "screen_fixture.h"

namespace korvel::test {
namespace {

// The window (and the boxes over it) drawn whole, as a new display draws it.
CellBuffer Whole(const WindowUi& ui, const std::vector<Modal*>& modals) {
  CellBuffer b(80, 25);
  ui.Draw(b);
  for (Modal* m : modals) m->Draw(b);
  return b;
}

void ExpectWhole(const ScreenFixture& f, const std::vector<Modal*>& modals,
                 const std::string& after) {
  const CellBuffer want = Whole(f.ui, modals);
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x)
      if (!(f.screen.At(x, y) == want.Get(x, y))) {
        ADD_FAILURE() << "after " << after << ": cell " << x << "," << y
                      << " differs\n  row:  " << f.screen.Row(y) << "\n  want: " << want.Row(y);
        return;
      }
  int cx = -1, cy = -1;
  if (modals.empty())
    f.ui.Caret(cx, cy);
  else
    modals.back()->Caret(cx, cy);
  EXPECT_EQ(f.screen.caret().visible, cx >= 0) << "after " << after;
  if (cx >= 0) {
    EXPECT_EQ(f.screen.caret().x, cx) << "after " << after;
    EXPECT_EQ(f.screen.caret().y, cy) << "after " << after;
  }
}

// Counts the cells handed to the screen.
class CountingScreen : public MemoryScreen {
 public:
  void Put(int x, int y, const Cell& c) override {
    ++puts;
    MemoryScreen::Put(x, y, c);
  }
  int puts = 0;
};

// A box that shows how many keys it took, over the relay names and the lists.
class KeyCountBox : public Modal {
 public:
  explicit KeyCountBox(std::string title) : title_(std::move(title)) {}
  void Draw(CellBuffer& b) override {
    b.Fill(10, 5, 30, 12, Cell{});
    b.Text(12, 6, title_, kFg, kBg);
    b.Text(12, 8, "keys: " + std::to_string(keys_), kFg, kBg);
  }
  void OnKey(const Key&) override { ++keys_; }
  bool Done() const override { return false; }

 private:
  std::string title_;
  int keys_ = 0;
};

TEST(Display, ATickThatChangesTheClockHandsOverTheClocksCellsOnly) {
  Form1 form;
  WindowUi ui{WindowView{form.window, form.menus, form.drawOrder, form.tabOrder}};
  CountingScreen screen;
  Display display{screen};
  form.Frame1.SetVisible(true);
  form.Frame2.SetVisible(true);
  form.List1.SetVisible(true);
  form.List2.SetVisible(true);
  ui.FocusFirst();
  form.Text1.SetText("12:00:00");
  display.Show(ui, {});
  EXPECT_EQ(screen.puts, 80 * 25);

  // Nothing changed: nothing is handed over, and the surface still gets its Flush (it may
  // have an update waiting for a terminal that stalled).
  screen.puts = 0;
  const int flushes = screen.flushes();
  display.Show(ui, {});
  EXPECT_EQ(screen.puts, 0);
  EXPECT_EQ(screen.flushes(), flushes + 1);

  // The clock (11 x 2 cells at column 2, row 19) changed.
  form.Text1.SetText("12:00:01");
  display.Show(ui, {});
  EXPECT_EQ(screen.puts, 11 * 2);
  EXPECT_EQ(Cells(screen, 2, 19, 11), "12:00:01   ");
}

TEST(Display, EveryChangeOfTheWindowShowsAsTheWholeWindowDrawnAgain) {
  ScreenFixture f;
  std::vector<std::unique_ptr<Modal>> boxes;
  std::vector<Modal*> modals;
  std::mt19937 random(20261225);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto time = [&] {
    return std::to_string(10 + pick(14)) + ":" + std::to_string(10 + pick(50)) + ":00";
  };
  Form1& w = f.form;
  // clang-format off
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
    {"the clock",            [&] { w.Text1.SetText(time()); }},
    {"the countdown",        [&] { w.Text2.SetText(pick(4) ? time() : ""); }},
    {"the file name",        [&] { w.Label1.caption = pick(2) ? "/home/user/porch.txt" : "x"; }},
    {"an indicator",         [&] { w.chkg[pick(8)].value = pick(3); }},
    {"a Next Output box",    [&] { w.chk[pick(8)].value = pick(3); }},
    {"a relay name",         [&] { w.relaycap[pick(8)].SetText(pick(2) ? "Pump" : "Gate lamp"); }},
    {"a button's caption",   [&] { w.Command1.caption = pick(2) ? "Reset" : "Again"; }},
    {"events added",         [&] { for (int i = 0; i < 3; ++i) w.List1.AddItem(time()), w.List2.AddItem(" " + std::to_string(i)); }},
    {"an event removed",     [&] { const int i = pick(w.List1.Count() + 1); w.List1.RemoveItem(i); w.List2.RemoveItem(i); }},
    {"the events cleared",   [&] { if (pick(4) == 0) { w.List1.Clear(); w.List2.Clear(); } }},
    {"an event selected",    [&] { w.List1.SetSelected(pick(w.List1.Count() + 1) - 1); }},
    {"a list scrolled",      [&] { (pick(2) ? w.List1 : w.List2).ScrollTo(pick(w.List1.Count() + 1)); }},
    {"a list shown",         [&] { w.List1.SetVisible(pick(4)); w.List2.SetVisible(pick(4)); }},
    {"a panel shown",        [&] { w.Frame1.SetVisible(pick(2)); w.Frame2.SetVisible(pick(2)); }},
    {"the settings shown",   [&] { w.Frame3.SetVisible(pick(3) == 0); }},
    {"the settings moved",   [&] { w.Frame3.Move(pick(10), pick(4)); }},
    {"please wait shown",    [&] { w.Frame4.SetVisible(pick(4) == 0); }},
    {"the marker",           [&] { w.window.marker = pick(2) ? "[port?]" : ""; }},
    {"the caption",          [&] { w.window.caption = pick(4) ? "Korvel" : "Korvel - porch"; }},
    {"the focus moved",      [&] { f.Press(pick(2) ? Key::Tab : Key::BackTab); }},
    {"a key typed",          [&] { f.Type(pick(2) ? "7" : "ä"); }},
    {"a long text typed",    [&] { f.Type("a text longer than any box of the window is wide"); }},
    {"the caret moved",      [&] { f.Press(pick(2) ? Key::Left : pick(2) ? Key::Home : Key::End); }},
    {"a menu item checked",  [&] { w.mnSendp.checked = !w.mnSendp.checked; }},
    {"a menu opened",        [&] { f.Alt(pick(2) ? 'F' : 'S'); }},
    {"a menu key",           [&] { f.Press(pick(2) ? Key::Down : Key::Right); }},
    {"a menu closed",        [&] { f.Press(Key::Esc); }},                                // size - 5
    {"the next box shown",   [&] {  // one closed and the next opened before a frame
       if (modals.empty()) return;
       boxes.back() = std::make_unique<KeyCountBox>(pick(2) ? "next" : "");
       modals.back() = boxes.back().get(); }},
    {"a key to the box",     [&] { if (!modals.empty()) modals.back()->TakeKey(Key{}); }},
    {"a box opened",         [&] {
       if (pick(2)) boxes.push_back(std::make_unique<MessageModal>("Saved."));
       else boxes.push_back(std::make_unique<KeyCountBox>(""));
       modals.push_back(boxes.back().get()); }},
    {"a box closed",         [&] { if (!modals.empty()) { modals.pop_back(); boxes.pop_back(); } }},  // size - 2
    {"the terminal redrawn", [&] { f.screen.Resize(80, 25); f.display.Invalidate(); }},
  };
  // clang-format on
  w.List1.SetVisible(true);
  w.List2.SetVisible(true);
  f.ui.FocusFirst();
  f.display.Show(f.ui, modals);
  for (int step = 0; step < 5000 && !::testing::Test::HasFailure(); ++step) {
    // Menus and boxes stay open for a step or two, as they do in use: the window mostly
    // changes with none open.
    const auto& change = !modals.empty() && pick(4) == 0 ? changes[changes.size() - 2]
                         : f.ui.menu().IsOpen() && pick(2)
                             ? changes[changes.size() - 5]
                             : changes[static_cast<size_t>(pick(static_cast<int>(changes.size())))];
    change.second();
    if (modals.empty()) f.ui.KeepFocusInSight();
    f.display.Show(f.ui, modals);
    ExpectWhole(f, modals, std::string(change.first) + " (step " + std::to_string(step) + ")");
  }
}

TEST(Display, ATerminalTooSmallGetsTheNoticeAndTheWholeWindowWhenLargeAgain) {
  ScreenFixture f;
  f.Draw();
  f.screen.Resize(60, 20);
  f.Draw();
  EXPECT_EQ(Cells(f.screen, 0, 0, 6), "Korvel");
  f.form.Text1.SetText("12:00:00");  // meanwhile, under the notice
  f.Draw();
  f.screen.Resize(80, 25);
  f.Draw();
  ExpectWhole(f, {}, "the terminal grew");
}

}  // namespace
}  // namespace korvel::test
