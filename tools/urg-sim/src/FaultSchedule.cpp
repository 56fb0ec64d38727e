/*
 * Holds a plan's faults with one fired flag each. The first time fireTimed or fireForScan finds a
 * fault due, it becomes state: a counter or flag that the sender uses up through the take methods,
 * or an end time that silent, refusing and trickling compare with the clock. nextTimedMs tells the
 * caller how long it may sleep.
 */
#include "FaultSchedule.h"

namespace urgsim {

// fired is sized from this->plan, the member, because the parameter has already been moved from.
FaultSchedule::FaultSchedule(FaultPlan plan, std::function<void(const std::string&)> log)
    : plan(std::move(plan)), log(std::move(log)), fired(this->plan.faults.size(), false) {}

void FaultSchedule::fire(size_t index, long nowMs) {
    fired[index] = true;
    const Fault& fault = plan.faults[index];
    if (log) log(std::string("fault: ") + FaultPlan::kindName(fault.kind));
    switch (fault.kind) {
    // Checksum counts add up, so overlapping checksum faults corrupt the sum of their scans. The
    // other kinds overwrite their end time or flag.
    case Fault::Kind::Checksum: corruptScans += fault.scans; break;
    case Fault::Kind::Silence: silenceUntil = nowMs + fault.lengthMs; break;
    case Fault::Kind::Drop: dropNext = true; break;
    case Fault::Kind::Garbage: garbageNext = true; break;
    case Fault::Kind::Trickle: trickleUntil = nowMs + fault.lengthMs; break;
    case Fault::Kind::Refuse: refuseUntil = nowMs + fault.lengthMs; break;
    }
}

void FaultSchedule::fireTimed(long nowMs) {
    for (size_t i = 0; i < fired.size(); ++i) {
        const Fault& fault = plan.faults[i];
        if (!fired[i] && fault.atMs >= 0 && nowMs >= fault.atMs) fire(i, nowMs);
    }
}

void FaultSchedule::fireForScan(long scanNumber, long nowMs) {
    for (size_t i = 0; i < fired.size(); ++i) {
        const Fault& fault = plan.faults[i];
        if (!fired[i] && fault.atScan >= 0 && scanNumber >= fault.atScan) fire(i, nowMs);
    }
}

long FaultSchedule::nextTimedMs() const {
    long next = -1;
    for (size_t i = 0; i < fired.size(); ++i) {
        const long at = plan.faults[i].atMs;
        if (!fired[i] && at >= 0 && (next < 0 || at < next)) next = at;
    }
    return next;
}

bool FaultSchedule::takeCorruption() {
    if (corruptScans == 0) return false;
    --corruptScans;
    return true;
}

bool FaultSchedule::takeDrop() {
    const bool drop = dropNext;
    dropNext = false;
    return drop;
}

bool FaultSchedule::takeGarbage() {
    const bool garbage = garbageNext;
    garbageNext = false;
    return garbage;
}

} // namespace urgsim
