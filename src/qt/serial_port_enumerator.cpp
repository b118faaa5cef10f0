/*
 * Copies what Qt reports about each serial port into entries of standard library types, then sorts
 * them by path.
 */
#include "qt/serial_port_enumerator.h"

#include <QCollator>
#include <QSerialPortInfo>

#include <algorithm>

namespace korvo {

std::vector<SerialPortEntry> QtSerialPortEnumerator::ports() const
{
    std::vector<SerialPortEntry> entries;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialPortEntry entry;
#ifdef Q_OS_WIN
        // systemLocation() would give the device-namespace form here, not the plain COM3.
        entry.path = info.portName().toStdString();
#else
        entry.path = info.systemLocation().toStdString();
#endif
        entry.description = info.description().toStdString();
        entry.manufacturer = info.manufacturer().toStdString();
        // Without an identifier the optional stays empty, so a missing id differs from an id of 0.
        if (info.hasVendorIdentifier())
            entry.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            entry.productId = info.productIdentifier();
        entries.push_back(std::move(entry));
    }
    QCollator numeric;
    // Compared as plain text, ttyUSB10 would come before ttyUSB2, since '1' sorts before '2'.
    numeric.setNumericMode(true);
    std::sort(entries.begin(), entries.end(), [&numeric](const SerialPortEntry& a, const SerialPortEntry& b) {
        return numeric.compare(QString::fromStdString(a.path), QString::fromStdString(b.path)) < 0;
    });
    return entries;
}

} // namespace korvo
