#pragma once

#include "platform/event_pump.h"

#include <memory>

class QTimer;

namespace korvo {

// Lets the pending Qt events run (timer ticks, the port's readyRead, window
// events). When nothing was pending it blocks for a short moment until the
// next event, so that a wait does not keep a core busy; a wake-up timer bounds
// that moment.
class QtEventPump : public EventPump {
public:
    // Longest time one call blocks when nothing is pending.
    static constexpr int kIdleWaitMs = 2;

    QtEventPump();
    ~QtEventPump() override;
    QtEventPump(const QtEventPump&) = delete;
    QtEventPump& operator=(const QtEventPump&) = delete;

    void runPending() override;

private:
    std::unique_ptr<QTimer> wakeUp_;
};

} // namespace korvo
