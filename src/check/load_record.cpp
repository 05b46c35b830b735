#include "check/load_record.h"

namespace korvel::check {

void LoadRecord::FileRead(std::string_view bytes) {
  // A load that reads another file after a failure starts the record again.
  read_ = true;
  bytes_.assign(bytes);
  items_.clear();
  failure_.reset();
}

void LoadRecord::ItemRead(const ScheduleItem& item) {
  items_.push_back({item.role, std::string(item.text), item.begin, item.end, item.row, item.index});
}

}  // namespace korvel::check
