#include "output/manual.h"

#include "output/port_output.h"
#include "textio/textio.h"

namespace korvel {

namespace {
void SendPanelByte(ProgramState& s, const char* source) {
  Form1& f = s.form;
  ControlArray<CheckBox>& manualBits = f.chko;   // the Output panel's boxes
  ControlArray<CheckBox>& relayLights = f.chkg;  // the indicators of the relays
  TextBox& manualByteLine = f.Text7;
  // Element j stands for bit 7 - j; only a checked box counts (grayed adds nothing).
  double sum = 0;
  for (int j = 7; j >= 0; --j)
    if (manualBits[j].value == CheckBox::kChecked) sum += 1 << (7 - j);
  manualByteLine.SetText(NumberToText(sum));
  const std::string outcome = WritePort(s, sum);
  s.platform.log.Write(log_kind::kSend, std::string(source) + " byte " +
                                            std::to_string(LowByte(sum)) + ": " + outcome);
  for (int j = 0; j < 8; ++j) relayLights[j].value = manualBits[j].value;
  SendClick(s);
}
}  // namespace

void SendManualByte(ProgramState& s) { SendPanelByte(s, "manual"); }

void SendByteByHand(ProgramState& s, uint8_t byte, const char* source) {
  for (int j = 0; j < 8; ++j)
    s.form.chko[j].value = (byte >> (7 - j)) & 1 ? CheckBox::kChecked : CheckBox::kUnchecked;
  SendPanelByte(s, source);
}

}  // namespace korvel
