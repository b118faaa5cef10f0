#pragma once

#include "app/program.h"
#include "connection/network_port.h"
#include "connection/serial_or_network_port.h"
#include "platform/steady_clock.h"
#include "win/win_main_window.h"
#include "win/win_serial_port.h"
#include "win/win_tcp_stream.h"
#include "win/win_user_interface.h"
#include "win/win_window_pump.h"

#include <string>

namespace korvo {

// What korvoupd.exe is given on its command line.
struct WindowProgramOptions {
    std::string settingsPath;  // empty: beside the program, else %APPDATA%\korvoupd
    std::string logPath;       // empty: the setting beside the settings file, if any
};

// korvoupd.exe assembled: the window pump, a COM port or a network stream by
// the port text, the window's user interface, the program's parts and the
// main window. The tests build it as the program does.
class WindowProgram {
public:
    explicit WindowProgram(const WindowProgramOptions& options);
    WindowProgram(const WindowProgram&) = delete;
    WindowProgram& operator=(const WindowProgram&) = delete;

    // Shows the window and runs the start-up: settings, port label, package.
    void start();
    // The program's own message loop, until the main window is closed.
    int run();

    MainWindow& window() { return window_; }
    Program& program() { return program_; }
    WinWindowPump& pump() { return pump_; }

private:
    WindowProgramOptions options_;
    SteadyClock clock_;
    WinWindowPump pump_;
    WinSerialPort serialPort_;
    WinTcpStream tcpStream_;
    NetworkPort networkPort_;
    SerialOrNetworkPort port_;
    WinUserInterface ui_;
    std::string logPath_;
    Program program_;
    MainWindow window_;
};

// "korvoupd 1.0.2".
std::string windowProgramName();

} // namespace korvo
