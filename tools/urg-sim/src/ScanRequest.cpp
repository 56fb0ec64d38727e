/*
 * Checks the fixed-width parameters of a scan command field by field and returns the status of the
 * first check that fails. The request is filled only once the digit checks have passed.
 */
#include "ScanRequest.h"

#include <algorithm>

namespace urgsim {

namespace {
bool allDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}
} // namespace

const char* ScanRequest::parse(const std::string& params, bool continuous, int amax, ScanRequest& request) {
    const size_t expected = continuous ? 13 : 10;
    // Length is checked before any substr, so the fixed offsets below are always in range.
    if (params.size() < expected) return "0C";
    if (params.size() > expected) return "0D";
    const std::string start = params.substr(0, 4), end = params.substr(4, 4), cluster = params.substr(8, 2);
    if (!allDigits(start)) return "01";
    if (!allDigits(end)) return "02";
    if (!allDigits(cluster)) return "03";
    if (continuous && !allDigits(params.substr(10, 1))) return "06";
    if (continuous && !allDigits(params.substr(11, 2))) return "07";
    request.start = std::stoi(start);
    request.end = std::stoi(end);
    // A cluster of "00" is taken as 1.
    request.cluster = std::max(1, std::stoi(cluster));
    if (request.end > amax) return "04";
    if (request.end < request.start) return "05";
    if (continuous) {
        request.interval = std::stoi(params.substr(10, 1));
        const int count = std::stoi(params.substr(11, 2));
        // A scan count of "00" means endless, with remaining left at 0.
        request.endless = count == 0;
        request.remaining = count;
        request.skipCountdown = 0;
    }
    return nullptr;
}

} // namespace urgsim
