// The cause an open failure's line names, from the reason the driver gives for not connecting.
#include "ScannerAdvice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

// One expected result: the host passed in, the errno the connect attempt failed with, and text the
// advice line must contain.
struct CauseCase {
    std::string host;
    int connectError;
    std::string cause;
};

TEST(ScannerAdvice, NamesTheOneCauseTheDriverSaw) {
    const CauseCase cases[] = {
        {"192.168.0.10", ECONNREFUSED, "connection refused: nothing listens at that port there"},
        {"192.168.0.10", ENETUNREACH,
         "network unreachable: this machine has no address on that network (no route to it); give it one, as root "
         "e.g. ip addr add 192.168.0.100/24 dev <interface facing the scanner>, or in the network settings; or set "
         "\"IP\" in the scanner's panel"},
        // The example address is never the scanner's own.
        {"127.0.0.100", ENETUNREACH, "ip addr add 127.0.0.101/24 dev"},
        {"192.168.0.10", EHOSTUNREACH, "host unreachable: nothing answered at that address on its network"},
        {"192.168.0.10", ETIMEDOUT, "no answer within 2 s: check that the scanner is on and has this address"},
        {"192.168.0.10", EMFILE, "could not connect (Too many open files)"},
    };
    // Every case uses the same driver message, scanner name and port, so only the host and errno
    // vary.
    for (const CauseCase& c : cases) {
        const std::string line =
            openFailureAdvice("could not open ethernet port.", c.connectError, "URG 0", c.host, "10940");
        // rfind at position 0 is a prefix check: the line begins with the name, host and port.
        EXPECT_EQ(line.rfind("URG 0 at \"IP\" " + c.host + ", \"Port\" 10940: ", 0), 0u) << line;
        // EMFILE has no dedicated cause and falls back to the system's error text in parentheses.
        EXPECT_NE(line.find(c.cause), std::string::npos) << line;
    }
}

} // namespace
