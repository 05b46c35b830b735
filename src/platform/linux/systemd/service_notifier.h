#pragma once
// Tells the service manager that runs Korvel (systemd) that the program has started and, where
// the manager keeps a watchdog on it (WATCHDOG_USEC), that its event loop still turns, so that a
// schedule that stops ticking is restarted.
//
// The reports come from a timer of their own, added to the event loop beside Timer1 and run by
// the same loop: a command that never returns stops them as it stops the schedule. They do not
// come from Timer1 itself, which is stopped while a load runs, and a load can wait on the file
// dialog for as long as the user takes. The loop turns while the shell of Ctrl+L runs, so the
// reports go on then too.
//
// Nothing is reported, and the timer stops, when no service manager listens (Korvel started
// from a shell). One notification is one datagram to the manager's socket.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/controls.h"

namespace korvel {

// What the notifier needs of the service manager's client library.
class ServiceManagerClient {
 public:
  virtual ~ServiceManagerClient() = default;
  // The watchdog interval the manager set for this process; none when it keeps no watchdog.
  virtual std::optional<std::chrono::microseconds> WatchdogInterval() = 0;
  // Sends one state ("READY=1", "WATCHDOG=1", ...); false when no manager took it.
  virtual bool Notify(const std::string& state) = 0;
};

// The client library of systemd: sd_watchdog_enabled and sd_notify (libsystemd).
class SystemdClient : public ServiceManagerClient {
 public:
  std::optional<std::chrono::microseconds> WatchdogInterval() override;
  bool Notify(const std::string& state) override;
};

class ServiceNotifier {
 public:
  // The longest time between two looks at the clock, as the schedule's own tick.
  static constexpr int kTickMs = 300;

  // constructors; nowMs is a clock that never goes back (CLOCK_MONOTONIC unless given)
  explicit ServiceNotifier(ServiceManagerClient& client, std::function<int64_t()> nowMs = {});
  ServiceNotifier(const ServiceNotifier&) = delete;
  ServiceNotifier& operator=(const ServiceNotifier&) = delete;

  // inquiries
  bool ready() const { return ready_; }  // READY=1 was taken by a manager
  std::optional<std::chrono::microseconds> watchdog() const { return watchdog_; }

  // The timer to add to the event loop; each tick reports what is due.
  Timer timer{"ServiceNotifier", kTickMs};

 private:
  void Tick();

  ServiceManagerClient& client_;
  std::function<int64_t()> nowMs_;
  std::optional<std::chrono::microseconds> watchdog_;
  bool ready_ = false;
  int64_t lastReportMs_ = 0;
};

}  // namespace korvel
