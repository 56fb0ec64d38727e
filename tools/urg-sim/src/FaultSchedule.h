#pragma once
// The faults of a plan as the scanner lives them: each fires once, at its scan number or its time, and then
// acts for a while (silence, refuse, trickle), on some scans (checksum) or on the next scan (drop, garbage).
// Times are milliseconds on the scanner's clock.
#include <functional>
#include <string>
#include <vector>

#include "FaultPlan.h"

namespace urgsim {

class FaultSchedule {
public:
    FaultSchedule(FaultPlan plan, std::function<void(const std::string&)> log);

    // Fires the timed faults that are due.
    void fireTimed(long nowMs);
    // Fires the faults due by the scan about to be sent, the Nth since the scanner started (from 1).
    void fireForScan(long scanNumber, long nowMs);
    // When the next timed fault is due; -1 when none is left.
    long nextTimedMs() const;

    void endSilence() { silenceUntil = 0; }
    void endRefusal() { refuseUntil = 0; }

    bool silent(long nowMs) const { return nowMs < silenceUntil; }
    bool refusing(long nowMs) const { return nowMs < refuseUntil; }
    bool trickling(long nowMs) const { return nowMs < trickleUntil; }
    long refusingUntil() const { return refuseUntil; }

    // Each returns whether the scan being sent suffers the fault, and uses it up.
    bool takeCorruption();
    bool takeDrop();
    bool takeGarbage();

private:
    void fire(size_t index, long nowMs);

    FaultPlan plan;
    std::function<void(const std::string&)> log;
    std::vector<bool> fired;
    long silenceUntil = 0;
    long refuseUntil = 0;
    long trickleUntil = 0;
    long corruptScans = 0;
    bool dropNext = false;
    bool garbageNext = false;
};

} // namespace urgsim
