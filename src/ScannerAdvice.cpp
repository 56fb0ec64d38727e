/*
 * Builds one console line naming the setting at fault after the driver fails to open a scanner or
 * refuses its scanning range. openFailureAdvice checks the port text first, then the form of the
 * host. Only after both pass does it map the driver's error text, and its connect errno, to a
 * cause. scanRangeAdvice answers only the scanning-parameter error and shows the asked, taken and
 * sensor ranges. Each line starts with the window name and the address and port texts as tried.
 */
#include "ScannerAdvice.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "ofUtils.h"

namespace {

// "%g" drops trailing zeros, so -135 prints as -135 and 0.3 as 0.3.
std::string degrees(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string scanner(const std::string& window, const std::string& host, const std::string& portText) {
    return window + " at \"IP\" " + host + ", \"Port\" " + portText + ": ";
}

// inet_pton with AF_INET returns 1 only for a dotted-decimal IPv4 text; a host name or an IPv6
// text fails here.
bool isNumericIPv4(const std::string& host) {
    in_addr address{};
    return ::inet_pton(AF_INET, host.c_str(), &address) == 1;
}

// An address for this machine on the /24 network of host (a scanner's factory netmask), other than host's.
std::string neighbourAddress(const std::string& host) {
    // The host is numeric here: openFailureAdvice checks that before it reaches connectFailure.
    in_addr address{};
    ::inet_pton(AF_INET, host.c_str(), &address);
    const uint32_t hostOrder = ntohl(address.s_addr);
    const uint32_t last = (hostOrder & 0xff) == 100 ? 101 : 100;
    address.s_addr = htonl((hostOrder & 0xffffff00u) | last);
    char text[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// Why nothing could be connected to at a numeric host, from the reason the driver gives.
std::string connectFailure(int connectError, const std::string& host) {
    switch (connectError) {
    case ECONNREFUSED:
        return "connection refused: nothing listens at that port there; check that \"Port\" is the scanner's "
               "(10940 by default) and that \"IP\" is its address, not another machine's";
    case ENETUNREACH:
        return "network unreachable: this machine has no address on that network (no route to it); give it one, "
               "as root e.g. ip addr add " +
               neighbourAddress(host) +
               "/24 dev <interface facing the scanner>, or in the network settings; or set \"IP\" in the "
               "scanner's panel";
    case EHOSTUNREACH:
        return "host unreachable: nothing answered at that address on its network; check that the scanner is on, "
               "cabled and has this address, or set \"IP\" in its panel";
    case ETIMEDOUT:
        return "no answer within 2 s: check that the scanner is on and has this address and that this machine has "
               "an address on its network, or set \"IP\" and \"Port\" in its panel";
    // Any other errno value is shown with its standard description.
    default: return "could not connect (" + std::generic_category().message(connectError) + ")";
    }
}

} // namespace

std::string openFailureAdvice(const std::string& error, int connectError, const std::string& window,
                              const std::string& host, const std::string& portText) {
    const std::string prefix = scanner(window, host, portText);
    // A port text that does not read as a number from 1 to 65535 is reported with the value it was
    // read as.
    const int port = ofToInt(portText);
    if (port < 1 || port > 65535)
        return prefix + "\"Port\" reads as " + std::to_string(port) +
               ", no TCP port (1 to 65535): set it in the scanner's panel (default 10940)";
    // Checked after the port, so a bad port is named first; only a numeric address goes on to the
    // driver's error texts.
    if (!isNumericIPv4(host))
        return prefix + "\"IP\" is no numeric IPv4 address (such as 192.168.0.10): set it in the scanner's panel";
    // These are the driver's own what() texts compared verbatim; a text that none of them matches
    // falls to the general line at the end.
    if (error == "could not open ethernet port.") return prefix + connectFailure(connectError, host);
    // A send or receive error straight after opening is read as the scanner refusing a second
    // client.
    if (error == "receive error." || error == "send error.")
        return prefix + "the connection was closed at once: a scanner serves one client at a time, so another "
                        "program (or another scanner window with the same \"IP\" and \"Port\") may hold it; "
                        "end that one, or check \"IP\" and \"Port\"";
    if (error == "no response." || error == "invalid response." || error == "checksum error.")
        return prefix + "connected, but no SCIP 2.0 scanner answered there: check \"IP\" and \"Port\"";
    return prefix + "could not be opened (" + error + ")";
}

std::string scanRangeAdvice(const std::string& error, const std::string& window, const std::string& host,
                            const std::string& portText, const ScanRangeRequest& range) {
    // Other errors get the empty text, meaning there is nothing to add.
    if (error != "scanning parameter error.") return "";
    std::string text = scanner(window, host, portText) + "the scanning range \"Min Degree\" " +
                       degrees(range.askedFirst) + " to \"Max Degree\" " + degrees(range.askedLast);
    // The taken bounds appear only when keeping a bound in range changed it. For example, asked
    // 150 to 100 within -135 to 135 shows "taken as 135 to 100".
    if (range.takenFirst != range.askedFirst || range.takenLast != range.askedLast)
        text += " (taken as " + degrees(range.takenFirst) + " to " + degrees(range.takenLast) +
                ": each bound is kept within " + degrees(range.parameterMin) + " to " + degrees(range.parameterMax) +
                " on its own)";
    return text + " has its first degree above its last; the sensor scans from " + degrees(range.sensorFirst) + " to " +
           degrees(range.sensorLast) + " degrees: set \"Min Degree\" below \"Max Degree\"";
}
