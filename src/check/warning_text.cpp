/*
 * Puts findings into words. Words picks the text and the fix by the kind of a Finding, and in some
 * kinds by its detail; WarningOf joins the pair to the line and the kind, and WarningsOf does so
 * for a list. Nothing is checked again here, so whoever makes a Finding must fill the fields that
 * its kind uses. What item and number mean depends on the kind.
 */
#include "check/warning_text.h"

#include "check/shown_text.h"
#include "platform/port.h"
#include "schedule/schedule_state.h"

namespace korvel::check {

namespace {

// A text of the file in quotes, cut to a length that fits in a warning.
std::string Quote(std::string_view text) {
  constexpr int kMost = 40;
  // The limit counts cells and not bytes. At 41 cells the text is cut to 37 and three dots, which
  // makes 40 again.
  if (Cells(text) <= kMost) return "\"" + Printable(text) + "\"";
  return "\"" + FirstCells(text, kMost - 3) + "...\"";
}

// Rows count from 0 and relays from 1, so row 7 is relay 8.
std::string Relay(int row) { return "relay " + std::to_string(row + 1); }

// Built from the constants, so the wording follows them when they change. Both strings are set up
// at program start; code that runs in the static initialisation of another source file must not
// count on them.
const std::string kRelayNumbers = "1 to " + std::to_string(kRelays);
const std::string kMostEntries = std::to_string(kScheduleEntries);

// 1st, 2nd, 3rd, 4th ... 11th, 12th, 13th ... 21st, 22nd ...
std::string Ordinal(int n) {
  // The last two digits decide first, because 11 to 13 take "th" in spite of their last digit: 112
  // has tens = 12 and becomes 112th, while 22 has tens = 22 and ones = 2 and becomes 22nd. n must
  // not be negative.
  const int tens = n % 100, ones = n % 10;
  const char* suffix = tens >= 11 && tens <= 13 ? "th"
                       : ones == 1              ? "st"
                       : ones == 2              ? "nd"
                       : ones == 3              ? "rd"
                                                : "th";
  return std::to_string(n) + suffix;
}

// The text and the fix of a finding.
std::pair<std::string, std::string> Words(const Finding& f) {
  // Each case returns, so none runs into the next. There is no default, which lets a compiler warn
  // when a new kind has no words yet.
  switch (f.kind) {
    case WarningKind::EmptyLine:
      // The same kind has two effects: after a name the line is just dropped, elsewhere it shifts
      // the blocks that follow.
      if (f.detail == Detail::kAfterName) {
        return {"empty line after the name of " + Relay(f.row) + ": it is dropped",
                "delete the empty line"};
      }
      return {
          "empty line inside the file: the next block is loaded as relay 1, over its name "
          "and entries",
          "delete the empty line (only the end of the file may have one)"};
    case WarningKind::StrayCharacter:
      // The character can be anything but a digit, even a control byte, so it goes through Quote,
      // which shows such a byte as '?'.
      return {"the one-character line " + Quote(f.item) +
                  " is read as a new relay number (value 0): the line after it becomes the name "
                  "of " +
                  Relay(f.row) + ", and the next block is loaded as relay 1",
              "delete the line, or write the entry or name in full"};
    case WarningKind::RelayNumberRange:
      // The item goes in as it is, without Quote, and so has to be a plain digit. Here number is
      // the value of that digit, and 0 has another effect than a number above the range.
      return {"relay number " + f.item + " is not a relay (relays are " + kRelayNumbers + ")" +
                  (f.number == 0 ? ": the next block is loaded as relay 1"
                                 : ": a block after it cannot be loaded"),
              "number the relays " + kRelayNumbers};
    case WarningKind::BlockOrder:
      // Here number is the relay number of the block before, with 0 for none. Number 3 after 1
      // reads "relay number 3 follows relay number 1", and the row tells where the block went.
      return {(f.number == 0 ? "the first block has relay number " + f.item + ", not 1"
                             : "relay number " + f.item + " follows relay number " +
                                   std::to_string(f.number)) +
                  ": blocks are loaded by their order, so this one is loaded as " + Relay(f.row),
              "put the blocks in the order 1, 2, 3 ... with no number left out"};
    case WarningKind::RelayNumberTwice:
      return {"relay number " + f.item + " is used a second time", "give each relay one block"};
    case WarningKind::WrongRelay:
      return {"the block of relay " + f.item + " is loaded as " + Relay(f.row) +
                  " (see the warnings above)",
              "mend the lines before it"};
    case WarningKind::NoEntries:
      // Tested first because a file without a block has no relay to name; row is not used for it.
      if (f.detail == Detail::kNoBlock) {
        return {"the file holds no relay block: Korvel has nothing to send",
                "write a relay number, a name and at least one entry"};
      }
      // otherLine is the line of the dropped number, while the warning itself stands on the line
      // of the finding.
      if (f.detail == Detail::kNumberAfterName) {
        return {Relay(f.row) + " has no entry before the relay number on line " +
                    std::to_string(f.otherLine) +
                    ": that number is dropped, and the name and entries after it become entries "
                    "of " +
                    Relay(f.row),
                "give every relay at least one entry"};
      }
      return {Relay(f.row) + " has no entries", "give every relay at least one entry"};
    case WarningKind::EntryBeforeBlock:
      return {
          "this entry comes before the first relay number: it is stored for relay 1 and "
          "then overwritten by the first block",
          "start the file with a relay number and a name"};
    case WarningKind::EntryFormat:
      // For this detail item is the one time that is wrong; below it is the whole entry, with on
      // and off as the parts read from it.
      if (f.detail == Detail::kFieldAbove59) {
        return {
            "the time " + f.item + " has minutes or seconds above 59: it sorts and reads wrongly",
            "write minutes and seconds from 00 to 59"};
      }
      return {"the entry " + Quote(f.item) +
                  " is not two hh:mm:ss times with two-digit fields: Korvel reads on " +
                  Quote(f.on) + " and off " + Quote(f.off),
              f.detail == Detail::kDigits ? "a relay number is one digit, " + kRelayNumbers
                                          : "write it as two times such as 06:30:00 07:00:00"};
    case WarningKind::NeverDue:
      return {"the time " + f.item +
                  " is not a time of the day (00:00:00 to 23:59:59) and never comes due: Korvel "
                  "keeps it in the event list "
                  "but never sends it",
              "use a time from 00:00:00 to 23:59:59 (00:00:00 is midnight)"};
    case WarningKind::EqualTimes:
      // One time is enough, as item stands for both.
      return {"on and off are the same time, " + f.item + ": " + Relay(f.row) + " stays off then",
              "give the entry an off time other than its on time"};
    case WarningKind::TooManyEntries:
      // The first entry too many is one above the limit: a limit of 21 gives "a 22nd entry".
      return {"a " + Ordinal(kScheduleEntries + 1) + " entry for " + Relay(f.row) +
                  ": Korvel holds at most " + kMostEntries + " and cannot load the file",
              "at most " + kMostEntries + " entries per relay"};
    case WarningKind::NameEmpty:
      return {"the name of " + Relay(f.row) + " is empty",
              "write the relay's name on the line after its number"};
    case WarningKind::NameTooLong:
      // The length is given in cells, as the window counts, so a two-byte letter that takes one
      // cell counts once. The 17 cells shown are below the limit of Quote, so no dots are added to
      // them.
      return {"the name of " + Relay(f.row) + " is " + std::to_string(Cells(f.item)) +
                  " characters; the window shows " + std::to_string(kNameCells) + ": " +
                  Quote(FirstCells(f.item, kNameCells)),
              "shorten the name to " + std::to_string(kNameCells) + " characters"};
    case WarningKind::NameLooksOdd:
      // With this detail the name is a lone digit, which points to a block before it that lacks
      // its name or entry. Any other detail means that the line looks like an entry.
      if (f.detail == Detail::kDigits) {
        return {"the one-character line " + Quote(f.item) + " is read as the name of " +
                    Relay(f.row) + ", though it looks like a relay number",
                "give the block before it a name and an entry"};
      }
      return {
          "this line is read as the name of " + Relay(f.row) + ", though it looks like an entry",
          "put the relay's name on the line after its number, before the entries"};
    case WarningKind::SunTimeFormat:
      // Quoted because the text did not parse and can hold any characters; the same goes for the
      // day list below.
      return {"the time " + Quote(f.item) +
                  " looks like a sun time but is not one: Korvel reads it as a clock time",
              "write SR or SS, + or -, and hh:mm with two-digit fields: SS+00:30, SR-01:15"};
    case WarningKind::DayListFormat:
      return {"the text " + Quote(f.item) +
                  " between the times names days but is no day list: the entry switches every "
                  "day",
              "write day names separated by blanks (Mon Wed Fri) or a range with two dots "
              "(Mon..Fri)"};
    case WarningKind::CrOnly:
      return {"this line ends with CR alone: Korvel reads it, but most Linux tools see no line end",
              "save the file with LF or CR LF line ends"};
    case WarningKind::ByteOrderMark:
      return {
          "the file starts with a UTF-8 byte-order mark (bytes EF BB BF, written by some "
          "Windows editors): Korvel skips it and reads the file as without it",
          "nothing is needed; to be rid of it, save the file as UTF-8 without BOM or as "
          "plain text"};
    case WarningKind::Comma:
      return {"a comma splits this line into separate items, each read as a line of its own",
              "remove the comma (write an entry as 06:00:00 06:15:00)"};
    case WarningKind::AfterCtrlZ:
      return {"a Ctrl-Z byte ends the file here: the text after it is not read",
              "remove the Ctrl-Z byte"};
    case WarningKind::EndsInsideBlock:
      return {
          "the file ends after the relay number on this line, where a name and an entry "
          "must follow, and Korvel cannot load it",
          "give the relay a name and at least one entry, or delete the number"};
    case WarningKind::NoRelay:
      // Here number belongs to the block before the name, not to the line that the warning stands
      // on.
      return {"the block before this name has relay number " + std::to_string(f.number) +
                  ", so the name has no relay to go to and Korvel cannot load the file",
              "number the relays " + kRelayNumbers};
  }
  // Reached just by a value that is none of the listed kinds; the warning then has a line and a
  // kind but empty texts.
  return {};
}

}  // namespace

Warning WarningOf(const Finding& finding) {
  // The pair is a local copy and not const, so both strings can be moved on into the warning.
  auto [text, fix] = Words(finding);
  return {finding.line, finding.kind, std::move(text), std::move(fix)};
}

// Gives one warning for each finding in the same order; sorting is left to the caller.
std::vector<Warning> WarningsOf(const std::vector<Finding>& findings) {
  std::vector<Warning> warnings;
  warnings.reserve(findings.size());
  for (const Finding& f : findings) warnings.push_back(WarningOf(f));
  return warnings;
}

}  // namespace korvel::check
