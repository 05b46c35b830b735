#include "platform/linux/bounded_call.h"

#include <errno.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid  // older C libraries name only the union field
#endif

namespace korvel {
namespace {

constexpr int kSignal = SIGALRM;
constexpr long kRepeatMs = 5;

void Interrupt(int) {}  // the signal's only work is to end the sleeping call

timespec Milliseconds(long ms) { return timespec{ms / 1000, (ms % 1000) * 1000000}; }

}  // namespace

int CallWithin(int milliseconds, const std::function<int()>& call) {
  struct sigaction interrupt {
  }, oldAction{};
  interrupt.sa_handler = &Interrupt;
  sigemptyset(&interrupt.sa_mask);
  interrupt.sa_flags = 0;  // no SA_RESTART: the interrupted call returns EINTR
  if (sigaction(kSignal, &interrupt, &oldAction) != 0) return -errno;
  sigset_t only, oldMask;
  sigemptyset(&only);
  sigaddset(&only, kSignal);
  pthread_sigmask(SIG_UNBLOCK, &only, &oldMask);

  int result;
  struct sigevent event {};
  event.sigev_notify = SIGEV_THREAD_ID;  // this thread, whatever other threads there are
  event.sigev_signo = kSignal;
  event.sigev_notify_thread_id = gettid();
  timer_t timer;
  if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
    result = -errno;
  } else {
    itimerspec when{};
    when.it_value = Milliseconds(milliseconds > 0 ? milliseconds : 1);
    when.it_interval = Milliseconds(kRepeatMs);
    if (timer_settime(timer, 0, &when, nullptr) != 0) {
      result = -errno;
    } else {
      result = call();
    }
    // A signal of the timer that is still on its way is delivered here, to Interrupt, since
    // the signal is not blocked; none comes after the timer is gone.
    timer_delete(timer);
  }

  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  sigaction(kSignal, &oldAction, nullptr);
  return result;
}

}  // namespace korvel
