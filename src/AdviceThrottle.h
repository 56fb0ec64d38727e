#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// Keeps an advice line that every reconnect attempt gives again from flooding the console, and from being
// buried by the attempts' own lines: a new line is let through at once, the same line again at most once per
// interval with the number of failed attempts since it last came.
class AdviceThrottle {
public:
    using Clock = std::chrono::steady_clock;

    explicit AdviceThrottle(Clock::duration interval);

    // The line to print for one failed attempt's advice at now, or "" while it is held back (or empty).
    std::string pass(const std::string& advice, Clock::time_point now);
    // The next advice comes at once, even the last one again.
    void reset();

private:
    Clock::duration interval;
    std::string last;
    Clock::time_point shownAt;
    uint64_t attemptsSince = 0;
};
