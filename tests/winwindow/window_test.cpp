// korvoupd.exe's window driven through its window messages under Wine: the
// commands as WM_COMMAND, the boxes (real MessageBoxW) answered by a timer of
// the test, the dialog's controls through their own messages. The whole
// update runs against the Linux simulator over tcp:// (KORVO_WINDOW_PORT and
// KORVO_WINDOW_PACKAGE, set by tests/windows/window_under_wine.sh, which
// compares the simulated flash with the package afterwards).
#include "app/main_commands.h"
#include "app/settings.h"
#include "fake_port_enumerator.h"
#include "package_files.h"
#include "win/win_main_window.h"
#include "win/win_text.h"
#include "win/win_window_program.h"
#include "win/win_zentrale_dialog.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace korvo::test {
namespace {

// In UTF-8: the package's folder has an umlaut, which getenv would give in the ANSI code page.
std::string environment(const wchar_t* name)
{
    const wchar_t* value = ::_wgetenv(name);
    return value ? utf8FromWide(value) : "";
}

std::string windowText(HWND window)
{
    wchar_t text[2048] = {};
    ::GetWindowTextW(window, text, 2048);
    return utf8FromWide(text);
}

// A box as the user saw it.
struct SeenBox {
    std::string title;
    std::string text;
    bool icon = false;
    bool question = false;  // Yes and No
};

// Answers every box this thread shows, from a timer that runs inside the
// box's own loop: the scripted answers for questions (Yes when none is
// left), OK for the rest.
class BoxAnswerer {
public:
    BoxAnswerer()
    {
        current = this;
        timer_ = ::SetTimer(nullptr, 0, 20, &BoxAnswerer::tick);
    }
    ~BoxAnswerer()
    {
        ::KillTimer(nullptr, timer_);
        current = nullptr;
    }
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    std::vector<SeenBox> seen;
    std::deque<int> answers;  // IDYES, IDNO
    // Runs once for each box before it is answered.
    std::function<void(const SeenBox&)> onBox;

    bool sawTitle(const std::string& title) const
    {
        for (const SeenBox& box : seen)
            if (box.title == title)
                return true;
        return false;
    }

private:
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD)
    {
        if (current)
            current->answerOpenBoxes();
    }
    void answerOpenBoxes()
    {
        std::vector<HWND> boxes;
        ::EnumThreadWindows(
            ::GetCurrentThreadId(),
            [](HWND window, LPARAM list) -> BOOL {
                wchar_t name[16] = {};
                ::GetClassNameW(window, name, 16);
                if (std::wstring(name) == L"#32770" && ::IsWindowVisible(window))
                    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&boxes));
        for (HWND box : boxes) {
            if (answered_.count(box))
                continue;
            answered_.insert(box);
            SeenBox shown;
            shown.title = windowText(box);
            shown.text = windowText(::GetDlgItem(box, 0xFFFF));
            // The icon's control: 0x14 on Windows, stc1 under Wine; hidden when the box has none.
            for (const int id : {0x14, 0x440}) {
                HWND icon = ::GetDlgItem(box, id);
                shown.icon = shown.icon || (icon && ::IsWindowVisible(icon) && ::SendMessageW(icon, STM_GETICON, 0, 0) != 0);
            }
            shown.question = ::GetDlgItem(box, IDYES) != nullptr;
            seen.push_back(shown);
            if (onBox)
                onBox(shown);
            int answer = IDOK;
            if (shown.question) {
                answer = answers.empty() ? IDYES : answers.front();
                if (!answers.empty())
                    answers.pop_front();
            }
            ::PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(answer), 0);
        }
    }

    static BoxAnswerer* current;
    UINT_PTR timer_ = 0;
    std::set<HWND> answered_;
};
BoxAnswerer* BoxAnswerer::current = nullptr;

class WindowTest : public ::testing::Test {
protected:
    void startWith(const std::string& interfaceType, const std::string& port, const std::string& package = "")
    {
        Settings settings;
        settings.UpdateFile = package;
        settings.InterfaceType = interfaceType;
        settings.ComPortNr = port;
        ASSERT_TRUE(WriteSettingsFile(settingsPath(), settings));
        WindowProgramOptions options;
        options.settingsPath = settingsPath();
        program = std::make_unique<WindowProgram>(options);
        program->window().setAbortProgram([this] { ++abortRequests; });
        program->start();
    }
    std::string settingsPath() const { return folder.file("KorvoUpd.cfg"); }
    HWND mainWindow() { return program->window().handle(); }
    // A command as a click or a menu item sends it; comes back when it is done.
    void command(int id) { ::SendMessageW(mainWindow(), WM_COMMAND, static_cast<WPARAM>(id), 0); }
    std::string label(int id) { return program->window().text(id); }
    // Serves what the windows posted to themselves.
    void serve()
    {
        for (int i = 0; i < 10; ++i)
            program->pump().runPending();
    }

