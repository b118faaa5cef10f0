#include "qt/qt_tcp_stream.h"

#include <QHostAddress>

#include <algorithm>
#include <cmath>

namespace korvo {

namespace {

int milliseconds(double seconds) { return static_cast<int>(std::ceil(std::max(0.0, seconds) * 1000.0)); }

ConnectErrorKind kindOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return ConnectErrorKind::Refused;
    case QAbstractSocket::HostNotFoundError: return ConnectErrorKind::UnknownHost;
    case QAbstractSocket::SocketTimeoutError: return ConnectErrorKind::TimedOut;
    default: return ConnectErrorKind::Other;
    }
}

} // namespace

QtTcpStream::QtTcpStream()
{
    // A connection the server ends or that breaks is no longer connected,
    // and the port counts as unplugged; the next run connects anew.
    QObject::connect(&socket_, &QTcpSocket::readyRead, &socket_, [this] { deliver(); });
}

QtTcpStream::~QtTcpStream()
{
    handler_ = {};
    socket_.abort();
}

bool QtTcpStream::connect(const std::string& address, int port, double limitSeconds, ConnectError& error)
{
    socket_.abort();
    // Only a numeric address: a name would be looked up here, past the resolver.
    QHostAddress numeric;
    if (!numeric.setAddress(QString::fromStdString(address))) {
        error.kind = ConnectErrorKind::Other;
        error.description = "no numeric address: " + address;
        return false;
    }
    socket_.connectToHost(numeric, static_cast<quint16>(port));
    if (!socket_.waitForConnected(milliseconds(limitSeconds))) {
        error.kind = kindOf(socket_.error());
        // waitForConnected may end with an unknown error when the limit ran out.
        if (socket_.state() != QAbstractSocket::UnconnectedState && error.kind == ConnectErrorKind::Other)
            error.kind = ConnectErrorKind::TimedOut;
        error.description = socket_.errorString().toStdString();
        socket_.abort();
        return false;
    }
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

void QtTcpStream::close() { socket_.abort(); }

bool QtTcpStream::isOpen() const { return socket_.state() == QAbstractSocket::ConnectedState; }

bool QtTcpStream::write(const Bytes& bytes)
{
    if (!isOpen())
        return false;
    const auto size = static_cast<qint64>(bytes.size());
    const qint64 written = socket_.write(reinterpret_cast<const char*>(bytes.data()), size);
    socket_.flush();
    return written == size;
}

std::size_t QtTcpStream::bytesAvailable()
{
    if (!isOpen())
        return 0;
    // Fetches what the operating system holds, so that a loop that lets no
    // events run still sees bytes arrive.
    if (socket_.bytesAvailable() == 0)
        socket_.waitForReadyRead(0);
    return static_cast<std::size_t>(std::max<qint64>(0, socket_.bytesAvailable()));
}

Bytes QtTcpStream::read(std::size_t maxBytes)
{
    const QByteArray data = maxBytes == 0 ? socket_.readAll() : socket_.read(static_cast<qint64>(maxBytes));
    return Bytes(data.begin(), data.end());
}

void QtTcpStream::deliver()
{
    if (!handler_ || inHandler_)
        return;
    inHandler_ = true;
    handler_();
    inHandler_ = false;
}

} // namespace korvo
