#include "platform/event_log.h"

#include <vector>

#include "platform/textchars.h"

namespace korvel {

EventLog& NoLog() {
  static NoEventLog none;
  return none;
}

namespace {
// The number of `count` digits at text[pos], or -1 when they are not all digits.
int Digits(std::string_view text, size_t pos, size_t count) {
  if (pos + count > text.size()) return -1;
  int value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}
bool At(std::string_view text, size_t pos, char c) { return pos < text.size() && text[pos] == c; }
}  // namespace

std::optional<LocalDateTime> LineStamp(std::string_view line) {
  // 2026-12-23T18:00:00.004+01:00 KIND
  const int year = Digits(line, 0, 4), month = Digits(line, 5, 2), day = Digits(line, 8, 2);
  const int hour = Digits(line, 11, 2), minute = Digits(line, 14, 2), second = Digits(line, 17, 2);
  const int millis = Digits(line, 20, 3);
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 60 || millis < 0)
    return std::nullopt;
  if (!At(line, 4, '-') || !At(line, 7, '-') || !At(line, 10, 'T') || !At(line, 13, ':') ||
      !At(line, 16, ':') || !At(line, 19, '.') || !(At(line, 23, '+') || At(line, 23, '-')) ||
      Digits(line, 24, 2) < 0 || !At(line, 26, ':') || Digits(line, 27, 2) < 0 ||
      !At(line, 29, ' '))
    return std::nullopt;
  size_t end = 30;
  while (end < line.size() && line[end] >= 'A' && line[end] <= 'Z') ++end;
  if (end == 30 || (end < line.size() && line[end] != ' ')) return std::nullopt;
  for (const char c : line)  // a line of the log is printable ASCII only
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
      return std::nullopt;
  return LocalDateTime{year, month, day, hour, minute, second, millis / 10};
}

PreviousRun PreviousRunFromTail(std::string_view tail, bool cut) {
  // The lines in order; a cut tail's first line may be a partial one and is not read.
  std::vector<std::string_view> lines;
  size_t start = 0;
  if (cut) {
    const size_t first = tail.find('\n');
    start = first == std::string_view::npos ? tail.size() : first + 1;
  }
  while (start < tail.size()) {
    size_t end = tail.find('\n', start);
    if (end == std::string_view::npos) end = tail.size();
    lines.push_back(tail.substr(start, end - start));
    start = end + 1;
  }
  // Every line is written with its line end in one write: a last piece without one was cut
  // short (by a crash or a power cut), and is never read as a line.
  const bool lastCut = !tail.empty() && tail.back() != '\n';
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  PreviousRun run;
  if (lines.empty()) return run;

  run.end = PreviousRun::End::NotOrderly;
  const std::string_view last = lines.back();
  const auto lastStamp = lastCut ? std::nullopt : LineStamp(last);
  if (const auto& stamp = lastStamp) {
    const std::string_view kind = last.substr(30, last.find(' ', 30) - 30);
    const std::string_view details =
        last.size() > 30 + kind.size() ? last.substr(31 + kind.size()) : "";
    run.lastLine = stamp;
    if (kind == "END" && details.rfind("failure", 0) != 0) {
      run.end = PreviousRun::End::Orderly;
      run.how =
          "it ended at " + std::string(last.substr(0, 29)) + " (END " + std::string(details) + ")";
    } else if (kind == "END") {
      run.how = "it ended in a failure at " + std::string(last.substr(0, 29));
    } else {
      run.how = "its last line is " + std::string(kind) + " at " + std::string(last.substr(0, 29)) +
                ", with no END after it";
    }
    return run;
  }
  // The last line cannot be read (cut short or spoilt by a crash or a power cut): the run did
  // not end in order, and the line before it that can be read gives the time.
  run.how = "its log ends in a line that cannot be read";
  for (auto it = lines.rbegin() + 1; it != lines.rend(); ++it) {
    if (const auto stamp = LineStamp(*it)) {
      run.lastLine = stamp;
      run.how += " (the last line that can be read is of " + std::string(it->substr(0, 29)) + ")";
      break;
    }
  }
  return run;
}

std::string LogText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
      ++pos;
    } else {
      out += '?';  // one for each character the window would draw as its placeholder
      pos = CharEnd(text, pos);
    }
  }
  return out;
}

}  // namespace korvel
