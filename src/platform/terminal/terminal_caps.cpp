#include "platform/terminal/terminal_caps.h"

#include <ncursesw/curses.h>
#include <ncursesw/term.h>

#include <cstring>

namespace korvel {

namespace {
// Padding ("$<5>", "$<2*/>") tells tputs how long to wait on a slow terminal; the bytes are
// sent without it, since nothing here may wait.
std::string WithoutPadding(const char* s) {
  std::string out;
  for (const char* p = s; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}
std::string Str(const char* name) {
  const char* s = tigetstr(const_cast<char*>(name));
  if (!s || s == reinterpret_cast<char*>(-1)) return {};
  return WithoutPadding(s);
}
std::string Fill(const std::string& format, int a, int b = 0) {
  if (format.empty()) return {};
  const char* s = tiparm(format.c_str(), a, b);
  return s ? WithoutPadding(s) : "";
}
}  // namespace

TermCaps TermCaps::FromTerminfo() {
  TermCaps c;
  c.cup = Str("cup");
  c.setaf = Str("setaf");
  c.setab = Str("setab");
  c.sgr0 = Str("sgr0");
  c.bold = Str("bold");
  c.rev = Str("rev");
  c.op = Str("op");
  c.civis = Str("civis");
  c.cnorm = Str("cnorm");
  c.clear = Str("clear");
  c.smcup = Str("smcup");
  c.rmcup = Str("rmcup");
  const int colours = tigetnum(const_cast<char*>("colors"));
  c.colors = (!c.setaf.empty() && !c.setab.empty() && colours > 0) ? colours : 0;
  c.autoMargins = tigetflag(const_cast<char*>("am")) > 0;
  c.eatNewline = tigetflag(const_cast<char*>("xenl")) > 0;
  return c;
}

std::optional<std::string> TermCaps::Missing() const {
  if (cup.empty()) return "move the cursor (terminfo cup)";
  if (colors < 8 && rev.empty()) return "show colours or reverse video (terminfo setaf, rev)";
  return std::nullopt;
}

std::string TermCaps::Goto(int x, int y) const { return Fill(cup, y, x); }
std::string TermCaps::Foreground(int colour) const { return Fill(setaf, colour); }
std::string TermCaps::Background(int colour) const { return Fill(setab, colour); }

}  // namespace korvel