    TempFolder folder;
    BoxAnswerer boxes;
    std::unique_ptr<WindowProgram> program;
    int abortRequests = 0;
};

TEST_F(WindowTest, TheWindowHasItsCaptionsLabelsAndMenu)
{
    startWith("3", "4");
    EXPECT_EQ(label(0), "KORVO2-Update V1.1");
    EXPECT_EQ(label(kUeberschriftLbl), "KORVOII - Update");
    EXPECT_EQ(label(kLabel1_2), "ComPort:");
    EXPECT_EQ(label(kComPortNrLbl), "4");
    EXPECT_EQ(label(kLabel1_0), "Handregler - Version:");
    EXPECT_EQ(label(kDsVersLbl), "Digital Set - Version:");
    EXPECT_EQ(label(kVersionFunkLbl), "---");
    EXPECT_EQ(label(kUpdateBut), "Update");

    HMENU bar = ::GetMenu(mainWindow());
    ASSERT_NE(bar, nullptr);
    const auto itemText = [](HMENU menu, UINT position) {
        wchar_t text[64] = {};
        ::GetMenuStringW(menu, position, text, 64, MF_BYPOSITION);
        return utf8FromWide(text);
    };
    EXPECT_EQ(itemText(bar, 0), "Datei");
    HMENU datei = ::GetSubMenu(bar, 0);
    ASSERT_EQ(::GetMenuItemCount(datei), 4);
    const std::vector<std::string> items{itemText(datei, 0), itemText(datei, 1), itemText(datei, 2), itemText(datei, 3)};
    EXPECT_EQ(items, (std::vector<std::string>{"Update-Datei", "Prüfen", "Einstellungen", "Beenden"}));
    EXPECT_TRUE(boxes.seen.empty());
}

// Widened, the places stretch with the width; the height stays as designed.
TEST_F(WindowTest, AWidenedWindowStretchesItsPlaces)
{
    startWith("3", "4");
    const auto place = [this](int id) {
        RECT rect{};
        ::GetWindowRect(::GetDlgItem(mainWindow(), id), &rect);
        ::MapWindowPoints(nullptr, mainWindow(), reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    };
    RECT frame{};
    ::GetWindowRect(mainWindow(), &frame);
    const RECT before = place(kUpdateBut);
    ::SetWindowPos(mainWindow(), nullptr, 0, 0, 2 * (frame.right - frame.left), 3 * (frame.bottom - frame.top),
                   SWP_NOMOVE | SWP_NOZORDER);
    RECT widened{};
    ::GetWindowRect(mainWindow(), &widened);
    EXPECT_EQ(widened.bottom - widened.top, frame.bottom - frame.top) << "the height stays";
    EXPECT_GT(widened.right - widened.left, frame.right - frame.left);
    const RECT after = place(kUpdateBut);
    EXPECT_GT(after.left, before.left);
    EXPECT_GT(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.top, before.top);
}

// A port that does not exist: the port start-up's box, answered by the
// test, then "Fehler" in the status line and no run. (A usable package, so
// that the package is not what the run refuses first.)
TEST_F(WindowTest, AFailureBoxIsAnsweredAndTheStatusSaysFehler)
{
    const std::string package = environment(L"KORVO_WINDOW_PACKAGE");
    if (package.empty())
        GTEST_SKIP() << "KORVO_WINDOW_PACKAGE names the package";
    startWith("3", "97", package);
    command(kUpdateBut);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "ComPort Fehler!");
    EXPECT_FALSE(boxes.seen[0].text.empty());
    EXPECT_FALSE(boxes.seen[0].icon) << "the port error has no icon";
    EXPECT_EQ(label(kUpDLbl), "Fehler");
    EXPECT_EQ(label(kProgressText).rfind("abgebrochen", 0), 0u) << label(kProgressText);
    EXPECT_FALSE(program->program().ctx.busy());
}

