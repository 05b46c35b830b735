#pragma once
// The click played after every byte written to the port.
namespace korvel {

class Speaker {
 public:
  virtual ~Speaker() = default;
  // Starts a short 137 Hz tone; never blocks (the tone is stopped later by the event loop).
  virtual void Click() = 0;
  // Stops a tone that is sounding (on exit and on suspend).
  virtual void Silence() = 0;
};

}  // namespace korvel
