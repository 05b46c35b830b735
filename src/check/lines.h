#pragma once
// Line numbers of the bytes of a file.
#include <cstddef>
#include <string_view>
#include <vector>

namespace korvel::check {

// The 1-based line number of the byte at offset (CR LF, CR alone and LF alone end lines).
class LineIndex {
 public:
  explicit LineIndex(std::string_view bytes);
  int LineOf(size_t offset) const;
  int LastLine() const { return static_cast<int>(starts_.size()); }

 private:
  std::vector<size_t> starts_;
};

}  // namespace korvel::check
