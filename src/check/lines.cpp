/*
 * Collects the offsets at which lines start, in rising order, and finds a byte's line among them
 * by binary search.
 */
#include "check/lines.h"

#include <algorithm>

namespace korvel::check {

LineIndex::LineIndex(std::string_view bytes) {
  starts_.push_back(0);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    // A line end as the last byte starts no further line: "a\n" has one.
    if ((bytes[i] == '\r' || bytes[i] == '\n') && i + 1 < bytes.size()) starts_.push_back(i + 1);
  }
}

int LineIndex::LineOf(size_t offset) const {
  return static_cast<int>(std::upper_bound(starts_.begin(), starts_.end(), offset) -
                          starts_.begin());
}

}  // namespace korvel::check
