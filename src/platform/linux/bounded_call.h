#pragma once
// A system call that may sleep for as long as something else decides (the ppdev claim sleeps
// while another driver or program holds the port), cut short after a bound: a timer of the
// calling thread sends it SIGALRM, caught by a handler that does nothing and without
// SA_RESTART, so the sleeping call returns EINTR. The timer repeats every few milliseconds
// after the bound until the call returns, so a signal that comes just before the call starts
// to sleep is followed by another. The previous SIGALRM action and signal mask are put back
// before returning, and no timer outlives the call.
#include <functional>

namespace korvel {

// Runs call (which returns 0 or more on success, minus errno on failure) and returns what it
// returned; a call still sleeping after `milliseconds` returns -EINTR. When no timer can be
// set, call is not run and minus errno is returned: it never runs without its bound.
int CallWithin(int milliseconds, const std::function<int()>& call);

}  // namespace korvel
