#pragma once

#include "app/context.h"
#include "fake_serial_port.h"
#include "scripted_ui.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

namespace korvo::test {

// The real core on a fake port and virtual time, with the 10 ms tick running.
// The port is opened as a type-3 interface.
class LinkFixture : public ::testing::Test {
protected:
    LinkFixture()
    {
        ctx.settings.InterfaceType = "3";
        ctx.settings.ComPortNr = "/dev/ttyFAKE";
        port.setReceiveHandler([this] { ctx.link.Comm_OnComm(); });
        pump.every(0.010, [this] { ctx.link.MainTimer_Timer(); });
        PortOpenError error;
        port.open("/dev/ttyFAKE", LineSettings{115200, Parity::None, 8, 1}, error);
        port.setReceiveNotification(true);
    }

    // Runs the pump until `seconds` of virtual time have passed.
    void runFor(double seconds)
    {
        const double end = clock.seconds() + seconds;
        while (clock.seconds() < end)
            pump.runPending();
    }

    // Places a message (bytes without checksum) as a requester does.
    void place(const std::vector<int>& bytes)
    {
        ctx.link.clearTxBuf();
        for (std::size_t i = 0; i < bytes.size(); ++i)
            ctx.link.TxBuf[i] = bytes[i];
        ctx.link.TxLen = static_cast<int>(bytes.size()) - 1;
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

protected:

    VirtualClock clock;
    VirtualEventPump pump{clock};
    ScriptedUserInterface ui;
    FakeSerialPort port{pump};
    Context ctx{clock, pump, port, ui};
};

} // namespace korvo::test
