#include "qt/qt_serial_port.h"

#include "qt/port_open_failure.h"

#include <QMetaObject>

#include <algorithm>

#ifdef __linux__
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace korvo {

namespace {

QSerialPort::Parity toQt(Parity parity)
{
    switch (parity) {
    case Parity::Even: return QSerialPort::EvenParity;
    case Parity::Odd: return QSerialPort::OddParity;
    case Parity::None: break;
    }
    return QSerialPort::NoParity;
}

QSerialPort::DataBits dataBitsToQt(int bits)
{
    switch (bits) {
    case 5: return QSerialPort::Data5;
    case 6: return QSerialPort::Data6;
    case 7: return QSerialPort::Data7;
    default: return QSerialPort::Data8;
    }
}

// The LocoNet echo supervision allows 2 s, but the transport paces one message
// per tick: a driver that holds received bytes back for its own timer (16 ms on
// many USB adapters) slows every answer down. Pseudo-terminals and many
// drivers do not know the request; that is fine.
void requestLowLatency([[maybe_unused]] QSerialPort& port)
{
#ifdef __linux__
    const int fd = static_cast<int>(port.handle());
    if (fd < 0)
        return;
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0)
        return;
    serial.flags |= ASYNC_LOW_LATENCY;
    (void)::ioctl(fd, TIOCSSERIAL, &serial);
#endif
}

} // namespace

QtSerialPort::QtSerialPort()
{
    QObject::connect(&port_, &QSerialPort::readyRead, &port_, [this] { deliver(); });
    QObject::connect(&port_, &QSerialPort::errorOccurred, &port_,
                     [this](QSerialPort::SerialPortError error) { onError(error); });
}

QtSerialPort::~QtSerialPort()
{
    notify_ = false;
    if (port_.isOpen())
        port_.close();
}

bool QtSerialPort::open(const std::string& name, const LineSettings& settings, PortOpenError& error)
{
    if (port_.isOpen())
        port_.close();
    name_ = name;
    port_.setPortName(QString::fromStdString(name));
    port_.setBaudRate(settings.baud);
    port_.setDataBits(dataBitsToQt(settings.dataBits));
    port_.setParity(toQt(settings.parity));
    port_.setStopBits(settings.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!port_.open(QIODevice::ReadWrite)) {
        error = portOpenError(port_.error(), port_.errorString(), deviceAccess(QString::fromStdString(name)));
        if (error.description.empty())
            error.description = "Der Port " + name + " kann nicht geöffnet werden.";
        return false;
    }
    requestLowLatency(port_);
    return true;
}

void QtSerialPort::close()
{
    if (port_.isOpen())
        port_.close();
}

bool QtSerialPort::isOpen() const { return port_.isOpen(); }

void QtSerialPort::setBreak(bool on)
{
    if (port_.isOpen())
        port_.setBreakEnabled(on);
}

bool QtSerialPort::clearToSend() const
{
    if (!port_.isOpen())
        return false;
    return (port_.pinoutSignals() & QSerialPort::ClearToSendSignal) != 0;
}

void QtSerialPort::setDtr(bool on)
{
    if (port_.isOpen())
        port_.setDataTerminalReady(on);
}

void QtSerialPort::setRts(bool on)
{
    if (port_.isOpen())
        port_.setRequestToSend(on);
}

bool QtSerialPort::write(const Bytes& bytes)
{
    if (!port_.isOpen())
        return false;
    if (bytes.empty())
        return true;
    const auto size = static_cast<qint64>(bytes.size());
    const qint64 written = port_.write(reinterpret_cast<const char*>(bytes.data()), size);
    port_.flush();
    return written == size;
}

std::size_t QtSerialPort::bytesAvailable()
{
    if (!port_.isOpen())
        return 0;
    // Fetches what the operating system holds, so that a loop that lets no
    // events run still sees bytes arrive.
    port_.waitForReadyRead(0);
    if (!port_.isOpen())
        return 0;
    return static_cast<std::size_t>(std::max<qint64>(0, port_.bytesAvailable()));
}

Bytes QtSerialPort::read(std::size_t maxBytes)
{
    if (!port_.isOpen())
        return {};
    const QByteArray data = maxBytes == 0 ? port_.readAll() : port_.read(static_cast<qint64>(maxBytes));
    return Bytes(data.begin(), data.end());
}

void QtSerialPort::discardOutput()
{
    if (port_.isOpen())
        port_.clear(QSerialPort::Output);
}

void QtSerialPort::setReceiveHandler(std::function<void()> handler) { handler_ = std::move(handler); }

void QtSerialPort::setReceiveNotification(bool enabled)
{
    notify_ = enabled;
    // Bytes that came while the notification was off announce themselves no
    // more: hand them over from the event loop.
    if (enabled && port_.isOpen() && port_.bytesAvailable() > 0)
        QMetaObject::invokeMethod(&port_, [this] { deliver(); }, Qt::QueuedConnection);
}

std::string QtSerialPort::description() const
{
    return port_.isOpen() ? port_.portName().toStdString() : std::string();
}

void QtSerialPort::deliver()
{
    // The handler itself asks for waiting bytes, which may announce them again:
    // it reads all of them anyway, so no second call inside the first.
    if (!notify_ || !handler_ || inHandler_ || !port_.isOpen() || port_.bytesAvailable() <= 0)
        return;
    inHandler_ = true;
    handler_();
    inHandler_ = false;
}

void QtSerialPort::onError(QSerialPort::SerialPortError error)
{
    // A device that disappeared (USB adapter pulled) cannot be used any more;
    // the core sees a closed port and its writes fail.
    // Closed from the event loop: the error may be reported from inside
    // QSerialPort's own reading.
    if (error == QSerialPort::ResourceError)
        QMetaObject::invokeMethod(&port_, [this] { close(); }, Qt::QueuedConnection);
}

} // namespace korvo
