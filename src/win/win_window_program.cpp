/*
 * Assembles the window program and runs it. The constructor connects pump, ports, user interface,
 * core and main window and fills the core's context; start then shows the window and runs the
 * core's start-up, and run serves messages until the program ends.
 */
#include "win/win_window_program.h"

#include "app/device_constants.h"
#include "app/main_commands.h"
#include "app/settings.h"
#include "app/traffic_log_setting.h"
#include "upload/char_table.h"
#include "win/win_system.h"

namespace korvo {

namespace {

std::string settingsPathFor(const WindowProgramOptions& options, const Edition& edition)
{
    return options.settingsPath.empty() ? joinPath(settingsFolder(programFolder()), edition.ConfigFileName)
                                        : options.settingsPath;
}

// The traffic log for support: the option, or the setting beside the settings file.
std::string logPathFor(const WindowProgramOptions& options, const Edition& edition)
{
    // Without a given log path the setting is looked up from the resolved settings path, so a
    // settingsPath option moves this lookup as well.
    return options.logPath.empty() ? ReadTrafficLogSetting(deviceConstantsPathFor(settingsPathFor(options, edition)))
                                   : options.logPath;
}

} // namespace

std::string windowProgramName()
{
    const ProgramVersion version;
    return "korvoupd " + std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.revision);
}

// The members are built in the order of their declaration, and each is handed parts built before
// it: pump_ precedes the ports, and logPath_ precedes program_. Destruction runs the other way, so
// the pump outlives the ports that use it.
WindowProgram::WindowProgram(const WindowProgramOptions& options)
    : options_(options), serialPort_(pump_), tcpStream_(pump_), networkPort_(tcpStream_, pump_, winResolveHost),
      port_(serialPort_, networkPort_), logPath_(logPathFor(options, editionFor(buildEditionCode()))),
      program_(clock_, pump_, port_, ui_, logPath_, windowProgramName()), window_(program_, pump_)
{
    program_.takeNotesOf(networkPort_);
    Context& ctx = program_.ctx;
    ctx.programFolder = programFolder();
    ctx.decimalSeparator = decimalSeparator();
    ctx.settingsPath = settingsPathFor(options_, ctx.edition);
    // The core's waits serve the dialog's keyboard as the program's loop does.
    pump_.setMessageFilter([this](void* msg) { return window_.dialogMessage(*static_cast<MSG*>(msg)); });
}

void WindowProgram::start()
{
    // Shown before anything is read, so that boxes of the start-up have their owner.
    ui_.attach(&window_);
    window_.show();
    if (program_.logFailed())
        program_.ctx.ui.messageBox("Das Protokoll kann nicht geschrieben werden:\r" + logPath_ + "\r(" +
                                       program_.logError() + ")",
                                   "Achtung!", Buttons::Ok, Icon::Critical);
    InitCharTable();
    Startup(program_.ctx);
}

int WindowProgram::run()
{
    MSG msg;
    // quitSeen covers a WM_QUIT that the pump took from the queue during one of the core's waits;
    // GetMessageW would not see it again and would go on waiting. GetMessageW itself returns 0 for
    // WM_QUIT and -1 on an error, and both end the loop.
    while (!pump_.quitSeen() && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (window_.dialogMessage(msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return 0;
}

} // namespace korvo
