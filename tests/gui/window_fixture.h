#pragma once

#include "app/context.h"
#include "app/main_commands.h"
#include "fake_port_enumerator.h"
#include "fake_serial_port.h"
#include "gui/main_win.h"
#include "gui/qt_user_interface.h"
#include "gui/zentrale_form.h"
#include "virtual_time.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace korvo::test {

// The window's own user interface with the modal parts replaced: boxes are
// recorded and answered from a script, the file dialog returns a set path.
class RecordingUserInterface : public QtUserInterface {
public:
    struct Box {
        std::string prompt, title;
        Buttons buttons;
        Icon icon;
    };
    struct FileDialogCall {
        std::string initialName, title, extension, initialFolder;
    };

    Answer messageBox(const std::string& prompt, const std::string& title, Buttons buttons, Icon icon) override
    {
        boxes.push_back({prompt, title, buttons, icon});
        // A plain notice takes nothing from the script: with answers = {Yes}, an Ok box followed
        // by a YesNo box returns Ok and then Yes. A question beyond the end of the script gets No.
        if (buttons == Buttons::Ok)
            return Answer::Ok;
        if (answers.empty())
            return Answer::No;
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::string showFileDialog(const std::string& initialName, const std::string& title,
                               const std::string& extension, const std::string& initialFolder) override
    {
        fileDialogs.push_back({initialName, title, extension, initialFolder});
        // The real dialog lets events run while it is open.
        if (duringFileDialog)
            duringFileDialog();
        // With no file set, the suggested name comes back unchanged.
        return chosenFile.empty() ? initialName : chosenFile;
    }

    std::vector<Box> boxes;
    std::deque<Answer> answers;
    std::vector<FileDialogCall> fileDialogs;
    std::string chosenFile;
    std::function<void()> duringFileDialog;
};

// A main window on virtual time with a fake port and a settings file in a
// folder of its own.
class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp() replaces the six X in place, so it needs a writable string, and the folder's
        // name is known only after the call. If it fails, the ASSERT keeps the test body from
        // running.
        std::string pattern = (std::filesystem::temp_directory_path() / "korvo-gui-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        settingsPath = (folder / "KorvoUpd.cfg").string();
    }

    void TearDown() override
    {
        // The window goes first because it was built on the context. The error code below keeps a
        // failed removal from throwing.
        window.reset();
        ctx.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Builds and shows the window as the program's start does, with the
    // given settings file text (nothing written when null).
    void start(const char* settingsText, const std::string& editionCode = "TVH")
    {
        if (settingsText)
            writeFile(settingsPath, settingsText);
        // A test that starts a second time resets window and ctx first: this assignment destroys
        // the old context, and the old window would still be standing on it.
        ctx = std::make_unique<Context>(clock, pump, port, ui, editionFor(editionCode));
        ctx->settingsPath = settingsPath;
        ctx->programFolder = folder.string();
        window = std::make_unique<MainWin>(*ctx);
        window->setAbortProgram([this] { ++abortRequests; });
        window->zentraleForm()->setPortEnumerator(ports);
        ui.attach(window.get());
        window->show();
        Startup(*ctx);
    }

    // A package of one text in the fixture's folder; its index path. An
    // update or a check starts only from a package that names a file.
    std::string oneTextPackage() const
    {
        std::filesystem::create_directories(folder / "mini");
        writeFile((folder / "mini" / "de.txt").string(), "01: EINS\r\n");
        const std::string index = (folder / "mini" / "mini.kup").string();
        writeFile(index, "DEUTSCH=de.txt\r\n");
        return index;
    }

    static void writeFile(const std::string& path, const std::string& text)
    {
        // Binary, so that the "\r\n" of the settings text reaches the disk unchanged on every
        // platform.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << text;
    }

    static std::string readFile(const std::string& path)
    {
        // A file that does not exist reads as an empty string; tests that care about the
        // difference ask for its existence.
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    template <class T>
    T* child(const char* name) const
    {
        // EXPECT, as ASSERT cannot be used in a function that returns a value. A wrong name or
        // type is reported by name and null is returned.
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QString text(const char* labelName) const { return child<QLabel>(labelName)->text(); }
    ZentraleForm& form() const { return *window->zentraleForm(); }
    QRadioButton* option(int index) const { return form().Iopt(index); }
    QComboBox* portBox() const { return child<QComboBox>("ComPortNrTxt"); }
    QLineEdit* portText() const { return portBox()->lineEdit(); }

    static void settle()
    {
        // Handling one event may post others, hence several passes. The count is fixed; it does
        // not wait for the queue to be empty.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    std::filesystem::path folder;
    std::string settingsPath;
    // The order matters: pump is built on clock and port on pump, and ctx and window refer to the
    // members above them, so they are declared after these.
    VirtualClock clock;
    VirtualEventPump pump{clock};
    FakeSerialPort port{pump};
    FakePortEnumerator ports;
    RecordingUserInterface ui;
    std::unique_ptr<Context> ctx;
    std::unique_ptr<MainWin> window;
    int abortRequests = 0;
};

} // namespace korvo::test
