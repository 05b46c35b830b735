#include "check/review.h"

#include <array>

#include "check/findings.h"
#include "check/load_record.h"
#include "check/warning_text.h"
#include "schedule/loader.h"
#include "schedule/schedule_state.h"
#include "textio/failure.h"

namespace korvel::check {
namespace {

// The kinds that make the loaded schedule shorter than, or other than, what the file was meant
// to say: what a file cut short or written half-way loads as. Style (order, names, line ends)
// is korvel-check's to say, not worth a message at every load.
bool MakesTheScheduleOther(WarningKind kind) {
  switch (kind) {
    case WarningKind::EmptyLine:
    case WarningKind::StrayCharacter:
    case WarningKind::WrongRelay:
    case WarningKind::NoEntries:
    case WarningKind::EntryBeforeBlock:
    case WarningKind::EntryFormat:
    case WarningKind::SunTimeFormat:
    case WarningKind::DayListFormat: return true;
    default: return false;
  }
}

}  // namespace

std::vector<std::string> ReviewTimeFile(std::string_view bytes) {
  LoadRecord record;
  record.FileRead(bytes);
  ScheduleState scratch;
  std::array<std::string, kRelays> names;
  try {
    ReadScheduleItems(scratch, names, bytes, &record);
  } catch (const RuntimeError& e) {
    record.LoadFailed(static_cast<FailureNumber>(e.number()));
  }
  std::vector<std::string> lines;
  size_t more = 0;
  for (const Finding& f : FindProblems(record)) {
    if (!MakesTheScheduleOther(f.kind)) continue;
    if (lines.size() == kReviewedFindings) {
      ++more;
      continue;
    }
    lines.push_back("line " + std::to_string(f.line) + ": " + WarningOf(f).text);
  }
  if (more > 0) lines.push_back("and " + std::to_string(more) + " more");
  return lines;
}

}  // namespace korvel::check
