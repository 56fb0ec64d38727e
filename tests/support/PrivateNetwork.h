#pragma once

#include <string>

// "" inside the private network namespace of scripts/in-netns, where no route leads off the machine, so an
// address outside 127.0.0.0/8 and 192.168.0.10-19 can be tried safely; else why not, for GTEST_SKIP. It asks
// for URGCALIB_NETNS=1 and a main routing table without a single route.
std::string privateNetworkMissing();
