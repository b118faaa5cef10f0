#pragma once

#include <chrono>
#include <vector>

namespace korvo {

// Fires the pump's alarms that are due, the earliest first; true when one
// fired. An action may start, stop or delete alarms: the list is looked at
// again after each one.
template <typename Alarm>
bool fireDueAlarms(const std::vector<Alarm*>& alarms)
{
    bool fired = false;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        Alarm* due = nullptr;
        for (Alarm* alarm : alarms)
            if (alarm->armed() && alarm->due() <= now && (!due || alarm->due() < due->due()))
                due = alarm;
        if (!due)
            return fired;
        due->fire();
        fired = true;
    }
}

} // namespace korvo
