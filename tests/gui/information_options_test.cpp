// korvoupd --help and --version answer without a display.
#include "gui/information_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace korvo::test {
namespace {

// Tests the information options at two levels: the parsing function is called directly with a
// string stream, then the built program is started as a child process and judged by its exit
// status. The second part is compiled only outside Windows.
TEST(WindowInformationOptions, HelpAndVersionAreServedAndAnythingElseIsLeftToTheWindow)
{
    struct Case {
        std::vector<std::string> arguments;
        bool served;
        const char* starts; // of the output
    };
    // The value after an option is not read as an option itself: in "--log x.txt -?" the value is
    // x.txt, so -? still asks for help.
    const Case cases[] = {
        {{"--help"}, true, "korvoupd - bringt"},
        {{"-h"}, true, "korvoupd - bringt"},
        {{"--log", "x.txt", "-?"}, true, "korvoupd - bringt"},
        {{"--version"}, true, "korvoupd "},
        {{"-v"}, true, "korvoupd "},
        {{"--settings", "--help"}, false, ""}, // a settings file of that name
        {{"--settings", "a.cfg"}, false, ""},
        {{}, false, ""},
    };
    for (const Case& c : cases) {
        // back() on an empty vector is undefined, so the case without arguments gets a name of its
        // own.
        SCOPED_TRACE(c.arguments.empty() ? std::string("none") : c.arguments.back());
        std::ostringstream out;
        EXPECT_EQ(serveWindowInformationOptions(c.arguments, out), c.served);
        EXPECT_EQ(out.str().rfind(c.starts, 0), 0u) << out.str();
        // The prefix test ignores whatever follows the prefix, so an unserved call is also held to
        // writing nothing.
        if (!c.served) {
            EXPECT_EQ(out.str(), "");
        }
    }
    std::ostringstream help;
    serveWindowInformationOptions({"--help"}, help);
    for (const char* part : {"--settings DATEI", "--log DATEI", "--version", "--help", "korvoupd-cli"})
        EXPECT_NE(help.str().find(part), std::string::npos) << part;
}

#ifndef _WIN32
// The built program with no display at all: it answers and ends with 0.
TEST(WindowInformationOptions, TheBuiltProgramAnswersWithoutADisplay)
{
    const std::string program = std::string(KORVO_BINARY_DIR) + "/src/korvoupd";
    // A build without the window program skips this test instead of failing it.
    if (::access(program.c_str(), X_OK) != 0)
        GTEST_SKIP() << program << " is not built";
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(option), nullptr};
        // No DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM: nothing a window could open on.
        char* const envp[] = {const_cast<char*>("LANG=C.UTF-8"), const_cast<char*>("ASAN_OPTIONS=detect_leaks=0"),
                              nullptr};
        // The child's text goes to /dev/null, which keeps it out of the test's own output.
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", 0, 0);
        pid_t pid = 0;
        // posix_spawn returns the error number itself, so 0 means the child was started.
        ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp), 0);
        ::posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // WEXITSTATUS has a meaning only after a normal exit, so a child ended by a signal stops
        // the test here.
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}
#endif

} // namespace
} // namespace korvo::test
