#pragma once
// A client's request for scans (MD/MS/ME-style streams and GD/GS single scans) as its parameters give it.
#include <string>

namespace urgsim {

struct ScanRequest {
    bool active = false;
    bool twoChars = false; // MS/GS: 2 characters per value
    int start = 0;
    int end = 0;
    int cluster = 1;
    int interval = 0;
    int remaining = 0; // scans still to send; 0 with endless
    bool endless = false;
    int skipCountdown = 0;
    std::string prefix; // the command up to the scan count (MD/MS) or the whole echo (GD/GS)
    std::string tag;    // ";..." as received

    // MD/MS: "sssseeeeccinn"; GD/GS: "sssseeeecc". Returns the error status, or nullptr when valid.
    static const char* parse(const std::string& params, bool continuous, int amax, ScanRequest& request);
};

} // namespace urgsim
