// korvoupd.exe: the window program on Win32 common controls.
#include "win/win_system.h"
#include "win/win_window_program.h"

#include <windows.h>

#include <commctrl.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // Sharp on every screen: the layout follows the font at the screen's dpi.
    if (!::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
        ::SetProcessDPIAware();
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES | ICC_WIN95_CLASSES;
    ::InitCommonControlsEx(&controls);

    // Another settings file than the program's own (a trial run that must
    // not change a user's settings), and the traffic log for support.
    korvo::WindowProgramOptions options;
    const std::vector<std::string> arguments = korvo::utf8Arguments();
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "--settings")
            options.settingsPath = arguments[++i];
        else if (arguments[i] == "--log")
            options.logPath = arguments[++i];
    }
    korvo::WindowProgram program(options);
    program.start();
    return program.run();
}
