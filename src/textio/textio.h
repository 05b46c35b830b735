#pragma once
// The number/text and text-file rules that every part of the program shares. Pure: no I/O
// beyond the bytes handed in.
#include <cstdint>
#include <string>
#include <string_view>

#include "textio/failure.h"

namespace korvel {

// The value of a text as a double. Leading blanks, tabs and line feeds are skipped; blanks,
// tabs, CR and LF inside the number are ignored; sign, digits, decimal point, exponent with
// E or D; &H and &O prefixes. Stops at the first character that cannot continue the number;
// no digits gives 0. Only the first 128 characters after the leading blanks count.
// Throws RuntimeError(kOverflow, "Overflow") for a value too large for a double.
double TextToNumber(std::string_view text);

// " 5", " 888", "-3", " .5": a blank or "-", then the digits; at most 7 significant digits.
std::string NumberToText(double value);

// Round to the nearest integer, ties to even. Throws RuntimeError(kOverflow, "Overflow")
// when the result does not fit (and for NaN).
int16_t RoundToInt16(double value);
int32_t RoundToInt32(double value);

// The whole part of a value: rounds toward minus infinity.
double WholePart(double value);

// The UTF-8 byte-order mark that editors on Windows write at the start of a text file.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Ctrl-Z: a text file ends at the first one.
inline constexpr char kCtrlZ = 26;
// True when the bytes of a file begin with kByteOrderMark.
bool StartsWithByteOrderMark(std::string_view fileBytes);

// Reads items of a text file held in memory, one at a time (see ReadItem).
class ItemReader {
 public:
  // bytes: the whole file. A byte-order mark at its very start is skipped; anywhere else
  // its bytes are text like any other.
  explicit ItemReader(std::string_view bytes);

  // True when only the end of the data remains: no byte left, or the next byte is Ctrl-Z.
  bool AtEnd() const;

  // The next item. Leading blanks and tabs skipped; a quoted item runs to the next double
  // quote (commas and CR LF line ends included), then blanks and one comma or one CR LF are
  // consumed; otherwise the item runs to the first comma, CR or LF, which is consumed
  // (CR with the LF right after it), trailing blanks removed. NUL bytes, and inside quotes a
  // LF that does not follow a CR, are dropped. Throws RuntimeError(kInputPastEndOfFile,
  // "Input past end of file") when called at the end.
  std::string ReadItem();

  // The offset in the bytes of the next byte to be read (for tools that report line numbers).
  size_t position() const { return pos_; }

 private:
  void SkipNuls();
  int Peek();  // the next byte that is not a NUL, or -1 at the end
  bool ConsumeLineEnd();

  std::string_view bytes_;
  size_t pos_ = 0;
};

// Appends one text line as written to a file: the text unchanged, then CR LF.
void AppendLine(std::string& out, std::string_view text);

}  // namespace korvel
