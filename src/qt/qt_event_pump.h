#pragma once

#include "platform/event_pump.h"

#include <memory>

class QTimer;

namespace korvo {

// Lets the pending Qt events run (the port's readyRead, window events,
// alarms). A wait sleeps in the event dispatcher until the next event or its
// limit, so a waiting program does not wake up for nothing.
class QtEventPump : public EventPump {
public:
    // Longest time runPending() blocks when nothing is pending.
    static constexpr int kIdleWaitMs = 2;

    QtEventPump();
    ~QtEventPump() override;
    QtEventPump(const QtEventPump&) = delete;
    QtEventPump& operator=(const QtEventPump&) = delete;

    void runPending() override;
    void waitForEvents(double maxSeconds) override;
    std::unique_ptr<Alarm> makeAlarm(std::function<void()> action) override;

private:
    // Runs what is pending; when nothing was, blocks up to `maxMs` for the next event.
    void process(int maxMs);

    std::unique_ptr<QTimer> wakeUp_;
};

} // namespace korvo
