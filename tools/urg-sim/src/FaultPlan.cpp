/*
 * Turns a fault list such as "checksum@3/2,silence@500ms/200ms" into Fault values. The text is
 * split at commas, and each item's kind is looked up by name in one table that also serves
 * kindName. AT and LENGTH are read by a small digit parser that takes an optional "ms" suffix.
 * parse builds the plan in a local and hands it over only when every item is valid, so a failure
 * leaves the caller's plan as it was.
 */
#include "FaultPlan.h"

#include <sstream>

namespace urgsim {

namespace {
struct KindName {
    const char* name;
    Fault::Kind kind;
};
const KindName kKinds[] = {
    {"checksum", Fault::Kind::Checksum}, {"silence", Fault::Kind::Silence}, {"drop", Fault::Kind::Drop},
    {"garbage", Fault::Kind::Garbage},   {"refuse", Fault::Kind::Refuse},   {"trickle", Fault::Kind::Trickle},
};

// Digits, at most 9 of them, optionally followed by "ms".
bool parseCount(std::string text, long& value, bool& milliseconds) {
    // The text needs more than two characters, so "ms" alone is read as digits and fails, while
    // "5ms" gives 5 with milliseconds set.
    milliseconds = text.size() > 2 && text.compare(text.size() - 2, 2, "ms") == 0;
    if (milliseconds) text.resize(text.size() - 2);
    // Nine digits at most keep value * 10 inside a long, even a 32-bit one: 999999999 fits.
    if (text.empty() || text.size() > 9) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}
} // namespace

const char* FaultPlan::kindName(Fault::Kind kind) {
    for (const KindName& entry : kKinds)
        if (entry.kind == kind) return entry.name;
    return "?";
}

bool FaultPlan::parse(const std::string& spec, FaultPlan& plan, std::string& error) {
    FaultPlan result;
    std::istringstream in(spec);
    std::string item;
    while (std::getline(in, item, ',')) {
        // An empty item, as in "drop@1,,drop@2", is skipped, and an empty spec gives an empty
        // plan.
        if (item.empty()) continue;
        auto failWith = [&](const std::string& what) {
            error = "fault '" + item + "': " + what;
            return false;
        };
        const size_t at = item.find('@');
        if (at == std::string::npos) return failWith("expected KIND@AT[/LENGTH]");
        const std::string kindText = item.substr(0, at);
        Fault fault;
        bool known = false;
        // There is no break, but the names are distinct, so at most one entry matches.
        for (const KindName& entry : kKinds) {
            if (kindText == entry.name) {
                fault.kind = entry.kind;
                known = true;
            }
        }
        if (!known) return failWith("unknown kind (checksum, silence, drop, garbage, refuse, trickle)");

        // The search starts at '@', so only a slash after AT counts. In "checksum@3/2", at is 8
        // and slash is 10, so AT is the one character "3".
        const size_t slash = item.find('/', at);
        long value = 0;
        bool ms = false;
        if (!parseCount(item.substr(at + 1, slash == std::string::npos ? std::string::npos : slash - at - 1), value,
                        ms))
            return failWith("AT must be a scan number N (from 1) or a time Nms");
        if (ms) {
            fault.atMs = value;
        } else {
            // A scan number of 0 is refused, while "0ms" is accepted as a time.
            if (value < 1) return failWith("scan numbers count from 1");
            fault.atScan = value;
        }

        // Silence, refuse and trickle last a while, so they need a /Nms length. Drop and garbage
        // take none, and for checksum a length is optional, with the scan count defaulting to 1.
        const bool timed = fault.kind == Fault::Kind::Silence || fault.kind == Fault::Kind::Refuse ||
                           fault.kind == Fault::Kind::Trickle;
        if (slash == std::string::npos) {
            if (timed) return failWith("needs a duration: /Nms");
        } else {
            // value and ms are reused for LENGTH; AT is already stored in fault.
            if (!parseCount(item.substr(slash + 1), value, ms)) return failWith("bad LENGTH");
            // "silence@500ms/200ms" gives atMs 500 and lengthMs 200, "checksum@3/2" gives scans 2,
            // and "checksum@3/0" ends in the scan-count error.
            if (timed && ms) {
                fault.lengthMs = value;
            } else if (fault.kind == Fault::Kind::Checksum && !ms && value >= 1) {
                fault.scans = value;
            } else if (timed) {
                return failWith("LENGTH must be a duration Nms");
            } else if (fault.kind == Fault::Kind::Checksum) {
                return failWith("LENGTH must be a number of scans N >= 1");
            } else {
                return failWith("takes no LENGTH");
            }
        }
        result.faults.push_back(fault);
    }
    plan = std::move(result);
    return true;
}

} // namespace urgsim
