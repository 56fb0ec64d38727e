#pragma once
// Faults the simulated scanner commits on request, each once, at a scan number or a time.
// Written as FAULT[,FAULT...], FAULT = KIND@AT[/LENGTH]; AT = N (the Nth scan sent, from 1) or Nms (time
// since the simulator started); LENGTH = Nms for silence, refuse and trickle, a scan count for checksum.
#include <string>
#include <vector>

namespace urgsim {

struct Fault {
    enum class Kind { Checksum, Silence, Drop, Garbage, Refuse, Trickle };
    Kind kind = Kind::Checksum;
    long atScan = -1; // -1: triggered by time
    long atMs = -1;   // -1: triggered by scan number
    long lengthMs = 0;
    long scans = 1; // checksum: how many scans in a row are corrupted
};

struct FaultPlan {
    std::vector<Fault> faults;

    static bool parse(const std::string& spec, FaultPlan& plan, std::string& error);
    static const char* kindName(Fault::Kind kind);
};

} // namespace urgsim
