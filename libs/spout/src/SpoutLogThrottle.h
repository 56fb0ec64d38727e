#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

// Keeps a failure that recurs every frame from flooding the console: each message is let through the first
// time, then at most once per interval while it keeps coming, with the number of times it was held back.
class SpoutLogThrottle {
public:
    using Clock = std::chrono::steady_clock;

    explicit SpoutLogThrottle(Clock::duration interval);

    // The line to log for this occurrence of message at now, or "" when it is held back.
    std::string pass(const std::string& message, Clock::time_point now);

private:
    struct Seen {
        Clock::time_point shownAt;
        uint64_t heldBack = 0;
    };

    Clock::duration interval;
    std::map<std::string, Seen> messages;
};
