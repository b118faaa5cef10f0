#pragma once

#include "test_port.h"
#include "app/context.h"
#include "loconet/message_forms.h"
#include "fake_serial_port.h"
#include "scripted_ui.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

namespace korvo::test {

// The real core on a fake port and virtual time, the port's receive
// notification wired to the link.
// The port is opened as a type-3 interface.
class LinkFixture : public ::testing::Test {
protected:
    LinkFixture()
    {
        ctx.settings.InterfaceType = "3";
        ctx.settings.ComPortNr = kTestPortText;
        port.setReceiveHandler([this] { ctx.link.receiveWaitingBytes(); });
        PortOpenError error;
        port.open("/dev/ttyFAKE", LineSettings{115200, Parity::None, 8, 1}, error);
        port.setReceiveNotification(true);
    }

    // Runs the pump until `seconds` of virtual time have passed.
    void runFor(double seconds)
    {
        const double end = clock.seconds() + seconds;
        while (clock.seconds() < end)
            pump.waitForEvents(end - clock.seconds());
    }

    // Places a message (bytes without checksum) as a requester does.
    void place(const std::vector<int>& bytes) { ctx.link.place(message(bytes)); }

public:
    static OutgoingMessage message(const std::vector<int>& bytes)
    {
        OutgoingMessage m;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            m.bytes[i] = static_cast<std::uint8_t>(bytes[i]);
        m.lastIndex = static_cast<int>(bytes.size()) - 1;
        return m;
    }

public:
    static Bytes withChecksum(std::vector<int> bytes)
    {
        int sum = 0xFF;
        for (int b : bytes)
            sum ^= b;
        bytes.push_back(sum);
        return Bytes(bytes.begin(), bytes.end());
    }
    // A long acknowledgement of a request with `code`.
    static Bytes ack(int code) { return withChecksum({0xB4, 0x6D, code}); }
    // A data reply whose 20 bytes count up from `first`.
    static Bytes dataReply(int first)
    {
        std::vector<int> m(30, 0);
        m[0] = 0xE5;
        m[1] = 0x1F;
        for (int k = 0; k < 20; ++k)
            m[static_cast<std::size_t>(longDataPosition(k))] = (first + k) & 0x7F;
        return withChecksum(m);
    }

protected:

    VirtualClock clock;
    VirtualEventPump pump{clock};
    ScriptedUserInterface ui;
    FakeSerialPort port{pump};
    Context ctx{clock, pump, port, ui};
};

} // namespace korvo::test
