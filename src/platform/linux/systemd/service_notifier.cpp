#include "platform/linux/systemd/service_notifier.h"
#include "platform/monotonic.h"

#include <systemd/sd-daemon.h>
#include <time.h>

#include <algorithm>

namespace korvel {
namespace {}  // namespace

std::optional<std::chrono::microseconds> SystemdClient::WatchdogInterval() {
  uint64_t usec = 0;
  if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) return std::chrono::microseconds(usec);
  return std::nullopt;
}

bool SystemdClient::Notify(const std::string& state) { return sd_notify(0, state.c_str()) > 0; }

ServiceNotifier::ServiceNotifier(ServiceManagerClient& client, std::function<int64_t()> nowMs)
    : client_(client), nowMs_(nowMs ? std::move(nowMs) : MonotonicMs) {
  watchdog_ = client_.WatchdogInterval();
  if (watchdog_) {
    // Four reports to the interval, so that a tick or two dropped behind a long command never
    // lets the watchdog run out on a loop that turns.
    const auto quarter =
        std::chrono::duration_cast<std::chrono::milliseconds>(*watchdog_ / 4).count();
    timer.intervalMs = static_cast<int>(std::clamp<int64_t>(quarter, 1, kTickMs));
  }
  timer.onTick = [this] { Tick(); };
  timer.enabled = true;
}

void ServiceNotifier::Tick() {
  const int64_t now = nowMs_();
  if (!ready_) {
    // The first tick: the loop turns, so the program has started.
    ready_ = client_.Notify("READY=1");
    lastReportMs_ = now;
    // Nobody listens, or there is no watchdog to feed: nothing more to say.
    if (!ready_ || !watchdog_) timer.enabled = false;
    return;
  }
  const int64_t quarterMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(*watchdog_ / 4).count();
  if (now - lastReportMs_ < quarterMs) return;
  client_.Notify("WATCHDOG=1");
  lastReportMs_ = now;
}

}  // namespace korvel
