#pragma once

#include <string>

// Console lines that name the value at fault when a scanner cannot be used, beside the driver's own error
// texts. Each returns an empty text when it has nothing to add, and names the scanner's window first
// ("URG 0"), as two windows may use one address.

// After a failed open of host and port (the "IP" and "Port" texts as tried) with the driver's error text and,
// where it could not connect, the reason it gives for that (an errno value, 0 for none).
std::string openFailureAdvice(const std::string& error, int connectError, const std::string& window,
                              const std::string& host, const std::string& portText);

// The scanning range the user asked for, the bounds taken from it (each kept within the parameters' range
// on its own), and the range the sensor covers, after the sensor refused the range.
struct ScanRangeRequest {
    float askedFirst = 0;
    float askedLast = 0;
    float takenFirst = 0;
    float takenLast = 0;
    float parameterMin = 0;
    float parameterMax = 0;
    float sensorFirst = 0;
    float sensorLast = 0;
};
std::string scanRangeAdvice(const std::string& error, const std::string& window, const std::string& host,
                            const std::string& portText, const ScanRangeRequest& range);
