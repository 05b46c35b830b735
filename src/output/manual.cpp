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
  const uint8_t byte = ByteInBoxes(manualBits);
  manualByteLine.SetText(NumberToText(byte));
  const std::string outcome = WritePort(s, byte);
  s.platform.log.Write(log_kind::kSend,
                       std::string(source) + " byte " + std::to_string(byte) + ": " + outcome);
  for (int j = 0; j < 8; ++j) relayLights[j].value = manualBits[j].value;
  SendClick(s);
}
}  // namespace

void SendManualByte(ProgramState& s) { SendPanelByte(s, "manual"); }

void SendByteByHand(ProgramState& s, uint8_t byte, const char* source) {
  ShowByteInBoxes(s.form.chko, byte);
  SendPanelByte(s, source);
}

}  // namespace korvel
