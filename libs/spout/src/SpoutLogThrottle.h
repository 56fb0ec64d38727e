#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

// Keeps a failure that recurs every frame from flooding the console: the first message of each cause is let
// through, then one at most once per interval while the cause keeps coming, whatever its details, with the
// number of times it was held back.
class SpoutLogThrottle {
public:
    using Clock = std::chrono::steady_clock;

    explicit SpoutLogThrottle(Clock::duration interval);

    // The line to log for this occurrence of cause, told by message, at now, or "" when it is held back.
    std::string pass(const std::string& cause, const std::string& message, Clock::time_point now);

private:
    struct Seen {
        Clock::time_point shownAt;
        uint64_t heldBack = 0;
    };

    Clock::duration interval;
    std::map<std::string, Seen> causes;
};
