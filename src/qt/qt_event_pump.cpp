#include "qt/qt_event_pump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace korvo {

QtEventPump::QtEventPump() = default;

QtEventPump::~QtEventPump() = default;

void QtEventPump::runPending()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    if (!dispatcher || !QCoreApplication::instance()) {
        QThread::msleep(1);
        return;
    }
    if (dispatcher->processEvents(QEventLoop::AllEvents))
        return;
    // Nothing was pending: sleep until the next event, at most a moment.
    if (!wakeUp_) {
        wakeUp_ = std::make_unique<QTimer>();
        wakeUp_->setSingleShot(true);
        wakeUp_->setTimerType(Qt::PreciseTimer);
        wakeUp_->setInterval(kIdleWaitMs);
    }
    wakeUp_->start();
    dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    wakeUp_->stop();
}

} // namespace korvo
