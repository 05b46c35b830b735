#include "check/findings.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "check/lines.h"
#include "check/shown_text.h"
#include "check/time_text.h"
#include "output/clocktime.h"
#include "output/due_events.h"
#include "platform/port.h"
#include "schedule/entry_forms.h"
#include "schedule/schedule_state.h"
#include "textio/textio.h"

namespace korvel::check {

namespace {

// A field that begins as a sun time does (SR or SS, then + or -), in either case, after any
// blanks (an off time one character short takes a blank from the middle).
bool LooksLikeSunTime(std::string_view field) {
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  if (field.size() < 3) return false;
  const char a = static_cast<char>(std::tolower(static_cast<unsigned char>(field[0])));
  const char b = static_cast<char>(std::tolower(static_cast<unsigned char>(field[1])));
  return a == 's' && (b == 'r' || b == 's') && (field[2] == '+' || field[2] == '-');
}

// A text one of whose words begins with a day's three-letter name (Mon-Fri, Monday, tue,thu).
bool NamesADay(std::string_view text) {
  static constexpr std::string_view kDays[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (text.size() - pos >= 3) {
      std::string word(text.substr(pos, 3));
      for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (std::string_view d : kDays)
        if (word == d) return true;
    }
    const size_t end = text.find(' ', pos);
    pos = end == std::string_view::npos ? text.size() : end;
  }
  return false;
}

// One item as the loader read it, with the line it starts on.
struct Item {
  std::string text;
  int line = 0;
  int row = 0;
};

// Goes through the loader's reports in their order, as the loader went through the file.
class Finder {
 public:
  explicit Finder(const LoadRecord& record)
      : record_(record),
        bytes_(record.bytes()),
        lines_(bytes_),
        dataEnd_(std::min(bytes_.find(kCtrlZ), bytes_.size())) {}

  std::vector<Finding> Run();

 private:
  struct Block {
    int line = 0;           // of the relay number item
    int row = 0;            // the row the loader fills
    int entries = 0;        // entries read into it
    int swallowedLine = 0;  // a relay number read as the item after the name
  };

  Item Read(const LoadRecord::Item& read);
  Finding& Add(int line, WarningKind kind, Detail detail = Detail::kNone) {
    Finding f;
    f.line = line;
    f.kind = kind;
    f.detail = detail;
    return findings_.emplace_back(std::move(f));
  }
  void StartBlock(const Item& number);
  void CheckName(const Item& name);
  void FinishBlock();
  void Entry(const Item& item);
  void CheckTime(const std::string& t, int line, bool& reported);
  void Empty(const Item& item, bool afterName);
  void NonEmpty();
  void CheckLineEnds();

