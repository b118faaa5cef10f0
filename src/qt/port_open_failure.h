#pragma once

#include "platform/serial_port.h"

#include <QSerialPort>
#include <QString>

namespace korvo {

// What the file system says about a device, as far as it decides what the
// user can do about a port that refuses to open.
struct DeviceAccess {
    bool userMayReadWrite = true;
    std::string group;              // the group owning the device
    bool groupMayReadWrite = false;
};

DeviceAccess deviceAccess(const QString& path);

// Maps QSerialPort's error onto the error kinds the core tells the user
// about. Qt reports both a refused permission and a port held by another
// program (its lock file, an exclusive open) as PermissionError; the
// device's own permissions tell them apart.
PortOpenError portOpenError(QSerialPort::SerialPortError error, const QString& systemText,
                            const DeviceAccess& access);

} // namespace korvo
