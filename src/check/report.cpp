/*
 * Lays a finished check result out as text. FormatReport joins the relays, the events, the
 * timeline, the part for one time of day and the warnings; FormatFailure shows the loader's
 * message, what its number means and any findings. The sections only read the result and append to
 * a string, so they share no state beyond it. Column widths are counted in cells with Cells and
 * FirstCells, not in bytes, and the small helpers at the top do the cutting, padding and wrapping
 * for all sections.
 */
#include "check/report.h"

#include <algorithm>
#include <cstdio>

#include "check/shown_text.h"
#include "check/warning_text.h"
#include "output/clocktime.h"
#include "schedule/entry_forms.h"
#include "schedule/schedule_state.h"
#include "textio/failure.h"

namespace korvel::check {

namespace {

constexpr int kWidth = 80;
constexpr int kTimeCells = static_cast<int>(kTimeTextLength);

// Empty text stays empty, so no bare colour codes are written. The closing code resets everything,
// so painted text must not be put inside other painted text: the inner reset would end the outer
// colour too.
std::string Paint(const std::string& text, const char* code, bool colour) {
  if (!colour || text.empty()) return text;
  return std::string("\x1b[") + code + "m" + text + "\x1b[0m";
}
std::string Bold(const std::string& t, bool c) { return Paint(t, "1", c); }

// text shown in exactly `cells` cells: cut, or padded with blanks on the right.
std::string Pad(std::string_view text, int cells) {
  // For a text wider than `cells` the difference is negative; max makes it 0, since as a size_t it
  // would ask for a huge padding.
  std::string out = FirstCells(text, cells);
  out.append(static_cast<size_t>(std::max(0, cells - Cells(text))), ' ');
  return out;
}

// Does not cut: a text wider than `cells` gets no blanks and pushes what follows to the right.
std::string RightAlign(const std::string& text, int cells) {
  return std::string(static_cast<size_t>(std::max(0, cells - Cells(text))), ' ') + Printable(text);
}

// Bit 0 is relay 1 and comes first, so byte 5 begins "#.#" and the marks stand in the order of the
// header's 12345678.
std::string Marks(int byte) {
  std::string m;
  for (int r = 0; r < kRelays; ++r) m += (byte >> r) & 1 ? '#' : '.';
  return m;
}

// Text that may be long, shown in at most `cells` cells ("..." marks a cut).
std::string Fit(std::string_view text, int cells) {
  // The dots take three of the cells: a long text fitted into 8 cells keeps 5 of its own.
  if (Cells(text) <= cells) return Printable(text);
  return FirstCells(text, std::max(0, cells - 3)) + "...";
}

// Words of text laid into lines of at most kWidth columns, the first after `first`, the
// others after `indent` blanks.
std::string Wrap(const std::string& first, int indent, const std::string& text) {
  std::string out = first;
  int column = Cells(first);
  bool lineEmpty = true;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(pos, end - pos);
    pos = end + 1;
    // Blanks in a row give empty words; skipping them leaves one blank between words.
    if (word.empty()) continue;
    // A word wider than a whole indented line would fit nowhere, so it is cut instead of moved.
    if (Cells(word) > kWidth - indent) word = Fit(word, kWidth - indent);
    const int w = Cells(word);
    // The 1 is the blank before the word: at column 75 a word of 4 cells ends at 80 and stays, one
    // of 5 goes to the next line. The first word of a line never causes a break, so no line is
    // left empty.
    if (!lineEmpty && column + 1 + w > kWidth) {
      out += "\n" + std::string(static_cast<size_t>(indent), ' ');
      column = indent;
      lineEmpty = true;
    }
    if (!lineEmpty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += w;
    lineEmpty = false;
  }
  return out + "\n";
}

// What each failure means, in the words of the help file.
std::string FailureMeaning(FailureNumber number) {
  switch (number) {
    case kBadFileNameOrNumber: return "no time file is set";
    case kFileNotFound: return "the file does not exist";
    case kBadFileName: return "the name cannot be a file name";
    case kPermissionDenied: return "permission denied";
    case kPathFileAccessError: return "the path is a directory, a device or a pipe, not a file";
    case kPathNotFound: return "a directory of the path does not exist";
    case kInputPastEndOfFile:
      return "the file ends in the middle of a relay block (a number or a name without the "
             "lines that must follow it)";
    case kNoNameBox: return "a relay block for a relay number above " + std::to_string(kRelays);
    case kSubscriptOutOfRange:
      return "more than " + std::to_string(kScheduleEntries) + " entries for one relay";
    case kOutOfMemory: return "the file is too big to be a time file";
    case kDeviceIOError: return "the file could not be read";
    // This one and any number without a case get the general sentence after the switch.
    case kOverflow: break;
  }
  return "the file could not be used";
}

void AppendRelays(std::string& out, const CheckResult& r, bool colour) {
  out += Bold("Relays as loaded", colour) + "\n";
  out += "  Relay  Name in the window  Entries: on, off\n";
  for (int i = 0; i < kRelays; ++i) {
    const LoadedRelay& relay = r.relays[static_cast<size_t>(i)];
    const std::string lead =
        "  " + std::to_string(i + 1) + "      " + Pad(relay.name, kNameCells) + "   ";
    // Further entries of a relay start with blanks as wide as the number and name, so their times
    // stay in the column of the first.
    const std::string blank(static_cast<size_t>(Cells(lead)), ' ');
    if (relay.entries.empty()) {
      out += lead +
             (relay.count > 0 ? "none (entry count " + std::to_string(relay.count) + ")" : "none") +
             "\n";
      continue;
    }
    int shown = 0;
    for (const LoadedEntry& e : relay.entries) {
      std::string line = shown++ == 0 ? lead : blank;
      if (e.text.empty()) {
        line += "(empty)";
      } else {
        line += Pad(e.on, kTimeCells) + "  " + Pad(e.off, kTimeCells);
      }
      std::string note;
      if (!e.read) note = e.text.empty() ? " skipped" : " not read";
      if (!e.days.empty()) note += " " + Printable(e.days) + " only";
      // Both resolved times are shown as soon as one differs from its text; an empty one shows as
      // "?".
      if (e.resolvedOn != e.on || e.resolvedOff != e.off) {
        note += " = " + (e.resolvedOn.empty() ? std::string("?") : e.resolvedOn) + "  " +
                (e.resolvedOff.empty() ? std::string("?") : e.resolvedOff);
      }
      // The source text is quoted only if it says more than the columns do: with on 06:00:00 and
      // off 08:00:00, the text "06:00:00 08:00:00" is plain and left out. Days count as plain only
      // between the two times.
      const bool plain = e.text == e.on + " " + e.off ||
                         (!e.days.empty() && e.text == e.on + " " + e.days + " " + e.off);
      if (!e.text.empty() && !plain) {
        note += " from ";
        // The quotation gets what the line has left, and the lower limit of 8 keeps a long note
        // from making that width zero or negative.
        note += "\"" + Fit(e.text, std::max(8, kWidth - Cells(line) - Cells(note) - 8)) + "\"";
      }
      out += line + note + "\n";
    }
    const int filled = static_cast<int>(relay.entries.size());
    // The count and the number of entries can differ, and the smaller one is what is read: count 3
    // with 2 entries gives 2.
    if (relay.count != filled) {
      out += blank + "(entry count " + std::to_string(relay.count) + ": the builder reads " +
             std::to_string(std::min(relay.count, filled)) + ")\n";
    }
  }
}

std::string DateText(const LocalDate& d) {
  // The names start with Monday, so Weekday has to give 0 for Monday up to 6 for Sunday; another
  // value would index outside the array.
  static const char* const kDays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                      "Friday", "Saturday", "Sunday"};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d (%s)", d.year, d.month, d.day,
                kDays[Weekday(d.year, d.month, d.day)]);
  return text;
}

