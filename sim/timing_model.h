#pragma once

namespace korvo::sim {

// How long things take on the simulated LocoNet.
struct TimingModel {
    bool instant = false;            // true: everything answers after 0 s (still via the scheduler)
    double secondsPerByte = 0.0006;  // 16.66 kbit/s, 10 bits a byte
    double gapSeconds = 0.0012;      // idle time between two messages on the bus
    double handheldLatencySeconds = 0.002;
    double stationLatencySeconds = 0.002;
    double pageProgramSeconds = 0.015; // erase and program of one flash page (0x83)

    static TimingModel loconet() { return TimingModel{}; }
    static TimingModel fast()
    {
        TimingModel model;
        model.instant = true;
        return model;
    }
};

} // namespace korvo::sim
