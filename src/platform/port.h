#pragma once
// Output of one byte to an I/O address of a parallel port's data register.
#include <cstdint>
#include <optional>
#include <string>

namespace korvel {

// The data register's eight lines D0..D7, one relay each (relay 1 on D0).
constexpr int kRelays = 8;

// An address as messages name it: decimal, then hexadecimal ("888 (0x378)").
inline std::string PortAddressText(uint16_t address) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  unsigned v = address;
  do {
    hex.insert(hex.begin(), digits[v % 16]);
    v /= 16;
  } while (v);
  return std::to_string(address) + " (0x" + hex + ")";
}

struct PortWriteResult {
  bool written = false;
  std::string problem;  // when not written: plain words that name the address and what to do
  std::string way;      // when written: which way ("/dev/port", "ppdev /dev/parport0", ...)
};

class PortAccess {
 public:
  virtual ~PortAccess() = default;
  // Writes value to the data register at address (1..65535). The way to the port is found
  // once per address and kept.
  virtual PortWriteResult Write(uint16_t address, uint8_t value) = 0;
  // Drops what was found, so the next write looks the port up again (after a reload).
  virtual void Forget() = 0;
  // The byte the data register holds now, read back where the way to the port can read it;
  // nothing where it cannot (or no way works). Never waits longer than a write's lookup.
  virtual std::optional<uint8_t> ReadBack(uint16_t /*address*/) { return std::nullopt; }
};

}  // namespace korvel
