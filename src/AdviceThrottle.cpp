/*
 * Holds back a repeated advice line: a changed line passes at once, while a repeat passes only
 * after interval has elapsed, together with its count of failed attempts.
 */
#include "AdviceThrottle.h"

AdviceThrottle::AdviceThrottle(Clock::duration interval) : interval(interval) {}

std::string AdviceThrottle::pass(const std::string& advice, Clock::time_point now) {
    if (advice.empty()) return "";
    if (advice != last) {
        last = advice;
        shownAt = now;
        attemptsSince = 0;
        return advice;
    }
    ++attemptsSince;
    // For example, with a 10 s interval and the same line at 0, 4 and 11 s: it is shown, held
    // back, then shown with 2 failed attempts.
    if (now - shownAt < interval) return "";
    const uint64_t attempts = attemptsSince;
    shownAt = now;
    attemptsSince = 0;
    return advice + " (" + std::to_string(attempts) + (attempts == 1 ? " failed attempt" : " failed attempts") +
           " since the last such line)";
}

void AdviceThrottle::reset() {
    last.clear();
    attemptsSince = 0;
}
