// An advice line that every failed attempt gives again: at once when new, then at most every interval with the
// attempts since it last came.
#include "AdviceThrottle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using Clock = AdviceThrottle::Clock;

struct Attempt {
    int second;
    std::string advice;
    std::string printed;
};

TEST(AdviceThrottle, ANewLineComesAtOnceTheSameAgainAfterTheIntervalWithTheAttemptsSince) {
    AdviceThrottle throttle(std::chrono::seconds(10));
    const std::string a = "refused";
    const std::string b = "no answer";
    const Attempt attempts[] = {
        {0, a, a},                                                    // new: at once
        {1, a, ""},                                                   // within 10 s: held back
        {9, a, ""},                                                   // still within
        {10, a, a + " (3 failed attempts since the last such line)"}, // 10 s after it
        {11, a, ""},                                                  // held back again
        {20, a, a + " (2 failed attempts since the last such line)"}, // 10 s after that
        {21, b, b},                                                   // another cause: at once
        {22, a, a},                                                   // and back: at once too
        {23, "", ""},                                                 // no advice: changes nothing
        {32, a, a + " (1 failed attempt since the last such line)"},  // 10 s after the line at 22
    };
    const Clock::time_point start = Clock::now();
    for (const Attempt& attempt : attempts) {
        EXPECT_EQ(throttle.pass(attempt.advice, start + std::chrono::seconds(attempt.second)), attempt.printed)
            << "at " << attempt.second << " s";
    }
}

TEST(AdviceThrottle, AfterAResetTheLastLineComesAtOnceAndCountsAfresh) {
    AdviceThrottle throttle(std::chrono::seconds(10));
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(throttle.pass("refused", start), "refused");
    EXPECT_EQ(throttle.pass("refused", start + std::chrono::seconds(1)), "");
    throttle.reset(); // a scan was read
    EXPECT_EQ(throttle.pass("refused", start + std::chrono::seconds(2)), "refused");
    EXPECT_EQ(throttle.pass("refused", start + std::chrono::seconds(12)),
              "refused (1 failed attempt since the last such line)");
}

} // namespace
