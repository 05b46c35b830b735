#pragma once
// What was last published of one state, so that only a change goes out again.
#include <optional>
#include <utility>

namespace korvel {

template <typename T>
class LastPublished {
 public:
  // True (and `now` is kept) when `now` differs from what was published last, or nothing was.
  bool Changed(const T& now) {
    if (last_ && *last_ == now) return false;
    last_ = now;
    return true;
  }
  // Nothing counts as published (a new link sends everything).
  void Forget() { last_.reset(); }

 private:
  std::optional<T> last_;
};

}  // namespace korvel