// The day a calendar file's plan is for, where the sun is reckoned, and what is left out.
void AppendDay(std::string& out, const CheckResult& r) {
  out += "The plan of " + DateText(r.date) + "; every date has its own (--date).\n";
  if (!r.hasSun) {
    out += Wrap("Sun: ", 5,
                "no position is known, so entries with sun times are left out" +
                    (r.site.empty() ? std::string(".") : ": " + r.site));
  } else {
    // Sunrise and sunset may each be missing, as on a polar day or night.
    const auto shown = [](const std::optional<int32_t>& t) {
      return t ? SecondsToTimeText(*t) : std::string("none that day");
    };
    out += Wrap("Sun: ", 5,
                "sunrise " + shown(r.sun.sunrise) + ", sunset " + shown(r.sun.sunset) + "; " +
                    r.site + ".");
  }
  for (const std::string& line : r.leftOut) out += Wrap("  ", 4, line + ".");
}

void AppendEvents(std::string& out, const CheckResult& r, bool colour) {
  if (r.followsCalendar) AppendDay(out, r);
  out += Bold((r.followsCalendar ? "Events of " + DateText(r.date) + ": " : "Events as built: ") +
                  std::to_string(r.events.size()),
              colour) +
         "\n";
  if (r.events.empty()) {
    out += "  none: Korvel sends nothing\n";
    return;
  }
  out += "  No.  Time      Byte  Relays 12345678\n";
  for (size_t i = 0; i < r.events.size(); ++i) {
    const CheckedEvent& e = r.events[i];
    // The number is the index from 0, the same one AppendAt shows for the current event. With
    // times of 8 cells the nine blanks put the marks at column 30 (2+3+2+8+2+4+9), under the
    // header's 12345678.
    std::string line = "  " + RightAlign(std::to_string(i), 3) + "  " + Pad(e.time, kTimeCells) +
                       "  " + RightAlign(e.byteText, 4) + "         " + Marks(e.byte);
    // An event that is never due gets this note alone, even if it is also out of order.
    if (e.neverDue) {
      line += "  never due";
    } else if (e.outOfOrder) {
      line += "  out of time order";
    }
    out += line + "\n";
  }
}

