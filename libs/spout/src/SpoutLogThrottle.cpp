/*
 * Lets the first message of each cause through, then at most one per interval, counting the ones
 * held back and appending that count to the next one shown; the per-cause state lives in a map
 * that is pruned only when a new cause arrives.
 */
#include "SpoutLogThrottle.h"

#include <iterator>

namespace {

// Causes name senders: a process that meets many keeps only the recent ones.
constexpr size_t causesKept = 64;

} // namespace

SpoutLogThrottle::SpoutLogThrottle(Clock::duration interval) : interval(interval) {}

std::string SpoutLogThrottle::pass(const std::string& cause, const std::string& message, Clock::time_point now) {
    const auto found = causes.find(cause);
    if (found == causes.end()) {
        // Pruning drops only causes whose interval has passed, so the map may still grow past 64
        // while every kept cause is recent.
        if (causes.size() >= causesKept) {
            for (auto it = causes.begin(); it != causes.end();) {
                it = now - it->second.shownAt >= interval ? causes.erase(it) : std::next(it);
            }
        }
        causes[cause].shownAt = now;
        return message;
    }
    Seen& seen = found->second;
    if (now - seen.shownAt < interval) {
        ++seen.heldBack;
        return "";
    }
    const uint64_t heldBack = seen.heldBack;
    // Restarts the interval at this message and resets the count it reports.
    seen = Seen{now, 0};
    if (heldBack == 0) return message;
    // With three held back, "x" comes out as "x (3 more times)".
    return message + " (" + std::to_string(heldBack) + (heldBack == 1 ? " more time)" : " more times)");
}
