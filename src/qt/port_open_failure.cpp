#include "qt/port_open_failure.h"

#include <QFileInfo>

namespace korvo {

DeviceAccess deviceAccess(const QString& path)
{
    QFileInfo info(path);
    // A link such as /dev/serial/by-id/...: the device behind it counts.
    if (const QString target = info.canonicalFilePath(); !target.isEmpty())
        info = QFileInfo(target);
    DeviceAccess access;
    if (!info.exists())
        return access;
    access.userMayReadWrite = info.isReadable() && info.isWritable();
    access.group = info.group().toStdString();
    access.groupMayReadWrite = info.permission(QFile::ReadGroup | QFile::WriteGroup);
    return access;
}

PortOpenError portOpenError(QSerialPort::SerialPortError error, const QString& systemText,
                            const DeviceAccess& access)
{
    PortOpenError result;
    result.description = systemText.toStdString();
    if (error != QSerialPort::PermissionError)
        return result;
#ifdef Q_OS_WIN
    // Windows refuses a port that another program holds as "access denied".
    (void)access;
    result.kind = PortOpenErrorKind::Busy;
#else
    if (access.userMayReadWrite) {
        result.kind = PortOpenErrorKind::Busy;
    } else {
        result.kind = PortOpenErrorKind::PermissionDenied;
        // Joining the group helps only where the group may use the device.
        if (access.groupMayReadWrite)
            result.deviceGroup = access.group;
    }
#endif
    return result;
}

} // namespace korvo
