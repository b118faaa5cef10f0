/*
 * Checks how a failed attempt to open a serial port is explained, from Qt's error code to the box
 * the user sees. portOpenError gets a table of errors and access rights, and deviceAccess reads
 * the rights of an ordinary file whose mode the test changes. The last two tests open
 * pseudo-terminals through QtSerialPort, one already held and one without rights for its owner.
 * The result travels as a PortOpenError with a kind, a device group and the system's text, and
 * ToggleInterfacePort shows it.
 */
#include "app/context.h"
#include "connection/interface_port.h"
#include "platform/steady_clock.h"
#include "qt/port_open_failure.h"
#include "qt/qt_event_pump.h"
#include "qt/qt_serial_port.h"
#include "scripted_ui.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvo::test {
namespace {

// Qt names a refused permission and a port held elsewhere alike; the
// device's permissions tell them apart.
TEST(PortOpenFailureTest, QtErrorsMapOntoWhatTheUserCanDo)
{
    struct Case {
        const char* name;
        QSerialPort::SerialPortError error;
        // The braces in the table give the user's own access, the owning group and the group's
        // access, in this order.
        DeviceAccess access;
        PortOpenErrorKind kind;
        const char* group;
    };
    // Access matters only for PermissionError: a user who has the rights was refused because the
    // port is busy. The group is passed on only if joining it would help, so "root" without group
    // rights becomes an empty name.
    const Case cases[] = {
        {"user may not, group may", QSerialPort::PermissionError, {false, "dialout", true},
         PortOpenErrorKind::PermissionDenied, "dialout"},
        {"user may not, nor the group", QSerialPort::PermissionError, {false, "root", false},
         PortOpenErrorKind::PermissionDenied, ""},
        {"user may: held by another program", QSerialPort::PermissionError, {true, "dialout", true},
         PortOpenErrorKind::Busy, ""},
        {"no such device", QSerialPort::DeviceNotFoundError, {false, "dialout", true}, PortOpenErrorKind::Other, ""},
        {"driver error", QSerialPort::ResourceError, {true, "", false}, PortOpenErrorKind::Other, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PortOpenError mapped = portOpenError(c.error, QStringLiteral("system text"), c.access);
        EXPECT_EQ(mapped.kind, c.kind);
        EXPECT_EQ(mapped.deviceGroup, c.group);
        EXPECT_EQ(mapped.description, "system text");
    }
}

TEST(PortOpenFailureTest, DeviceAccessReadsTheOwningGroupAndItsRights)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("ttyTEST"));
    // An ordinary file will do, since only its group and mode bits are looked at.
    QFile device(path);
    ASSERT_TRUE(device.open(QIODevice::WriteOnly));
    device.close();
    // Read back from the file, because the group depends on who runs the test and where.
    const std::string owningGroup = QFileInfo(path).group().toStdString();

    ASSERT_TRUE(device.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup));
    DeviceAccess access = deviceAccess(path);
    EXPECT_EQ(access.group, owningGroup);
    EXPECT_TRUE(access.groupMayReadWrite);
    EXPECT_TRUE(access.userMayReadWrite);

    // Takes away only the group's right to write. Reading alone must not count as access.
    ASSERT_TRUE(device.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    EXPECT_FALSE(deviceAccess(path).groupMayReadWrite);

    // Reached through a link, as /dev/serial/by-id/... is.
    const QString link = folder.filePath(QStringLiteral("by-id"));
    ASSERT_TRUE(QFile::link(path, link));
    // On Linux a link's own mode normally grants everything, so the false below shows that the
    // rights come from the target.
    access = deviceAccess(link);
    EXPECT_EQ(access.group, owningGroup);
    EXPECT_FALSE(access.groupMayReadWrite);
}

// A port that another program holds is "busy", not a permission matter.
TEST(PortOpenFailureTest, APortHeldByAnotherOpenerIsBusy)
{
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string path = ttyname(slave);
    QtSerialPort holder;
    QtSerialPort second;
    PortOpenError error;
    // The first port stays open during the second attempt; that is the whole cause of the refusal.
    ASSERT_TRUE(holder.open(path, LineSettings{}, error)) << error.description;

    EXPECT_FALSE(second.open(path, LineSettings{}, error));
    // The user may read and write a pseudo-terminal of his own, so this is the "held by another
    // program" row of the table on a real device.
    EXPECT_EQ(error.kind, PortOpenErrorKind::Busy);
    EXPECT_FALSE(error.description.empty());

    holder.close();
    ::close(slave);
    ::close(master);
}

// The whole way from a device the user may not open to the box. The
// superuser may open anything, so there the mapping above stands for it.
TEST(PortOpenFailureTest, ADeviceTheUserMayNotOpenShowsTheGroupAdvice)
{
    // Rights do not bind the superuser: the port would open and no box would appear.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser is never refused";
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string path = ttyname(slave);
    // Like a serial device of group dialout whose user is no member yet.
    ASSERT_EQ(::fchmod(slave, 0060), 0);
    const std::string group = QFileInfo(QString::fromStdString(path)).group().toStdString();

    SteadyClock clock;
    QtEventPump pump;
    QtSerialPort port;
    ScriptedUserInterface ui;
    Context ctx(clock, pump, port, ui);
    ctx.settings.InterfaceType = "3";
    // The setting takes a device path as well as a port number.
    ctx.settings.ComPortNr = path;

    EXPECT_EQ(ToggleInterfacePort(ctx.interfaceConnection()), 1);

    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].title, "ComPort Fehler!");
    // Finding the text at position 0 means that the prompt starts with it; the advice follows
    // further on.
    EXPECT_EQ(ui.boxes[0].prompt.rfind("Keine Berechtigung für den Port " + path + "!", 0), 0u) << ui.boxes[0].prompt;
    // The command must name the group that really owns this device, not a fixed one.
    EXPECT_NE(ui.boxes[0].prompt.find("sudo usermod -a -G " + group + " $USER"), std::string::npos)
        << ui.boxes[0].prompt;
    EXPECT_FALSE(port.isOpen());
    ::close(slave);
    ::close(master);
}

} // namespace
} // namespace korvo::test
