/*
 * Plays a serial port in memory and logs opens and timed writes for the test to inspect. Incoming
 * bytes wait in a pending list with their due times; a pump event moves them to the input queue,
 * which read() drains. The receive handler runs only while notification is on.
 */
#include "fake_serial_port.h"

#include <algorithm>

namespace korvo::test {

bool FakeSerialPort::open(const std::string& name, const LineSettings& settings, PortOpenError& error)
{
    if (!failOpenWith.empty()) {
        error = {failOpenKind, failOpenWith, failOpenGroup};
        return false;
    }
    openedNames.push_back(name);
    openedSettings.push_back(settings);
    open_ = true;
    // What the drivers do on opening.
    dtr = true;
    rts = true;
    return true;
}

bool FakeSerialPort::write(const Bytes& bytes)
{
    if (!open_)
        return false;
    writes.emplace_back(pump_.clock().seconds(), bytes);
    // Runs after the write is logged, so the hook can already see it in writes.
    if (onWrite)
        onWrite(bytes);
    return true;
}

Bytes FakeSerialPort::read(std::size_t maxBytes)
{
    Bytes out;
    while (!input_.empty() && (maxBytes == 0 || out.size() < maxBytes)) {
        out.push_back(input_.front());
        input_.pop_front();
    }
    return out;
}

void FakeSerialPort::receive(const Bytes& bytes, double delay)
{
    pending_.emplace_back(pump_.clock().seconds() + delay, bytes);
    pump_.scheduleIn(delay, [this] {
        deliverDue();
        // Unread bytes from earlier arrivals also trigger the handler.
        if (notify_ && handler_ && !input_.empty())
            handler_();
    });
}

void FakeSerialPort::deliverDue()
{
    const double now = pump_.clock().seconds();
    for (auto it = pending_.begin(); it != pending_.end();) {
        // Goes by due time, not by event, so one event can deliver several entries and the next
        // find none left.
        if (it->first <= now) {
            if (open_)
                input_.insert(input_.end(), it->second.begin(), it->second.end());
            // Entries that fall due on a closed port are removed too, so reopening does not bring
            // them back.
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
}

Bytes FakeSerialPort::written() const
{
    Bytes all;
    for (const auto& [time, bytes] : writes)
        all.insert(all.end(), bytes.begin(), bytes.end());
    return all;
}

} // namespace korvo::test