std::string ShortDuration(const std::string& t) { return t.empty() ? "-" : t; }

void AppendAt(std::string& out, const CheckResult& r, bool colour) {
  // Both values are dereferenced below, so both must be there.
  if (!r.at || !r.atSeconds) return;
  const AtResult& a = *r.at;
  out += Bold("At " + SecondsToTimeText(*r.atSeconds) + ", as Korvel loads the schedule then",
              colour) +
         "\n";
  // Returning here keeps the lookup below from running without a usable current event: at() throws
  // for an index outside the list, as index 0 is when there are no events.
  if (!a.anyDue) {
    out += "  No event can come due: Korvel sends nothing and shows no countdown.\n";
    return;
  }
  const EventRow& current = r.events.at(static_cast<size_t>(a.current));
  out += "  Current event          " + std::to_string(a.current) + "  " + Printable(a.currentTime) +
         "  byte" + RightAlign(current.byteText, 4) + "  " + Marks(current.byte) +
         (r.currentTomorrow ? "  (tomorrow)" : "") + "\n";
  if (a.previousByte) {
    out += "  Send Previous on Start writes byte " + std::to_string(*a.previousByte) + "  " +
           Marks(*a.previousByte) + "  (the event of " + Printable(a.previousTime) + ")\n";
  }
  out += "  Time to go             " + ShortDuration(a.countdown) + "  (Next Time " +
         Printable(a.nextTime) + ")\n";
  for (int b : a.tickBytes) {
    out += "  The first tick sends byte " + std::to_string(b) +
           " at once: its event is due in this second.\n";
  }
}

}  // namespace

