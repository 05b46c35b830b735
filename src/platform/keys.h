#pragma once
// Keyboard and mouse input as the event loop hands it on (the terminal's key decoder makes it
// from the bytes the terminal sends).
#include <string>

namespace korvel {

struct Key {
  // clang-format off
  enum Type {
    None, Char, Ctrl, Alt, Enter, Esc, Tab, BackTab, Backspace, Delete, Insert,
    Up, Down, Left, Right, PageUp, PageDown, Home, End, F1, F2, F3, F4, F5, F6, F7, F8, F9,
    F10, F11, F12, Mouse, Resize, Paste,
  };
  // clang-format on
  Type type = None;
  std::string text;    // Char: the bytes of the character typed, as the terminal sent them
                       // (UTF-8, or not). Paste: the pasted text, only the characters that
                       // could have been typed (no controls, no line breaks)
  char letter = 0;     // Ctrl and Alt: the letter, upper case ('S' for Ctrl+S). Backspace:
                       // 'H' for byte 8 from a terminal whose backspace key sends it, which
                       // is also Ctrl+H (a text box takes it as Backspace, the rest as Ctrl+H)
  int x = -1, y = -1;  // Mouse: the screen cell of a left-button press
};

}  // namespace korvel