  const LoadRecord& record_;
  std::string_view bytes_;
  LineIndex lines_;
  size_t dataEnd_;  // the loader reads no further than this (a Ctrl-Z byte or the end)
  std::vector<Finding> findings_;
  std::vector<Finding> pendingEmpty_;  // empty lines not yet known to lie before the end
  std::optional<Block> block_;
  bool sawItem_ = false;  // a relay number or an entry
  std::set<int> numbersSeen_;
  std::set<int> commaLines_;
  int lastNumber_ = 0;  // the last relay number 1 to kRelays of a block
};

Item Finder::Read(const LoadRecord::Item& read) {
  Item it{read.text, lines_.LineOf(read.begin), read.row};
  // The byte that ended the item (NULs after it are dropped by the reader).
  size_t end = read.end;
  while (end > 0 && bytes_[end - 1] == '\0') --end;
  const bool endedByComma = end > 0 && bytes_[end - 1] == ',' && read.end < dataEnd_;
  if (endedByComma && commaLines_.insert(it.line).second) Add(it.line, WarningKind::Comma);
  return it;
}

void Finder::NonEmpty() {
  for (Finding& f : pendingEmpty_) findings_.push_back(std::move(f));
  pendingEmpty_.clear();
}

void Finder::Empty(const Item& item, bool afterName) {
  Finding f;
  f.line = item.line;
  f.kind = WarningKind::EmptyLine;
  f.detail = afterName ? Detail::kAfterName : Detail::kNone;
  f.row = item.row;
  pendingEmpty_.push_back(std::move(f));
}

void Finder::StartBlock(const Item& number) {
  FinishBlock();
  Block b;
  b.line = number.line;
  b.row = number.row;
  const int value = static_cast<int>(TextToNumber(number.text));
  const bool digit = std::isdigit(static_cast<unsigned char>(number.text[0])) != 0;
  bool reported = false;  // a finding on its number line already says what went wrong
  const auto add = [&](WarningKind kind) -> Finding& {
    reported = true;
    Finding& f = Add(b.line, kind);
    f.row = b.row;
    f.item = number.text;
    return f;
  };

  if (!digit) {
    add(WarningKind::StrayCharacter);
  } else if (value < 1 || value > kRelays) {
    add(WarningKind::RelayNumberRange).number = value;
  } else {
    if (value != lastNumber_ + 1) add(WarningKind::BlockOrder).number = lastNumber_;
    if (!numbersSeen_.insert(value).second) add(WarningKind::RelayNumberTwice);
    lastNumber_ = value;
  }
  if (!reported && digit && b.row != value - 1) add(WarningKind::WrongRelay);
  block_ = b;
}

void Finder::CheckName(const Item& name) {
  const auto add = [&](WarningKind kind, Detail detail = Detail::kNone) {
    Finding& f = Add(name.line, kind, detail);
    f.row = name.row;
    f.item = name.text;
  };
  if (name.text.empty()) {
    add(WarningKind::NameEmpty);
  } else if (Cells(name.text) > kNameCells) {
    add(WarningKind::NameTooLong);
  }
  if (HasTimeShape(OnText(name.text))) {
    add(WarningKind::NameLooksOdd, Detail::kEntryLike);
  } else if (name.text.size() == 1 && name.text[0] >= '1' && name.text[0] <= '9') {
    add(WarningKind::NameLooksOdd, Detail::kDigits);
  }
}

void Finder::FinishBlock() {
  if (!block_) return;
  const Block& b = *block_;
  if (b.swallowedLine != 0) {
    Finding& f = Add(b.line, WarningKind::NoEntries, Detail::kNumberAfterName);
    f.row = b.row;
    f.otherLine = b.swallowedLine;
  } else if (b.entries == 0) {
    Add(b.line, WarningKind::NoEntries).row = b.row;
  }
  block_.reset();
}

void Finder::CheckTime(const std::string& t, int line, bool& reported) {
  if (reported) return;
  const TimeFields f = FieldsOf(t);
  if (!CanComeDue(TimeTextToSeconds(t)) || f.hours >= 24) {
    Add(line, WarningKind::NeverDue).item = t;
    reported = true;
  } else if (f.minutes > 59 || f.seconds > 59) {
    Add(line, WarningKind::EntryFormat, Detail::kFieldAbove59).item = t;
    reported = true;
  }
}

void Finder::Entry(const Item& item) {
  const std::string& e = item.text;
  if (!block_) {
    Add(item.line, WarningKind::EntryBeforeBlock);
  } else {
    ++block_->entries;
  }
  const std::string on = OnText(e), off = OffText(e);
  const EntryForm form = ReadEntryForm(e);
  if (e.size() > 2 * kTimeTextLength && !form.days) {
    const std::string middle = e.substr(kTimeTextLength, e.size() - 2 * kTimeTextLength);
    if (NamesADay(middle)) Add(item.line, WarningKind::DayListFormat).item = Trimmed(middle);
  }
  const bool onTime = HasTimeShape(on) || form.onSun, offTime = HasTimeShape(off) || form.offSun;
  for (const std::string* field : {&on, &off}) {
    if (!ReadSunTime(*field) && LooksLikeSunTime(*field)) {
      Add(item.line, WarningKind::SunTimeFormat).item = Trimmed(*field);
      return;
    }
  }
  if (e.size() < 2 * kTimeTextLength || !onTime || !offTime) {
    const bool digits = e.size() <= 2 && std::all_of(e.begin(), e.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
    Finding& f = Add(item.line, WarningKind::EntryFormat, digits ? Detail::kDigits : Detail::kNone);
    f.item = e;
    f.on = on;
    f.off = off;
    return;
  }
  bool reported = false;
  if (!form.onSun) CheckTime(on, item.line, reported);
  if (!form.offSun) CheckTime(off, item.line, reported);
  if (on == off) {
    Finding& f = Add(item.line, WarningKind::EqualTimes);
    f.row = item.row;
    f.item = on;
  }
}

void Finder::CheckLineEnds() {
  const std::string_view data = bytes_.substr(0, dataEnd_);
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\r' && (i + 1 >= data.size() || data[i + 1] != '\n')) {
      if (i + 1 >= data.size()) break;  // a CR as the very last byte ends the file anyway
      Add(lines_.LineOf(i), WarningKind::CrOnly);
      break;
    }
  }
  static constexpr char kNothingRead[] = {'\r', '\n', kCtrlZ, '\0', ' ', '\t'};
  if (dataEnd_ < bytes_.size() &&
      bytes_.find_first_not_of(std::string_view(kNothingRead, std::size(kNothingRead)), dataEnd_) !=
          std::string_view::npos) {
    Add(lines_.LineOf(dataEnd_), WarningKind::AfterCtrlZ);
  }
}

std::vector<Finding> Finder::Run() {
  if (StartsWithByteOrderMark(bytes_)) Add(1, WarningKind::ByteOrderMark);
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
          StartBlock(item);
        }
        break;
      case ItemRole::kName:
        if (noRelay) {
          Add(item.line, WarningKind::NoRelay).number = item.row;
          stopped = true;
          break;
        }
        if (!item.text.empty()) NonEmpty();
        CheckName(item);
        break;
      case ItemRole::kSkipped:
        if (item.text.size() == 1) {
          NonEmpty();
          block_->swallowedLine = item.line;
        } else {
          Empty(item, true);
        }
        break;
      case ItemRole::kEmpty: Empty(item, false); break;
      case ItemRole::kEntry:
        NonEmpty();
        if (read.index >= kScheduleEntries) {
          Add(item.line, WarningKind::TooManyEntries).row = item.row;
          block_.reset();
          stopped = true;
          break;
        }
        Entry(item);
        sawItem_ = true;
        break;
    }
    if (stopped) break;
  }
  if (!stopped && record_.failure() == kInputPastEndOfFile) {
    // The file ends where a name or the item after it is due.
    NonEmpty();
    Add(lastBlockLine, WarningKind::EndsInsideBlock);
    block_.reset();
  } else {
    FinishBlock();
    if (!sawItem_) Add(1, WarningKind::NoEntries, Detail::kNoBlock);
  }
  CheckLineEnds();
  std::stable_sort(findings_.begin(), findings_.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return findings_;
}

}  // namespace

std::vector<Finding> FindProblems(const LoadRecord& record) {
  if (!record.read()) return {};
  return Finder(record).Run();
}

}  // namespace korvel::check
