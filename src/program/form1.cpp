/*
 * Builds the window's control arrays, puts controls into their frames and fills the lists used for
 * drawing, focus movement and lookup by name. Those lists and the menus point at the form's own
 * members, so they are valid only while the form lives. Frames must be filled before the full list
 * is gathered from the drawing order. Two helpers turn a byte into eight check boxes and back,
 * both through BitOfBox.
 */
#include "program/form1.h"

namespace korvel {

Form1::Form1() {
  for (int r = 0; r < 8; ++r)
    relaycap.Add(std::make_unique<TextBox>("relaycap(" + std::to_string(r) + ")", 1, 2 * r, 19, 1,
                                           "Relay No. " + std::to_string(r + 1), true));
  // Rows run upward so that each indicator sits beside its relay's name: chkg(2) is on row 10 and
  // shows bit 5, and relaycap(5) is on row 10 too.
  for (int j = 0; j < 8; ++j)
    chkg.Add(std::make_unique<CheckBox>("chkg(" + std::to_string(j) + ")", 20, 14 - 2 * j, 3, 1,
                                        "Check1"));
  for (int j = 0; j < 8; ++j)
    chk.Add(std::make_unique<CheckBox>(
        "chk(" + std::to_string(j) + ")", 1, 7 - j, 16, 1,
        "bit " + std::to_string(7 - j) + " pin " + std::to_string(9 - j)));
  for (int j = 0; j < 8; ++j)
    chko.Add(
        std::make_unique<CheckBox>("chko(" + std::to_string(j) + ")", 1, 7 - j, 3, 1, "Check1"));

  for (int j = 0; j < 8; ++j) Frame1.Add(chk[j]);
  Frame1.Add(Text6);
  Frame1.Add(Command4);
  Frame1.Add(Command7);

  for (int j = 0; j < 8; ++j) Frame2.Add(chko[j]);
  Frame2.Add(Text7);
  Frame2.Add(Command6);

  settingBoxes = {&Text3,  &Text8,  &Text9,  &Text10, &Text11,
                  &Text12, &Text13, &Text14, &Text15, &Text16};
  for (TextBox* t : settingBoxes) Frame3.Add(*t);
  Frame3.Add(Command2);
  Frame3.Add(Command3);
  Frame3.Add(Label10);
  Frame3.Add(Label12);
  Frame3.Add(Label11);

  Frame4.Add(Text5);

  for (Control* c : {static_cast<Control*>(&Frame1), static_cast<Control*>(&Frame2),
                     static_cast<Control*>(&Frame3), static_cast<Control*>(&Frame4),
                     static_cast<Control*>(&List1), static_cast<Control*>(&List2)})
    c->SetVisible(false);

  for (int r = 0; r < 8; ++r) drawOrder.push_back(&relaycap[r]);
  for (int j = 0; j < 8; ++j) drawOrder.push_back(&chkg[j]);
  for (Control* c : std::initializer_list<Control*>{
           &List1,    &List2,    &Command1, &Label1, &Label6, &Label7,   &Label5,    &Label9,
           &Label8,   &Label2,   &Label3,   &Text2,  &Text4,  &Command9, &Command10, &Text1,
           &Command8, &Command5, &Frame1,   &Frame2, &Frame3, &Frame4})
    drawOrder.push_back(c);

  tabOrder = {&Command5, &List1, &Command8, &List2, &Command1};
  for (int j = 0; j < 8; ++j) tabOrder.push_back(&chko[j]);
  for (TextBox* t : settingBoxes) tabOrder.push_back(t);
  for (Control* c : std::initializer_list<Control*>{&Command2, &Command3, &Command4, &Command6,
                                                    &Command7, &Command9, &Command10, &Text5})
    tabOrder.push_back(c);
  for (Control* c : tabOrder) c->SetTabStop(true);

  // Children are copied once and one level deep, so Find would miss a control added to a frame
  // after this loop.
  for (Control* c : drawOrder) {
    all.push_back(c);
    if (c->kind() == ControlKind::Frame)
      for (Control* child : static_cast<Frame*>(c)->children) all.push_back(child);
  }

  // F1 is Help as well as Ctrl+H, which is the backspace key on some terminals.
  mnHhelp.functionKey = 1;

  menus = {
      Menu{"mnFile", "File", {&mnOpen, &mnSave, &mnSaveAs, &mnShell, &mnExit}},
      Menu{"mnSettings", "Settings", {&mnSendp, &mnOptions}},
      Menu{"mnSend", "Send", {&mnSendn, &mnSendpp, &mnReset}},
      Menu{"mnHelp", "Help", {&mnHhelp, &mnAbout}},
  };
}

Control* Form1::Find(const std::string& name) const {
  for (Control* c : all)
    if (c->name() == name) return c;
  return nullptr;
}

// Matches the internal name, such as mnOpen, not the caption; a menu's own name, such as mnFile,
// gives null.
MenuItem* Form1::FindMenuItem(const std::string& name) {
  for (Menu& m : menus)
    for (MenuItem* item : m.items)
      if (item->name == name) return item;
  return nullptr;
}

// Bits above bit 7 are ignored. Byte 5 checks boxes 7 and 5 and unchecks the other six, whatever
// they held before.
void ShowByteInBoxes(ControlArray<CheckBox>& boxes, int byte) {
  for (int j = 0; j < 8; ++j)
    boxes[j].value = (byte >> BitOfBox(j)) & 1 ? CheckBox::kChecked : CheckBox::kUnchecked;
}

// Boxes 0 and 7 checked give 128 + 1 = 129; eight bits never exceed 255, so the cast loses
// nothing.
uint8_t ByteInBoxes(const ControlArray<CheckBox>& boxes) {
  int byte = 0;
  for (int j = 0; j < 8; ++j)
    if (boxes[j].value == CheckBox::kChecked) byte |= 1 << BitOfBox(j);
  return static_cast<uint8_t>(byte);
}

}  // namespace korvel
