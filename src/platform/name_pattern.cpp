/*
 * Matches names against patterns and orders them. MatchesPattern cuts the pattern at each ';' and
 * tries the trimmed parts in turn until one fits; MatchPart splits both sides into drawn
 * characters first, so that '?' takes a whole UTF-8 sequence rather than one byte.
 */
#include "platform/name_pattern.h"

#include <algorithm>
#include <vector>

#include "platform/textchars.h"

namespace korvel {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The characters of s as the window draws them, one cell each (platform/textchars.h).
std::vector<std::string_view> SplitChars(std::string_view s) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < s.size();) {
    const size_t n = CharEnd(s, i) - i;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

bool SameChar(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Only single bytes are folded; longer sequences must be equal byte for byte.
  if (a.size() == 1) return LowerAscii(a[0]) == LowerAscii(b[0]);
  return a == b;
}

// One pattern part against the whole name: greedy '*' with a single backtrack point, so the
// time is bounded by name length times pattern length.
bool MatchPart(std::string_view name, std::string_view part) {
  const auto n = SplitChars(name);
  const auto p = SplitChars(part);
  size_t i = 0, j = 0;
  size_t starJ = std::string_view::npos, starI = 0;
  while (i < n.size()) {
    if (j < p.size() && p[j] == "*") {
      starJ = j++;
      starI = i;
    } else if (j < p.size() && (p[j] == "?" || SameChar(p[j], n[i]))) {
      ++i;
      ++j;
    } else if (starJ != std::string_view::npos) {
      // The last '*' takes one more character and the rest is tried again. For "aab" against
      // "*ab", 'b' fails on the second 'a', so the '*' takes the first 'a' and "ab" then fits.
      j = starJ + 1;
      i = ++starI;
    } else {
      return false;
    }
  }
  while (j < p.size() && p[j] == "*") ++j;
  return j == p.size();
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  if (TrimBlanks(pattern).empty()) return true;
  size_t start = 0;
  // A last part ending at the pattern's end sets start past it, which ends the loop. A pattern of
  // just ";" has only empty parts and matches nothing.
  while (start <= pattern.size()) {
    size_t end = pattern.find(';', start);
    if (end == std::string_view::npos) end = pattern.size();
    const auto part = TrimBlanks(pattern.substr(start, end - start));
    if (!part.empty() && MatchPart(name, part)) return true;
    start = end + 1;
  }
  return false;
}

bool NameLess(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char x = LowerAscii(a[i]), y = LowerAscii(b[i]);
    // Compared unsigned, so bytes from 0x80 up sort after ASCII even where char is signed.
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace korvel
