/*
 * Goes once through the items a loader reported for one time file and turns doubtful places into
 * warnings sorted by line. LoadRecord collects the bytes, the items and the failure; CheckTimeFile
 * hands it to a Walker, whose Run keeps the relay block being read in block_. Whether a block has
 * entries is judged when FinishBlock closes it, at the next number or at the end. Empty lines are
 * held back until a later item proves that they lie inside the file. Rows come from the record and
 * not from the numbers in the text, so a warning can name the relay that was loaded.
 */
#include "check/walk.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>

#include "schedule/schedule_state.h"
#include "output/clocktime.h"
#include "textio/textio.h"

namespace korvel::check {

namespace {


// One decoded character: its code point, or nothing for a byte that starts no valid
// sequence; `length` bytes long.
struct Decoded {
  std::optional<char32_t> code;
  size_t length = 1;
};

// Every failure returns the default Decoded, no code and length 1, so the caller moves on by one
// byte and looks at the next byte afresh. For C3 A9, n is 2 and c becomes (0x03 << 6) | 0x29 =
// 0xE9.
Decoded Decode(std::string_view s, size_t pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b = byte(pos);
  if (b < 0x80) return {b, 1};
  size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 0;
  // A sequence cut off by the end of the text must fail here, because the loop below reads n bytes
  // without looking at the size.
  if (n == 0 || pos + n > s.size()) return {};
  char32_t c = b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (size_t i = 1; i < n; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return {};
    c = (c << 6) | (byte(pos + i) & 0x3F);
  }
  // The least code point of each length turns away overlong forms: E0 80 80 has n = 3 and yields
  // 0, which is below 0x800. Surrogates D800 to DFFF are no characters by themselves and fail too.
  const char32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
  return {c, n};
}

// Characters that take one cell of a terminal, as far as a plain-text report needs to know:
// no controls, no combining marks, no wide East Asian forms or emoji.
bool OneCell(char32_t c) {
  // DEL and the controls 0x80 to 0x9F are turned away together with those below 0x20.
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
  if (c == 0xAD || (c >= 0x300 && c <= 0x36F) || (c >= 0x200B && c <= 0x200F) ||
      (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF)
    return false;
  if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
      (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x1F000)
    return false;
  return true;
}

// Calls f(piece) for each cell of the text as shown.
template <class F>
void ForEachCell(std::string_view s, F f) {
  for (size_t pos = 0; pos < s.size();) {
    const Decoded d = Decode(s, pos);
    if (d.code && OneCell(*d.code)) {
      f(s.substr(pos, d.length));
    } else {
      f(std::string_view("?"));
    }
    // The length is at least 1 even after a failed decode, so the loop ends. A valid character
    // without a cell of its own is passed over whole and gives one '?'.
    pos += d.length;
  }
}

// Reads t[at + 1] unchecked, so the caller tests the size first. The casts are needed because
// isdigit is undefined for a negative char, which bytes from 0x80 up can be.
bool TwoDigits(std::string_view t, size_t at) {
  return std::isdigit(static_cast<unsigned char>(t[at])) &&
         std::isdigit(static_cast<unsigned char>(t[at + 1]));
}

// Needs two digits that were checked before: '4' and '7' give 4 * 10 + 7 = 47.
int Field(std::string_view t, size_t at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); }

// The on and off texts as the builder takes them from an entry.

// A text of the file in quotes, cut to a length that fits in a warning.
std::string Quote(std::string_view text) {
  constexpr int kMost = 40;
  // A text of 40 cells is shown whole; one of 41 is cut to 37 cells and three dots, so there are
  // never more than 40 cells between the quotes.
  if (Cells(text) <= kMost) return "\"" + Printable(text) + "\"";
  return "\"" + FirstCells(text, kMost - 3) + "...\"";
}

// Rows count from 0 and relays from 1, so row 0 is relay 1.
std::string Relay(int row) { return "relay " + std::to_string(row + 1); }

// One item as the loader read it, with the line it starts on.
struct Item {
  std::string text;
  int line = 0;
  int row = 0;
};

// Keeps a reference to the record and a view of its bytes, so the record must outlive the walker
// and stay unchanged while it runs. One walker serves one Run, since the warnings and the state of
// the walk are not reset.
class Walker {
 public:
  // lines_ and dataEnd_ are built from bytes_, which works because bytes_ is declared before them.
  // Without a Ctrl-Z, find returns npos and min picks the size.
  explicit Walker(const LoadRecord& record)
      : record_(record), bytes_(record.bytes()), lines_(bytes_),
        dataEnd_(std::min(bytes_.find(kCtrlZ), bytes_.size())) {}

