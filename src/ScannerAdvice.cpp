#include "ScannerAdvice.h"

#include <arpa/inet.h>

#include <cstdio>

#include "ofUtils.h"

namespace {

std::string degrees(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string scanner(const std::string& window, const std::string& host, const std::string& portText) {
    return window + " at \"IP\" " + host + ", \"Port\" " + portText + ": ";
}

bool isNumericIPv4(const std::string& host) {
    in_addr address{};
    return ::inet_pton(AF_INET, host.c_str(), &address) == 1;
}

} // namespace

std::string openFailureAdvice(const std::string& error, const std::string& window, const std::string& host,
                              const std::string& portText) {
    const std::string prefix = scanner(window, host, portText);
    const int port = ofToInt(portText);
    if (port < 1 || port > 65535)
        return prefix + "\"Port\" reads as " + std::to_string(port) +
               ", no TCP port (1 to 65535): set it in the scanner's panel (default 10940)";
    if (!isNumericIPv4(host))
        return prefix + "\"IP\" is no numeric IPv4 address (such as 192.168.0.10): set it in the scanner's panel";
    if (error == "could not open ethernet port.")
        return prefix + "nothing accepted a connection there (refused, or no answer within 2 s): check that the "
                        "scanner is on and has this address, or set \"IP\" and \"Port\" in its panel";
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
    if (error != "scanning parameter error.") return "";
    std::string text = scanner(window, host, portText) + "the scanning range \"Min Degree\" " +
                       degrees(range.askedFirst) + " to \"Max Degree\" " + degrees(range.askedLast);
    if (range.takenFirst != range.askedFirst || range.takenLast != range.askedLast)
        text += " (taken as " + degrees(range.takenFirst) + " to " + degrees(range.takenLast) +
                ": each bound is kept within " + degrees(range.parameterMin) + " to " + degrees(range.parameterMax) +
                " on its own)";
    return text + " has its first degree above its last; the sensor scans from " + degrees(range.sensorFirst) + " to " +
           degrees(range.sensorLast) + " degrees: set \"Min Degree\" below \"Max Degree\"";
}
