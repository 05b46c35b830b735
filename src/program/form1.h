#pragma once
// Form1, the program's one window: every control by name, in its initial state.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls.h"

namespace korvel {

// Eight controls of one kind, indices 0 to 7, used as form.chk[j].value.
template <class T>
class ControlArray {
 public:
  T& operator[](int i) { return *items_.at(static_cast<size_t>(i)); }
  const T& operator[](int i) const { return *items_.at(static_cast<size_t>(i)); }
  void Add(std::unique_ptr<T> c) { items_.push_back(std::move(c)); }
  int size() const { return static_cast<int>(items_.size()); }

 private:
  std::vector<std::unique_ptr<T>> items_;
};

// The check-box arrays chk, chko and chkg show a byte with element j for bit 7 - j (the top
// box is bit 0); a checked box is a set bit (a grayed one adds nothing).
constexpr int BitOfBox(int j) { return 7 - j; }
// The box that shows relay index r (bit r).
constexpr int BoxOfRelay(int r) { return 7 - r; }
// Sets the eight boxes to show byte (checked or unchecked).
void ShowByteInBoxes(ControlArray<CheckBox>& boxes, int byte);
// The byte the eight boxes show.
uint8_t ByteInBoxes(const ControlArray<CheckBox>& boxes);

class Form1 {
 public:
  Form1();
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  Window window{"Korvel"};

  // On the window.
  ControlArray<TextBox> relaycap;  // relay names, element r for relay index r
  ControlArray<CheckBox> chkg;     // relay indicators, element j shows bit 7 - j
  ListBox List1{"List1", 24, 0, 12, 15, true};
  ListBox List2{"List2", 35, 0, 8, 15, false};
  Frame Frame1{"Frame1", 43, 0, 21, 15, "Next Output"};
  Frame Frame2{"Frame2", 64, 0, 10, 15, "Output"};
  Button Command1{"Command1", 41, 19, 16, 3, "Reset"};
  Label Label1{"Label1", 36, 15, 40, 1, "Label1", Align::Left};
  Label Label6{"Label6", 11, 16, 12, 1, "Time to go", Align::Center};
  Label Label7{"Label7", 24, 16, 12, 1, "Next Time", Align::Center};
  Label Label5{"Label5", 0, 16, 7, 1, "Time", Align::Center};
  Label Label9{"Label9", 14, 19, 11, 1, "Last Data Sent", Align::Right};
  Label Label8{"Label8", 0, 19, 12, 1, "Last Time Sent", Align::Center};
  Label Label2{"Label2", 0, 20, 11, 1, "", Align::Center};
  Label Label3{"Label3", 14, 20, 11, 1, "", Align::Center};
  TextBox Text2{"Text2", 12, 17, 12, 2, "", false};
  TextBox Text4{"Text4", 25, 17, 11, 2, "", false};
  Frame Frame3{"Frame3", 6, 0, 57, 14, "Settings"};
  Button Command9{"Command9", 57, 19, 13, 3, "Exit"};
  Button Command10{"Command10", 29, 19, 12, 3, "Help"};
  Timer Timer1{"Timer1", 300};
  TextBox Text1{"Text1", 1, 17, 11, 2, "", false};
  Frame Frame4{"Frame4", 10, 3, 35, 11, ""};
  Button Command8{"Command8", 41, 16, 16, 3, "Send Previous"};
  Button Command5{"Command5", 57, 16, 13, 3, "Send Next"};

  // Inside Frame1, "Next Output".
  ControlArray<CheckBox> chk;  // element j shows bit 7 - j; captioned with the relay names
  TextBox Text6{"Text6", 1, 8, 6, 1, "Text6", true};
  Button Command4{"Command4", 0, 9, 12, 3, "Set Next"};
  Button Command7{"Command7", 12, 9, 7, 3, "Send"};

  // Inside Frame2, "Output".
  ControlArray<CheckBox> chko;  // the manual byte, element j is bit 7 - j
  TextBox Text7{"Text7", 0, 8, 6, 1, "Text7", true};
  Button Command6{"Command6", 0, 9, 6, 3, "Send"};

  // Inside Frame3, "Settings": setting lines 0 to 9.
  TextBox Text3{"Text3", 18, 0, 37, 1, "Text3", true};
  TextBox Text8{"Text8", 18, 1, 37, 1, "Text8", true};
  TextBox Text9{"Text9", 18, 2, 37, 1, "Text9", true};
  TextBox Text10{"Text10", 18, 3, 37, 1, "Text10", true};
  TextBox Text11{"Text11", 18, 4, 37, 1, "Text11", true};
  TextBox Text12{"Text12", 18, 5, 37, 1, "Text12", true};
  TextBox Text13{"Text13", 18, 6, 37, 1, "Text13", true};
  TextBox Text14{"Text14", 18, 7, 37, 1, "Text14", true};
  TextBox Text15{"Text15", 18, 8, 37, 1, "Text15", true};
  TextBox Text16{"Text16", 18, 9, 37, 1, "Text16", true};
  Button Command2{"Command2", 1, 9, 10, 3, "Done"};
  Button Command3{"Command3", 1, 6, 10, 3, "Save"};
  Label Label10{"Label10", 0, 0, 17, 1, "LPT Port (Dec.)", Align::Left};
  Label Label12{"Label12", 0, 2, 14, 1, "Send Previous on Start", Align::Left};
  Label Label11{"Label11", 0, 1, 15, 1, "Time File", Align::Left};

  // Inside Frame4, the please-wait box.
  TextBox Text5{"Text5", 2,   1,
                29,      7,   "Please wait while files are loaded and time relay data is processed",
                true,    true};

  // The menu bar.
  MenuItem mnOpen{"mnOpen", "Open", "Ctrl+O", 'O', true};
  MenuItem mnSave{"mnSave", "Save", "", 0, false};
  MenuItem mnSaveAs{"mnSaveAs", "Save As", "", 0, false};
  MenuItem mnShell{"mnShell", "Shell", "Ctrl+L", 'L', true};
  MenuItem mnExit{"mnExit", "Exit", "Ctrl+E", 'E', true};
  MenuItem mnSendp{"mnSendp", "Send Previous on Start", "", 0, true};
  MenuItem mnOptions{"mnOptions", "Options", "Ctrl+S", 'S', true};
  MenuItem mnSendn{"mnSendn", "Send Next", "Ctrl+N", 'N', true};
  MenuItem mnSendpp{"mnSendpp", "Send Previous", "Ctrl+P", 'P', true};
  MenuItem mnReset{"mnReset", "Reset", "Ctrl+R", 'R', true};
  MenuItem mnHhelp{"mnHhelp", "Help", "Ctrl+H", 'H', true};
  MenuItem mnAbout{"mnAbout", "About Korvel", "Ctrl+A", 'A', true};
  std::vector<Menu> menus;  // mnFile, mnSettings, mnSend, mnHelp

  // The ten settings text boxes in the order of setting lines 0 to 9.
  std::array<TextBox*, 10> settingBoxes{};
  // Controls that take the focus with Tab, in order (hidden ones are skipped when moving).
  std::vector<Control*> tabOrder;
  // Controls placed directly on the window, drawn in this order; frames draw their
  // children, and Frame3 and Frame4 come last so they are drawn above what they overlap.
  std::vector<Control*> drawOrder;
  // Every control, for lookups by name and hit tests.
  std::vector<Control*> all;

  Control* Find(const std::string& name) const;
  MenuItem* FindMenuItem(const std::string& name);
};

}  // namespace korvel