  std::vector<Warning> Run();

 private:
  struct Block {
    int line = 0;       // of the relay number item
    char character = 0;
    int value = 0;      // TextToNumber of the character
    int row = 0;        // the row the loader fills
    int entries = 0;    // entries read into it
    int swallowedLine = 0;  // a relay number read as the item after the name
    bool reported = false;  // a warning on its number line already says what went wrong
  };

  Item Read(const LoadRecord::Item& read);
  void Add(int line, WarningKind kind, std::string text, std::string fix) {
    warnings_.push_back({line, kind, std::move(text), std::move(fix)});
  }
  void StartBlock(const Item& number, int row);
  void CheckName(const Item& name, int row);
  void FinishBlock();
  void Entry(const Item& item, int row);
  // `reported` goes in and out: the on time and the off time of an entry share it.
  void CheckTime(const std::string& t, int line, bool& reported);
  void Empty(const Item& item, bool afterName, int row);
  void NonEmpty();
  void CheckLineEnds();

  const LoadRecord& record_;
  std::string_view bytes_;
  LineIndex lines_;
  size_t dataEnd_;  // the loader reads no further than this (a Ctrl-Z byte or the end)
  std::vector<Warning> warnings_;
  std::vector<Warning> pendingEmpty_;  // empty lines not yet known to lie before the end
  std::optional<Block> block_;
  bool sawItem_ = false;  // a relay number or an entry
  std::set<int> numbersSeen_;
  // Lines that already have a comma warning.
  std::set<int> commaLines_;
  int lastNumber_ = 0;  // the last relay number 1 to 8 of a block
};

// Works out the line from the offset where the item begins. As a side effect it warns about a
// comma, so it has to be called for each item that is looked at.
Item Walker::Read(const LoadRecord::Item& read) {
  Item it{read.text, lines_.LineOf(read.begin), read.row};
  // The byte that ended the item (NULs after it are dropped by the reader).
  size_t end = read.end;
  while (end > 0 && bytes_[end - 1] == '\0') --end;
  // A comma that is the last byte before dataEnd_ splits nothing and is let pass. The insert on
  // the next line runs just for items ended by a comma and fails for a known line, so a line cut
  // into three items by two commas gets one warning.
  const bool endedByComma = end > 0 && bytes_[end - 1] == ',' && read.end < dataEnd_;
  if (endedByComma && commaLines_.insert(it.line).second) {
    Add(it.line, WarningKind::Comma,
        "a comma splits this line into separate items, each read as a line of its own",
        "remove the comma (write an entry as 06:00:00 06:15:00)");
  }
  return it;
}

// Called when an item with content turns up: the empty lines held so far lie before it and become
// warnings. Those still held when Run ends were at the end of the file and are dropped with the
// walker.
void Walker::NonEmpty() {
  for (Warning& w : pendingEmpty_) warnings_.push_back(std::move(w));
  pendingEmpty_.clear();
}

// Holds the warning back instead of adding it, since an empty line matters only if something
// follows. NonEmpty decides that.
void Walker::Empty(const Item& item, bool afterName, int row) {
  if (afterName) {
    pendingEmpty_.push_back({item.line, WarningKind::EmptyLine,
                             "empty line after the name of " + Relay(row) + ": it is dropped",
                             "delete the empty line"});
  } else {
    pendingEmpty_.push_back({item.line, WarningKind::EmptyLine,
                             "empty line inside the file: the next block is loaded as relay 1, "
                             "over its name and entries",
                             "delete the empty line (only the end of the file may have one)"});
  }
}

// Closes the block before it first, so that block is judged by its own counts. number.text must
// hold at least one character. The checks run from the plainest cause to the least: no digit, out
// of range, out of order or repeated, and last a wrong row that none of these explains.
void Walker::StartBlock(const Item& number, int row) {
  FinishBlock();
  Block b;
  b.line = number.line;
  b.character = number.text[0];
  b.value = static_cast<int>(TextToNumber(number.text));
  b.row = row;
  const bool digit = std::isdigit(static_cast<unsigned char>(b.character)) != 0;

  if (!digit) {
    Add(b.line, WarningKind::StrayCharacter,
        "the one-character line " + Quote(number.text) +
            " is read as a new relay number (value 0): the line after it becomes the name of " +
            Relay(row) + ", and the next block is loaded as relay 1",
        "delete the line, or write the entry or name in full");
    b.reported = true;
  } else if (b.value < 1 || b.value > kRelays) {
    Add(b.line, WarningKind::RelayNumberRange,
        "relay number " + number.text + " is not a relay (relays are 1 to 8)" +
            (b.value == 0 ? ": the next block is loaded as relay 1"
                          : ": a block after it cannot be loaded"),
        "number the relays 1 to 8");
    b.reported = true;
  } else {
    // lastNumber_ follows the number in the file, so a gap is reported once. With 1, 3, 4 the 3 is
    // out of order (3 is not 1 + 1), while the 4 passes here and, loaded in row 2, gets WrongRelay
    // below.
    if (b.value != lastNumber_ + 1) {
      Add(b.line, WarningKind::BlockOrder,
          (lastNumber_ == 0 ? "the first block has relay number " + number.text + ", not 1"
                            : "relay number " + number.text + " follows relay number " +
                                  std::to_string(lastNumber_)) +
              ": blocks are loaded by their order, so this one is loaded as " + Relay(row),
          "put the blocks in the order 1, 2, 3 ... with no number left out");
      b.reported = true;
    }
    // A second 1 right after the first gets two warnings, since it is out of order as well. Stray
    // characters and numbers out of range never enter the set or lastNumber_.
    if (!numbersSeen_.insert(b.value).second) {
      Add(b.line, WarningKind::RelayNumberTwice,
          "relay number " + number.text + " is used a second time",
          "give each relay one block");
      b.reported = true;
    }
    lastNumber_ = b.value;
  }
  // Without the `reported` test a block would get a second warning for a shift that its own number
  // line already explains.
  if (!b.reported && digit && row != b.value - 1) {
    Add(b.line, WarningKind::WrongRelay,
        "the block of relay " + number.text + " is loaded as " + Relay(row) +
            " (see the warnings above)",
        "mend the lines before it");
  }
  block_ = b;
}

// The length and the look of a name are checked apart, so one name can get two warnings. An entry
// such as 06:30:00 07:00:00 has just 17 characters and is reported for its look alone.
void Walker::CheckName(const Item& name, int row) {
  if (name.text.empty()) {
    Add(name.line, WarningKind::NameEmpty, "the name of " + Relay(row) + " is empty",
        "write the relay's name on the line after its number");
  } else if (Cells(name.text) > kNameCells) {
    Add(name.line, WarningKind::NameTooLong,
        "the name of " + Relay(row) + " is " + std::to_string(Cells(name.text)) +
            " characters; the window shows " + std::to_string(kNameCells) + ": " +
            Quote(FirstCells(name.text, kNameCells)),
        "shorten the name to " + std::to_string(kNameCells) + " characters");
  }
  if (name.text.size() >= 8 && HasTimeShape(std::string_view(name.text).substr(0, 8))) {
    Add(name.line, WarningKind::NameLooksOdd,
        "this line is read as the name of " + Relay(row) + ", though it looks like an entry",
        "put the relay's name on the line after its number, before the entries");
  } else if (name.text.size() == 1 && name.text[0] >= '1' && name.text[0] <= '9') {
    Add(name.line, WarningKind::NameLooksOdd,
        "the one-character line " + Quote(name.text) + " is read as the name of " + Relay(row) +
            ", though it looks like a relay number",
        "give the block before it a name and an entry");
  }
}

// Does nothing without an open block, so StartBlock and Run may call it at any time. swallowedLine
// is tested before the count, because entries after the dropped number were counted for this block
// and would hide the fault.
void Walker::FinishBlock() {
  if (!block_) return;
  const Block& b = *block_;
  if (b.swallowedLine != 0) {
    Add(b.line, WarningKind::NoEntries,
        Relay(b.row) + " has no entry before the relay number on line " +
            std::to_string(b.swallowedLine) +
            ": that number is dropped, and the name and entries after it become entries of " +
            Relay(b.row),
        "give every relay at least one entry");
  } else if (b.entries == 0) {
    Add(b.line, WarningKind::NoEntries, Relay(b.row) + " has no entries",
        "give every relay at least one entry");
  }
  // b refers into block_, so the reset has to come last.
  block_.reset();
}

// Expects a text with the time shape, as Field checks nothing. Once the on time has a warning the
// off time is not looked at, so an entry gets at most one warning from here.
void Walker::CheckTime(const std::string& t, int line, bool& reported) {
  if (reported) return;
  const int hours = Field(t, 0), minutes = Field(t, 3), seconds = Field(t, 6);
  // Comes before the check of minutes and seconds, so 24:75:00 is reported as never due and not
  // for its minutes.
  if (TimeTextToSeconds(t) >= 86400 || hours >= 24) {
    Add(line, WarningKind::NeverDue,
        "the time " + t + " is 24:00:00 or later and never comes due: Korvel keeps it in the "
        "event list but never sends it",
        "use a time from 00:00:00 to 23:59:59 (00:00:00 is midnight)");
    reported = true;
  } else if (minutes > 59 || seconds > 59) {
    Add(line, WarningKind::EntryFormat,
        "the time " + t + " has minutes or seconds above 59: it sorts and reads wrongly",
        "write minutes and seconds from 00 to 59");
    reported = true;
  }
}

void Walker::Entry(const Item& item, int row) {
  const std::string& e = item.text;
  if (!block_) {
    Add(item.line, WarningKind::EntryBeforeBlock,
        "this entry comes before the first relay number: it is stored for relay 1 and then "
        "overwritten by the first block",
        "start the file with a relay number and a name");
  } else {
    // Malformed entries count too, otherwise FinishBlock would say that the relay has none.
    ++block_->entries;
  }
  const std::string on = OnText(e), off = OffText(e);
  // The return in this branch keeps texts without the time shape away from CheckTime, which reads
  // digits at fixed positions.
  if (e.size() < 16 || !HasTimeShape(on) || !HasTimeShape(off)) {
    std::string text = "the entry " + Quote(e) +
                       " is not two hh:mm:ss times with two-digit fields: Korvel reads on " +
                       Quote(on) + " and off " + Quote(off);
    std::string fix = "write it as two times such as 06:30:00 07:00:00";
    // One or two digits alone, such as 12, look more like a relay number than an entry, so the
    // advice changes while the warning stays the same.
    if (e.size() <= 2 && std::all_of(e.begin(), e.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      fix = "a relay number is one digit, 1 to 8";
    }
    Add(item.line, WarningKind::EntryFormat, std::move(text), std::move(fix));
    return;
  }
  bool reported = false;
  CheckTime(on, item.line, reported);
  CheckTime(off, item.line, reported);
  // Both texts have the same fixed shape, so equal texts mean equal times. This runs even after
  // CheckTime has warned: 25:00:00 twice gives NeverDue and EqualTimes.
  if (on == off) {
    Add(item.line, WarningKind::EqualTimes,
        "on and off are the same time, " + on + ": " + Relay(row) + " stays off then",
        "give the entry an off time other than its on time");
  }
}

// Works on the raw bytes, because the items do not tell which line end followed them. Just the
// first CR alone is reported, as a file written that way has one on every line.
void Walker::CheckLineEnds() {
  const std::string_view data = bytes_.substr(0, bytes_.find(kCtrlZ));
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\r' && (i + 1 >= data.size() || data[i + 1] != '\n')) {
      if (i + 1 >= data.size()) break;  // a CR as the very last byte ends the file anyway
      Add(lines_.LineOf(i), WarningKind::CrOnly,
          "this line ends with CR alone: Korvel reads it, but most Linux tools see no line end",
          "save the file with LF or CR LF line ends");
      break;
    }
  }
  const size_t z = bytes_.find(kCtrlZ);
  // The length 6 is needed because the set contains a NUL, at which a plain literal would end and
  // lose the blank and the tab. Padding made of these bytes after the Ctrl-Z gives no warning.
  if (z != std::string_view::npos &&
      bytes_.find_first_not_of(std::string_view("\r\n\x1a\0 \t", 6), z) != std::string_view::npos) {
    Add(lines_.LineOf(z), WarningKind::AfterCtrlZ,
        "a Ctrl-Z byte ends the file here: the text after it is not read",
        "remove the Ctrl-Z byte");
  }
}

// Each item is read first and then handled by its role. Warnings about the whole file are added
// after the loop, and the sort at the end brings everything into line order.
std::vector<Warning> Walker::Run() {
  if (StartsWithByteOrderMark(bytes_)) {
    Add(1, WarningKind::ByteOrderMark,
        "the file starts with a UTF-8 byte-order mark (bytes EF BB BF, written by some Windows "
        "editors): Korvel skips it and reads the file as without it",
        "nothing is needed; to be rid of it, save the file as UTF-8 without BOM or as plain "
        "text");
  }
  int lastBlockLine = 0;
  bool noRelay = false;  // the block being read has a row past the relays: its name fails
  bool stopped = false;  // the load failed at the item last looked at
  for (const LoadRecord::Item& read : record_.items()) {
    const Item item = Read(read);
    switch (read.role) {
      case ItemRole::kRelayNumber:
        NonEmpty();
        lastBlockLine = item.line;
        sawItem_ = true;
        if (item.row >= kRelays) {
          // The loader stores the name of this block in the row of the number before it,
          // and there is no relay for that.
          FinishBlock();
          noRelay = true;
        } else {
          StartBlock(item, item.row);
        }
        break;
      case ItemRole::kName:
        if (noRelay) {
          Add(item.line, WarningKind::NoRelay,
              "the block before this name has relay number " + std::to_string(item.row) +
                  ", so the name has no relay to go to and Korvel cannot load the file",
              "number the relays 1 to 8");
          // The break leaves only the switch; this flag ends the loop after it.
          stopped = true;
          break;
        }
        if (!item.text.empty()) NonEmpty();
        CheckName(item, item.row);
        break;
      case ItemRole::kSkipped:
        if (item.text.size() == 1) {
          NonEmpty();
          // Needs an open block, which the relay number before the name has set up. The warning
          // waits for FinishBlock, which names both lines.
          block_->swallowedLine = item.line;
        } else {
          Empty(item, true, item.row);
        }
        break;
      case ItemRole::kEmpty:
        Empty(item, false, item.row);
        break;
      case ItemRole::kEntry:
        NonEmpty();
        // The index counts from 0: with room for 21 entries, 0 to 20 fit and 21 is the 22nd.
        if (read.index >= kScheduleEntries) {
          Add(item.line, WarningKind::TooManyEntries,
              "a 22nd entry for " + Relay(item.row) +
                  ": Korvel holds at most 21 and cannot load the file",
              "at most 21 entries per relay");
          block_.reset();
          stopped = true;
          break;
        }
        Entry(item, item.row);
        sawItem_ = true;
        break;
    }
    if (stopped) break;
  }
  if (!stopped && record_.failure() == kInputPastEndOfFile) {
    // The file ends where a name or the item after it is due.
    NonEmpty();
    // Points at the last relay number rather than at the end of the file, since that is the line
    // to mend.
    Add(lastBlockLine, WarningKind::EndsInsideBlock,
        "the file ends after the relay number on this line, where a name and an entry must "
        "follow, and Korvel cannot load it",
        "give the relay a name and at least one entry, or delete the number");
    // Drops the block unjudged; FinishBlock would add NoEntries for the fault just reported.
    block_.reset();
  } else {
    FinishBlock();
    if (!sawItem_) {
      Add(1, WarningKind::NoEntries, "the file holds no relay block: Korvel has nothing to send",
          "write a relay number, a name and at least one entry");
    }
  }
  CheckLineEnds();
  // FinishBlock warns about a number line after later lines were handled, so the list is not in
  // order yet. The stable sort keeps warnings of one line in the order they were added.
  std::stable_sort(warnings_.begin(), warnings_.end(),
                   [](const Warning& a, const Warning& b) { return a.line < b.line; });
  return warnings_;
}

}  // namespace

