#include "check/shown_text.h"

#include "platform/utf8.h"

namespace korvel::check {

namespace {

// Calls f(piece) for each character of the text as the window draws it, one cell each: the
// character's own bytes, or '?' where the window draws its placeholder (a control, a
// character that is not valid UTF-8 or does not take exactly one cell).
template <class F>
void ForEachCell(std::string_view s, F f) {
  for (size_t pos = 0; pos < s.size();) {
    const size_t start = pos;
    if (NextDrawable(s, pos) == kPlaceholder) {
      f(std::string_view("?"));
    } else {
      f(s.substr(start, pos - start));
    }
  }
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  ForEachCell(text, [&](std::string_view cell) { out += cell; });
  return out;
}

int Cells(std::string_view text) { return DrawnLength(text); }

std::string FirstCells(std::string_view text, int cells) {
  std::string out;
  int n = 0;
  ForEachCell(text, [&](std::string_view cell) {
    if (n++ < cells) out += cell;
  });
  return out;
}

}  // namespace korvel::check
