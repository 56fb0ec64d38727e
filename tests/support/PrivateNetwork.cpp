/*
 * Checks that the environment flag is exactly "1", then that /proc/net/route holds a header line
 * and no route line after it.
 */
#include "PrivateNetwork.h"

#include <cstdlib>
#include <fstream>

std::string privateNetworkMissing() {
    const char* inNamespace = std::getenv("URGCALIB_NETNS");
    if (!inNamespace || std::string(inNamespace) != "1") return "needs the private network of scripts/in-netns";
    std::ifstream routes("/proc/net/route");
    std::string header, route;
    if (!std::getline(routes, header)) return "cannot read /proc/net/route to make sure no route leads out";
    // The first line after the header is a route, and it is quoted in the reason.
    if (std::getline(routes, route)) return "a route leads out of this network: " + route;
    return "";
}
