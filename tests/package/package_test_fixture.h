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

// A package folder on disk and the user interface that loading it talks to:
// the package layer on its own.
class PackageFolderFixture : public ::testing::Test {
protected:
    ScriptedUserInterface ui;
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

// The same with the program assembled around it: the package menu, the start-up.
class PackageFixture : public PackageFolderFixture {
protected:
    VirtualClock clock;
    VirtualEventPump pump{clock};
    FakeSerialPort port{pump};
    Context ctx{clock, pump, port, ui};
};

} // namespace korvo::test
