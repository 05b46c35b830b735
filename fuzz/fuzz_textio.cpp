// Fuzzes the text rules: TextToNumber, NumberToText, the rounding rules, ItemReader and
// AppendLine. Any input must give a defined result or one of the rules' own failures, and the
// invariants below must hold.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "textio/textio.h"

#include "fuzz_check.h"

namespace {

void CheckRounding(double v) {
  try {
    const int32_t r = korvel::RoundToInt32(v);
    FUZZ_CHECK(std::fabs(static_cast<double>(r) - v) <= 0.5);
  } catch (const korvel::RuntimeError& e) {
    FUZZ_CHECK(e.number() == korvel::kOverflow);
    FUZZ_CHECK(!(v > -2147483648.5 && v < 2147483647.5));
  }
  try {
    const int16_t r = korvel::RoundToInt16(v);
    FUZZ_CHECK(std::fabs(static_cast<double>(r) - v) <= 0.5);
  } catch (const korvel::RuntimeError& e) {
    FUZZ_CHECK(e.number() == korvel::kOverflow);
    FUZZ_CHECK(!(v > -32768.5 && v < 32767.5));
  }
  if (std::isfinite(v)) {
    const double w = korvel::WholePart(v);
    FUZZ_CHECK(w == std::trunc(w) && w <= v && (w == v || w + 1 > v));
  }
}

void CheckNumber(std::string_view text) {
  double v = 0;
  try {
    v = korvel::TextToNumber(text);
  } catch (const korvel::RuntimeError& e) {
    FUZZ_CHECK(e.number() == korvel::kOverflow);
    return;
  }
  FUZZ_CHECK(std::isfinite(v));
  const std::string shown = korvel::NumberToText(v);
  FUZZ_CHECK(!shown.empty() && (shown[0] == ' ' || shown[0] == '-'));
  FUZZ_CHECK((shown[0] == '-') == (v < 0));
  // At most 7 significant digits: reading the text back lands within rounding distance.
  const double back = korvel::TextToNumber(shown);
  FUZZ_CHECK(std::fabs(back - v) <= 5e-7 * std::fabs(v) + 1e-300);
  CheckRounding(v);
}

void CheckItems(std::string_view bytes) {
  korvel::ItemReader reader(bytes);
  size_t items = 0;
  size_t item_chars = 0;
  while (!reader.AtEnd()) {
    const std::string item = reader.ReadItem();
    ++items;
    item_chars += item.size();
    // Every call consumes at least one byte, and no byte lands in two items.
    FUZZ_CHECK(items <= bytes.size());
    FUZZ_CHECK(item_chars <= bytes.size());
    FUZZ_CHECK(item.find('\0') == std::string::npos);
    FUZZ_CHECK(item.find('\x1a') == std::string::npos);
  }
  try {
    reader.ReadItem();
    FUZZ_CHECK(false);
  } catch (const korvel::RuntimeError& e) {
    FUZZ_CHECK(e.number() == korvel::kInputPastEndOfFile);
  }
}

// A line that holds no delimiter, quote, NUL or Ctrl-Z, no blanks at its ends and no
// byte-order mark at its start (skipped at the start of a file) reads back as written.
void CheckLineRoundTrip(std::string_view bytes) {
  std::string line;
  for (char c : bytes) {
    if (c != ',' && c != '"' && c != '\r' && c != '\n' && c != '\0' && c != '\x1a') line += c;
  }
  for (size_t first = 0; first != std::string::npos;) {
    first = line.find_first_not_of(" \t");
    line.erase(0, first == std::string::npos ? line.size() : first);
    first = line.starts_with("\xEF\xBB\xBF") ? 3 : std::string::npos;
    if (first != std::string::npos) line.erase(0, first);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  std::string file;
  korvel::AppendLine(file, line);
  korvel::AppendLine(file, "next");
  korvel::ItemReader reader(file);
  FUZZ_CHECK(reader.ReadItem() == line);
  FUZZ_CHECK(reader.ReadItem() == "next");
  FUZZ_CHECK(reader.AtEnd());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckNumber(bytes);
  CheckItems(bytes);
  CheckLineRoundTrip(bytes);
  // Each item as a number too, as the loaders read them.
  korvel::ItemReader reader(bytes);
  for (int i = 0; i < 64 && !reader.AtEnd(); ++i) CheckNumber(reader.ReadItem());
  if (size >= 8) {
    double d;
    __builtin_memcpy(&d, data, sizeof d);
    CheckRounding(d);
    if (std::isfinite(d)) CheckNumber(korvel::NumberToText(d));
  }
  return 0;
}
