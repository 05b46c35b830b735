#pragma once
// The wait before the link's next connection attempt. While nothing listens at the broker's
// address (the connection refused: a broker being restarted, or not yet started) it is 1 s,
// so the broker is used again within a second or two of listening. Every other failed attempt
// waits 1 s, then 2, 4, ... up to 60 s; a connection that the broker accepted starts that
// over at 1 s.
#include <algorithm>
#include <chrono>

namespace korvel::mqtt {

class RetryDelay {
 public:
  using Duration = std::chrono::steady_clock::duration;
  static constexpr std::chrono::seconds kFirst{1};
  static constexpr std::chrono::seconds kLongest{60};
  static constexpr std::chrono::seconds kNotListening{1};

  // The wait after a failed attempt (`notListening`: nothing listened at the address).
  Duration AfterFailure(bool notListening) {
    if (notListening) return kNotListening;
    const Duration d = next_;
    next_ = std::min<Duration>(next_ * 2, kLongest);
    return d;
  }
  // The broker accepted a connection: the next failure waits kFirst again.
  void Accepted() { next_ = kFirst; }

 private:
  Duration next_ = kFirst;
};

}  // namespace korvel::mqtt
