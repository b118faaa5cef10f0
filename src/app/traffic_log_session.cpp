/*
 * Opens the file first, then builds the log on its stream and the recording user interface on that
 * log, so ui() and watch() involve the log only when called after a successful open().
 */
#include "app/traffic_log_session.h"

#include "loconet/link.h"

namespace korvo {

TrafficLogSession::~TrafficLogSession()
{
    // The destructor body runs before the members are destroyed, so file_ still takes the last
    // lines.
    if (log_)
        log_->flush();
}

bool TrafficLogSession::open(const std::string& path, const Clock& clock, const std::string& program,
                             std::string& error)
{
    if (!file_.open(path, error))
        return false;
    log_ = std::make_unique<TrafficLog>(file_.stream(), clock);
    log_->begin(program);
    loggingUi_ = std::make_unique<LoggingUserInterface>(shown_, *log_);
    return true;
}

UserInterface& TrafficLogSession::ui()
{
    if (loggingUi_)
        return *loggingUi_;
    return shown_;
}

void TrafficLogSession::watch(LocoNetLink& link)
{
    if (!log_)
        return;
    link.setTrafficObserver(log_.get());
}

} // namespace korvo
