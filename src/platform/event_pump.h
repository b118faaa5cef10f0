#pragma once

namespace korvo {

// "Let pending events run": every wait of the core calls this on each pass, so
// that the 10 ms tick and the port's receive notification keep the LocoNet
// transport moving while a command waits for its answer.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void runPending() = 0;
};

} // namespace korvo