// starts_ holds the offset of the first byte of each line, ascending. A line end as the very last
// byte opens no new line: "a\r\nb\n" gives 0 and 3.
LineIndex::LineIndex(std::string_view bytes) {
  starts_.push_back(0);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Steps onto the LF of a CR LF, so the pair counts as one line end.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    if ((bytes[i] == '\r' || bytes[i] == '\n') && i + 1 < bytes.size()) starts_.push_back(i + 1);
  }
}

int LineIndex::LineOf(size_t offset) const {
  // The number of starts at or before the offset is the line: with starts 0 and 3, offset 2 gives
  // 1 and offset 3 gives 2. An offset past the end gives the last line.
  return static_cast<int>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin());
}

std::string Printable(std::string_view text) {
  std::string out;
  ForEachCell(text, [&](std::string_view cell) { out += cell; });
  return out;
}

int Cells(std::string_view text) {
  int n = 0;
  ForEachCell(text, [&](std::string_view) { ++n; });
  return n;
}

// Cuts between cells, so a character of several bytes is never split. The walk goes on to the end
// of the text, but adds nothing once the limit is reached.
std::string FirstCells(std::string_view text, int cells) {
  std::string out;
  int n = 0;
  ForEachCell(text, [&](std::string_view cell) {
    if (n++ < cells) out += cell;
  });
  return out;
}

// The size is tested first, which makes the fixed positions after it valid.
bool HasTimeShape(std::string_view t) {
  return t.size() == 8 && TwoDigits(t, 0) && t[2] == ':' && TwoDigits(t, 3) && t[5] == ':' &&
         TwoDigits(t, 6);
}

void LoadRecord::FileRead(std::string_view bytes) {
  // A load that reads another file after a failure starts the record again.
  read_ = true;
  // The record keeps its own copy, which the offsets of the items and the views of a Walker refer
  // to.
  bytes_.assign(bytes);
  items_.clear();
  failure_.reset();
}

void LoadRecord::ItemRead(const ScheduleItem& item) {
  items_.push_back({item.role, std::string(item.text), item.begin, item.end, item.row, item.index});
}

std::vector<Warning> CheckTimeFile(const LoadRecord& record) {
  // Without this test a file that could not be read would be reported as one that holds no relay
  // block.
  if (!record.read()) return {};
  return Walker(record).Run();
}

}  // namespace korvel::check
