/*
 * Turns a host name into address strings, blocking the caller while QHostInfo looks it up; a
 * numeric address skips the lookup, and `error` is written only on failure.
 */
#include "qt/qt_host_resolver.h"

#include <QHostAddress>
#include <QHostInfo>

namespace korvo {

bool qtResolveHost(const std::string& host, int, std::vector<std::string>& addresses, ConnectError& error)
{
    addresses.clear();
    const QString name = QString::fromStdString(host);
    if (QHostAddress literal; literal.setAddress(name)) {
        addresses.push_back(host);
        return true;
    }
    const QHostInfo info = QHostInfo::fromName(name);
    for (const QHostAddress& address : info.addresses())
        addresses.push_back(address.toString().toStdString());
    if (!addresses.empty())
        return true;
    // Any outcome but UnknownError, even NoError with an empty list, counts as an unknown host.
    error.kind = info.error() == QHostInfo::UnknownError ? ConnectErrorKind::Other : ConnectErrorKind::UnknownHost;
    error.description = info.errorString().toStdString();
    return false;
}

} // namespace korvo
