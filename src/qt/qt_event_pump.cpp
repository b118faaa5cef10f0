/*
 * Waits become runs of the thread's Qt event dispatcher, and alarms become single-shot timers.
 * Both round their seconds up to whole milliseconds. The two pump calls share process(), which
 * sleeps only after a pass that ran nothing.
 */
#include "qt/qt_event_pump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>


#include <cmath>
#include <limits>

namespace korvo {

namespace {

// Milliseconds that cover `seconds` completely: a timer must not fire before
// the limit it stands for.
int wholeMilliseconds(double seconds)
{
    // Written as a negation so that NaN gives 0 too.
    if (!(seconds > 0))
        return 0;
    const double ms = std::ceil(seconds * 1000.0);
    return ms >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(ms);
}

class QtAlarm : public Alarm {
public:
    explicit QtAlarm(std::function<void()> action)
    {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [action = std::move(action)] { action(); });
    }
    void start(double seconds) override { timer_.start(wholeMilliseconds(seconds)); }
    void stop() override { timer_.stop(); }

private:
    QTimer timer_;
};

} // namespace

QtEventPump::QtEventPump() = default;

QtEventPump::~QtEventPump() = default;

void QtEventPump::runPending() { process(kIdleWaitMs); }

void QtEventPump::waitForEvents(double maxSeconds) { process(wholeMilliseconds(maxSeconds)); }

std::unique_ptr<Alarm> QtEventPump::makeAlarm(std::function<void()> action)
{
    return std::make_unique<QtAlarm>(std::move(action));
}

void QtEventPump::process(int maxMs)
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    // Without a dispatcher the sleep is 1 ms at most, however long the limit, so a caller has to
    // loop, as Waiter does.
    if (!dispatcher || !QCoreApplication::instance()) {
        QThread::msleep(static_cast<unsigned long>(maxMs > 0 ? std::min(maxMs, 1) : 0));
        return;
    }
    if (dispatcher->processEvents(QEventLoop::AllEvents) || maxMs <= 0)
        return;
    // Nothing was pending: sleep until the next event, at most maxMs.
    if (!wakeUp_) {
        wakeUp_ = std::make_unique<QTimer>();
        wakeUp_->setSingleShot(true);
        wakeUp_->setTimerType(Qt::PreciseTimer);
    }
    // Its timeout is the event that ends the sleep if no other comes.
    wakeUp_->start(maxMs);
    dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // Left running after an earlier event, the timer would fire in a later pass, which would then
    // count as having run something and skip its sleep.
    wakeUp_->stop();
}

} // namespace korvo
