#pragma once
// Output of one byte to an I/O address of a parallel port's data register.
#include <cstdint>
#include <string>

namespace korvel {

struct PortWriteResult {
  bool written = false;
  std::string problem;  // when not written: plain words that name the address and what to do
};

class PortAccess {
 public:
  virtual ~PortAccess() = default;
  // Writes value to the data register at address (1..65535). The way to the port is found
  // once per address and kept.
  virtual PortWriteResult Write(uint16_t address, uint8_t value) = 0;
  // Drops what was found, so the next write looks the port up again (after a reload).
  virtual void Forget() = 0;
};

}  // namespace korvel
