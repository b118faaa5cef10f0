/*
 * Keeps two ports behind one interface and picks between them by the text given to open(). Both
 * ports hold the handlers, so a switch needs no new registration; the receive notification reaches
 * the active port alone and is not carried over by a switch.
 */
#include "connection/serial_or_network_port.h"

#include "connection/network_address.h"

namespace korvo {

SerialOrNetworkPort::SerialOrNetworkPort(SerialPort& serial, SerialPort& network)
    : serial_(serial), network_(network), active_(&serial)
{
}

bool SerialOrNetworkPort::open(const std::string& name, const LineSettings& settings, PortOpenError& error)
{
    SerialPort* wanted = isNetworkPortText(name) ? &network_ : &serial_;
    if (wanted != active_) {
        // The other kind stays closed and silent.
        active_->setReceiveNotification(false);
        active_->close();
        active_ = wanted;
    }
    // The wanted port stays active even when this opening fails.
    return active_->open(name, settings, error);
}

void SerialOrNetworkPort::setReceiveHandler(std::function<void()> handler)
{
    serial_.setReceiveHandler(handler);
    network_.setReceiveHandler(std::move(handler));
}

void SerialOrNetworkPort::setReceiveNotification(bool enabled) { active_->setReceiveNotification(enabled); }

void SerialOrNetworkPort::setTransmitFailureHandler(std::function<void()> handler)
{
    serial_.setTransmitFailureHandler(handler);
    network_.setTransmitFailureHandler(std::move(handler));
}

} // namespace korvo