std::string FormatTimeline(const CheckResult& r, bool colour) {
  std::string out = Bold("Day timeline: a cell a half hour, # on at its start", colour) + "\n";
  // These 22 blanks must match what stands before the cells in a relay's line: 5 cells around the
  // name plus kNameCells. A change of the name's width needs a change here.
  const std::string lead(22, ' ');
  std::string labels = lead, ruler = lead;
  // An hour takes two cells, so labels three hours apart are 6 cells apart: two digits and four
  // blanks. Hour 24 adds only its label, which stands over the closing bar.
  for (int h = 0; h <= 24; ++h) {
    if (h % 3 == 0) {
      labels += h < 10 ? "0" + std::to_string(h) : std::to_string(h);
      if (h < 24) labels += "    ";
    }
    if (h < 24) ruler += std::string(h % 3 == 0 ? "|" : "+") + "-";
  }
  ruler += "|";
  out += labels + "\n" + ruler + "\n";
  bool any = false;
  for (int row = 0; row < kRelays; ++row) {
    const LoadedRelay& relay = r.relays[static_cast<size_t>(row)];
    // Relays that switch nothing get no line; if that holds for all of them, one sentence replaces
    // the rows.
    if (!relay.Switches()) continue;
    any = true;
    std::string line = "  " + std::to_string(row + 1) + " " + Pad(relay.name, kNameCells) + " ";
    std::string cells;
    for (int c = 0; c < kTimelineCells; ++c) {
      const bool on = (r.timeline[static_cast<size_t>(c)] >> row) & 1;
      // Runs of one kind are painted together, so colour codes stay few.
      if (on) {
        size_t runEnd = static_cast<size_t>(c);
        while (runEnd < kTimelineCells && ((r.timeline[runEnd] >> row) & 1)) ++runEnd;
        cells += Paint(std::string(runEnd - static_cast<size_t>(c), '#'), "32", colour);
        // The loop's own ++c then lands on the first cell after the run: for a run over cells 12
        // to 15, runEnd is 16 and c becomes 15.
        c = static_cast<int>(runEnd) - 1;
      } else {
        cells += '.';
      }
    }
    out += line + cells + "\n";
  }
  if (!any) out += "  no relay switches\n";
  return out;
}

std::string FormatWarnings(const std::vector<Finding>& findings, bool colour) {
  if (findings.empty()) return Bold("Warnings: none", colour) + "\n";
  std::string out = Bold("Warnings: " + std::to_string(findings.size()), colour) + "\n";
  for (const Warning& w : WarningsOf(findings)) {
    const std::string head = "line " + std::to_string(w.line) + ":";
    const size_t gap = head.size() < 10 ? 10 - head.size() : 1;
    out += Wrap("  " + Paint(head, "33", colour) + std::string(gap, ' '), 12, w.text);
    out += Wrap(std::string(12, ' ') + "fix: ", 17, w.fix);
  }
  return out;
}

std::string FormatReport(const CheckResult& r, bool colour) {
  // 14 is the length of "korvel-check: ", so the heading stays within the width.
  std::string out = Bold("korvel-check: " + Fit(r.file, kWidth - 14), colour) + "\n\n";
  AppendRelays(out, r, colour);
  out += "\n";
  AppendEvents(out, r, colour);
  out += "\n" + FormatTimeline(r, colour);
  if (r.at) {
    out += "\n";
    AppendAt(out, r, colour);
  }
  out += "\n" + FormatWarnings(r.findings, colour);
  return out;
}

std::string FormatFailure(const CheckResult& r, bool colour) {
  std::string out =
      Paint("korvel-check: " + Fit(r.file, kWidth - 40) + ": Korvel cannot load this file", "31",
            colour) +
      "\n";
  out += "Korvel shows:\n";
  std::string message = r.failure ? r.failure->message : std::string();
  size_t pos = 0;
  // With <= an empty message still gives one line, and so does the empty rest after a final CR LF.
  // The loop ends because pos is set two past the end of the last part.
  while (pos <= message.size()) {
    size_t end = message.find("\r\n", pos);
    if (end == std::string::npos) end = message.size();
    out += "  " + Fit(message.substr(pos, end - pos), kWidth - 2) + "\n";
    pos = end + 2;
  }
  const FailureNumber number = r.failure ? r.failure->number : FailureNumber{};
  out += Wrap("Error " + std::to_string(number) + ": ", 4, FailureMeaning(number) + ".");
  // Left out when there are no findings, so that "Warnings: none" does not stand under a failure.
  if (!r.findings.empty()) out += "\n" + FormatWarnings(r.findings, colour);
  return out;
}

}  // namespace korvel::check