// The dialog lists the ports the system offers by the device manager's
// names; a chosen entry stands in the field by its number, and OK stores it.
TEST_F(WindowTest, TheDialogListsThePortsAndOkStoresTheChosenOne)
{
    startWith("1", "4");
    FakePortEnumerator ports;
    ports.entries = {SerialPortEntry{"COM3", "USB Serial Port (COM3)", "", std::nullopt, std::nullopt},
                     SerialPortEntry{"COM10", "Kommunikationsanschluss (COM10)", "", std::nullopt, std::nullopt}};
    ZentraleDialog& dialog = program->window().dialog();
    dialog.setPortEnumerator(ports);
    command(kEinstellmenu);
    ASSERT_TRUE(dialog.visible());
    EXPECT_EQ(windowText(dialog.handle()), "Auswahl der Zentrale");
    EXPECT_TRUE(dialog.optionSelected(0));
    EXPECT_FALSE(dialog.optionSelected(2));
    EXPECT_EQ(dialog.portText(), "4");
    EXPECT_EQ(dialog.portListEntries(),
              (std::vector<std::string>{"COM3 – USB Serial Port (COM3)", "COM10 – Kommunikationsanschluss (COM10)"}));
    EXPECT_EQ(windowText(::GetDlgItem(dialog.handle(), kVersionLbl)), VersionCaption());

    HWND list = ::GetDlgItem(dialog.handle(), kComPortNrTxt);
    ::SendMessageW(list, CB_SETCURSEL, 1, 0);
    ::SendMessageW(dialog.handle(), WM_COMMAND, MAKEWPARAM(kComPortNrTxt, CBN_SELENDOK), reinterpret_cast<LPARAM>(list));
    serve();
    EXPECT_EQ(dialog.portText(), "10");
    dialog.selectOption(2);
    ::SendMessageW(dialog.handle(), WM_COMMAND, IDOK, 0);

    EXPECT_FALSE(dialog.visible());
    EXPECT_EQ(program->program().ctx.settings.InterfaceType, "3");
    EXPECT_EQ(program->program().ctx.settings.ComPortNr, "10");
    EXPECT_EQ(label(kComPortNrLbl), "10");
    const Settings stored = ReadSettingsFile(settingsPath());
    EXPECT_EQ(stored.InterfaceType, "3");
    EXPECT_EQ(stored.ComPortNr, "10");

    // "Abbrechen" forgets what was changed; the dialog shows the stored values again.
    command(kEinstellmenu);
    dialog.setPortText("7");
    ::SendMessageW(dialog.handle(), WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(program->program().ctx.settings.ComPortNr, "10");
    command(kEinstellmenu);
    EXPECT_EQ(dialog.portText(), "10");
    ::SendMessageW(dialog.handle(), WM_COMMAND, IDCANCEL, 0);
}

// The whole update through the window against the simulator: the question
// answered Yes, a close request during the run answered No, the closing
// boxes OK; the bar ends at 100 %. Then "Prüfen" finds everything equal.
TEST_F(WindowTest, AWholeUpdateThroughTheWindow)
{
    const std::string port = environment(L"KORVO_WINDOW_PORT");
    const std::string package = environment(L"KORVO_WINDOW_PACKAGE");
    if (port.empty() || package.empty())
        GTEST_SKIP() << "KORVO_WINDOW_PORT and KORVO_WINDOW_PACKAGE name the simulator and the package";
    startWith("3", port, package);
    EXPECT_NE(label(kVersionFunkLbl), "---") << "the package is loaded at the start";
    // "Prüfen" and the close prompt while the run waits in a box: No keeps it running.
    boxes.onBox = [this](const SeenBox& box) {
        if (box.question && box.text.find("geladen werden?") != std::string::npos) {
            boxes.answers.push_front(IDYES);
            ::PostMessageW(mainWindow(), WM_CLOSE, 0, 0);
            boxes.answers.push_back(IDNO);
        }
    };
    command(kUpdateBut);

    EXPECT_EQ(label(kUpDLbl), "Update beendet");
    EXPECT_EQ(label(kProgressText), "fertig  100 %");
    bool asked = false;
    bool closeAsked = false;
    bool confirmed = false;
    bool closeCritical = false;
    for (const SeenBox& box : boxes.seen) {
        if (box.question && box.text.find("geladen werden?") != std::string::npos) {
            asked = true;
            EXPECT_FALSE(box.icon) << "the question has no icon";
        }
        if (box.text.find("Wirklich beenden?") != std::string::npos)
            closeCritical = box.icon;
        closeAsked = closeAsked || box.text.find("Wirklich beenden?") != std::string::npos;
        if (box.text.find("Firmware-Update ok!") != std::string::npos)
            confirmed = box.icon;
    }
    EXPECT_TRUE(asked);
    EXPECT_TRUE(closeAsked) << "a close during the run asks";
    EXPECT_TRUE(closeCritical);
    EXPECT_EQ(abortRequests, 0) << "No keeps the program";
    EXPECT_TRUE(confirmed) << "the confirmation has the information icon";

    EXPECT_FALSE(program->program().ctx.busy());
    EXPECT_TRUE(::IsWindow(mainWindow()));

    // "Prüfen" afterwards: every block as the package says, in one box of lines.
    boxes.onBox = {};
    boxes.seen.clear();
    command(kPruefMenu);
    EXPECT_EQ(label(kUpDLbl), "Prüfen beendet: alles gleich");
    ASSERT_FALSE(boxes.seen.empty());
    EXPECT_NE(boxes.seen.back().text.find("Firmware: gleich"), std::string::npos) << boxes.seen.back().text;
    EXPECT_FALSE(program->program().ctx.busy());
}

} // namespace
} // namespace korvo::test
