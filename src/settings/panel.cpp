#include "settings/panel.h"

#include "settings/settings.h"

namespace korvel {

void ShowSettingsPanel(ProgramState& s) {
  s.form.Frame3.SetVisible(true);
  s.form.Frame3.Move(1, 1);
  s.form.List1.SetVisible(false);
  s.form.List2.SetVisible(false);
}

void HideSettingsPanel(ProgramState& s) {
  s.form.Frame3.SetVisible(false);
  s.form.List1.SetVisible(true);
  s.form.List2.SetVisible(true);
}

void ToggleSendPreviousOnStart(ProgramState& s) {
  MenuItem& item = s.form.mnSendp;
  item.checked = !item.checked;
  TextBox& line2 = s.form.Text9;
  if (item.checked && line2.text() == "no") {
    line2.SetText("yes");
    SaveSettings(s);
  } else if (!item.checked && line2.text() == "yes") {
    line2.SetText("no");
    SaveSettings(s);
  }
}

}  // namespace korvel
