#pragma once

#include "app/context.h"
#include "fake_serial_port.h"
#include "package_files.h"
#include "scripted_ui.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvo::test {

// A context and a package folder on disk.
class PackageFixture : public ::testing::Test {
protected:
    VirtualClock clock;
    VirtualEventPump pump{clock};
    FakeSerialPort port{pump};
    ScriptedUserInterface ui;
    Context ctx{clock, pump, port, ui};
    TempFolder dir;

    // PackageFolder of an index in dir.
    std::string folder() const { return dir.path() + "/"; }

    std::string writeIndex(const std::string& text, const std::string& name = "neu.kup")
    {
        writeTextFile(dir.file(name), text);
        return dir.file(name);
    }

    void writeFirmware(const std::string& name, int major, int minor)
    {
        writeFirmwareFile(dir.file(name), major, minor, 18, 10, 16, firmwareTestImage());
    }

    std::vector<std::string> prompts() const
    {
        std::vector<std::string> result;
        for (const auto& box : ui.boxes)
            result.push_back(box.prompt);
        return result;
    }
};

} // namespace korvo::test
