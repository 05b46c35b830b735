#pragma once
// The numbered run-time failures of the program ("Input past end of file" is 62, and so on).
// Thrown by the text rules and the file procedures; caught only where a procedure recovers
// from them (the time-file loader), everything else reaches main.
#include <stdexcept>
#include <string>

namespace korvel {

enum FailureNumber : int {
  kSubscriptOutOfRange = 9,
  kOverflow = 6,
  kOutOfMemory = 7,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kDeviceIOError = 57,
  kInputPastEndOfFile = 62,
  kBadFileName = 64,
  kPermissionDenied = 70,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
  kNoNameBox = 340,  // a control array element that does not exist
};

class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(int number, const std::string& message)
      : std::runtime_error(message), number_(number) {}
  int number() const { return number_; }

 private:
  int number_;
};

}  // namespace korvel
