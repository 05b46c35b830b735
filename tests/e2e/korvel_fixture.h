#pragma once
// What the Korvel scenarios share: the staged binary, a scratch directory with a settings
// file and a time file whose events are hours away (so the program starts straight into a
// running schedule, with no message box and no port write), and checks of the window's
// fixed layout.
#include <time.h>

#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pty_harness.h"

namespace korvel::e2e {

// The time of day `seconds` from now, as hh:mm:ss (wrapping at midnight).
inline std::string TimeTextFromNow(int seconds) {
  time_t now = time(nullptr) + seconds;
  struct tm local;
  localtime_r(&now, &local);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

// Screen cells of a control at (left, top) of the window's inside area, as the window is
// laid out on the 80 x 25 screen: inside area from column 1, row 2.
struct ScreenBox {
  int col, row, width, height;
  bool Holds(Position p, int textWidth = 1) const {
    return p.row >= row && p.row < row + height && p.col >= col && p.col + textWidth <= col + width;
  }
};
inline ScreenBox WindowControl(int left, int top, int width, int height) {
  return {1 + left, 2 + top, width, height};
}

class KorvelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KORVEL_E2E_REQUIRE_PREREQUISITES();
    std::string why;
    binary_ = StagedKorvel(&why);
    ASSERT_FALSE(binary_.empty()) << why;
  }

  // korvel.ini naming time file `name` (port 888, send-previous-on-start off).
  void WriteSettings(const std::string& timeFile) {
    h_.WriteFile("korvel.ini", " 888\r\n" + (h_.Dir() / timeFile).string() + "\r\nno\r\n");
  }
  // A schedule whose only events lie hours ahead.
  void WriteQuietSetup() {
    h_.WriteFile("quiet.txt", "1\r\nQuiet lamp\r\n" + TimeTextFromNow(6 * 3600) + " " +
                                  TimeTextFromNow(7 * 3600) + "\r\n");
    WriteSettings("quiet.txt");
  }

  bool StartKorvel(std::vector<std::pair<std::string, std::string>> env = {}) {
    PtyHarness::Options options;
    options.program = binary_;
    options.env = std::move(env);
    return h_.Start(options);
  }

  // The main window as the finished program shows it: the caption in the title bar on row 0,
  // the four menu titles in order on row 1, the buttons of the bottom rows.
  ::testing::AssertionResult WindowShown(Millis timeout = kDefaultTimeout) {
    if (h_.WaitFor([&] { return WindowComplete(); }, timeout)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the main window did not appear\n" << h_.Dump();
  }
  bool WindowComplete() const {
    return h_.Row(0).find("Korvel") != std::string::npos && InOrder(h_.Row(1), {"File", "Settings", "Send", "Help"}) &&
           h_.Contains("Send Next") && h_.Contains("Send Previous") && h_.Contains("Reset") &&
           h_.Contains("Exit");
  }
  // Whether the words stand in text in this order, each as a whole word.
  static bool InOrder(const std::string& text, std::initializer_list<std::string_view> words) {
    size_t from = 0;
    for (std::string_view word : words) {
      size_t at = text.find(word, from);
      auto letter = [&](size_t i) { return i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])); };
      while (at != std::string::npos && ((at > 0 && letter(at - 1)) || letter(at + word.size()))) {
        at = text.find(word, at + 1);
      }
      if (at == std::string::npos) return false;
      from = at + word.size();
    }
    return true;
  }

  // Whether any menu item's key hint (Ctrl+letter) is on the screen: only an open menu shows
  // them (the help text writes "Ctrl + O" with blanks).
  bool MenuOpen() const {
    const std::string screen = h_.ScreenText();
    for (size_t at = screen.find("Ctrl+"); at != std::string::npos; at = screen.find("Ctrl+", at + 1)) {
      if (at + 5 < screen.size() && std::isupper(static_cast<unsigned char>(screen[at + 5]))) return true;
    }
    return false;
  }

  // The notice of a terminal below 80 x 25 (written with x or ×, blanks or none).
  bool TooSmallNoticeShown() const {
    for (const char* form : {"80 x 25", "80x25", "80 × 25", "80×25"}) {
      if (h_.Contains(form)) return true;
    }
    return false;
  }

  ::testing::AssertionResult EndsWith(ExitStatus expected, Millis timeout = kDefaultTimeout) {
    auto status = h_.WaitExit(timeout);
    if (!status) return ::testing::AssertionFailure() << "still running\n" << h_.Dump();
    if (*status != expected) {
      return ::testing::AssertionFailure() << *status << ", expected " << expected << "\n" << h_.Dump();
    }
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult TerminalRestored() {
    const TerminalState state = h_.Terminal();
    if (state.Restored()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "terminal left as " << state << "\n" << h_.Dump();
  }

  std::filesystem::path binary_;
  PtyHarness h_;
};

}  // namespace korvel::e2e
