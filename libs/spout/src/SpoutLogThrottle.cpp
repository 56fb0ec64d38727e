#include "SpoutLogThrottle.h"

#include <iterator>

namespace {

// Messages name sizes, processes and files: a process that meets many keeps only the recent ones.
constexpr size_t messagesKept = 64;

} // namespace

SpoutLogThrottle::SpoutLogThrottle(Clock::duration interval) : interval(interval) {}

std::string SpoutLogThrottle::pass(const std::string& message, Clock::time_point now) {
    const auto found = messages.find(message);
    if (found == messages.end()) {
        if (messages.size() >= messagesKept) {
            for (auto it = messages.begin(); it != messages.end();) {
                it = now - it->second.shownAt >= interval ? messages.erase(it) : std::next(it);
            }
        }
        messages[message].shownAt = now;
        return message;
    }
    Seen& seen = found->second;
    if (now - seen.shownAt < interval) {
        ++seen.heldBack;
        return "";
    }
    const uint64_t heldBack = seen.heldBack;
    seen = Seen{now, 0};
    if (heldBack == 0) return message;
    return message + " (" + std::to_string(heldBack) + (heldBack == 1 ? " more time)" : " more times)");
}
