/*
 * Turns a simulator's recorded state into one text, traffic first in recorded order, then summary
 * lines starting with "#"; a message at 1.5 s reads "1.500000 PC>LN ED 1F", padded on the left.
 */
#include "traffic_log.h"

#include "wire_format.h"

#include <cstdio>

namespace korvo::sim {

std::string trafficLogText(Simulator& simulator)
{
    std::string text;
    char line[64];
    for (const TrafficRecord& record : simulator.traffic()) {
        std::snprintf(line, sizeof line, "%12.6f %s ", record.time, record.fromPc ? "PC>LN" : "LN>PC");
        text += line + hexText(record.bytes) + "\n";
    }
    text += "# requests\n";
    // Unknown bounds this loop, so it must stay the last enumerator: a kind added after it would
    // be missing from the log.
    for (int k = 0; k <= static_cast<int>(RequestKind::Unknown); ++k) {
        const auto kind = static_cast<RequestKind>(k);
        if (simulator.requestCount(kind) > 0)
            text += std::string(requestKindName(kind)) + " " + std::to_string(simulator.requestCount(kind)) + "\n";
    }
    std::snprintf(line, sizeof line, "# page programs %d, bus time %.3f s\n",
                  simulator.handheld().totalPagePrograms(), simulator.wireSeconds());
    text += line;
    text += "# violations " + std::to_string(simulator.violations().size()) + "\n";
    for (const std::string& violation : simulator.violations())
        text += violation + "\n";
    return text;
}

} // namespace korvo::sim
