// The system's error texts a user can meet, in German: found by the English
// words of the C library and Qt, or by the words the C library uses here.
#include "connection/port_open_error_text.h"
#include "text/system_error_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <system_error>

namespace korvo::test {
namespace {

// Checks the way from a system error to the German text a user reads. The first test goes from
// number to text and from words to number, then straight from English words to German. The second
// builds the whole box for a port that could not be opened, where some errors add advice around
// that German text and others show it alone.
TEST(SystemErrorText, KnownNumbersAreGermanWhicheverWordsTheSystemUsed)
{
    struct Case {
        std::errc error;
        const char* english;
        const char* german;
    };
    const Case cases[] = {
        {std::errc::no_such_file_or_directory, "No such file or directory", "Das Gerät oder die Datei gibt es nicht."},
        {std::errc::permission_denied, "Permission denied", "Keine Berechtigung."},
        {std::errc::device_or_resource_busy, "Device or resource busy", "Das Gerät ist belegt."},
        {std::errc::no_such_device, "No such device", "Das Gerät gibt es nicht (mehr)."},
        {std::errc::no_such_device_or_address, "No such device or address",
         "Das Gerät ist nicht angeschlossen oder antwortet nicht."},
        {std::errc::io_error, "Input/output error", "Fehler bei der Ein- oder Ausgabe am Gerät."},
        {std::errc::inappropriate_io_control_operation, "Inappropriate ioctl for device",
         "Das Gerät ist keine serielle Schnittstelle."},
        {std::errc::read_only_file_system, "Read-only file system", "Das Dateisystem ist schreibgeschützt."},
        {std::errc::no_space_on_device, "No space left on device", "Der Datenträger ist voll."},
        {std::errc::is_a_directory, "Is a directory", "Das ist ein Ordner, keine Datei."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        // The values of std::errc are the errno numbers of the platform, so the table needs no
        // numbers of its own.
        const int number = static_cast<int>(c.error);
        EXPECT_EQ(systemErrorText(number), c.german);
        EXPECT_EQ(systemErrorNumberOf(c.english), number);
        // strerror gives the words of the C library in use, which may differ from the English
        // column; they must still lead back to the same number.
        EXPECT_EQ(systemErrorNumberOf(std::strerror(number)), number);
        EXPECT_EQ(germanSystemText(c.english), c.german);
    }
    // Unknown words and numbers stay as they are.
    EXPECT_EQ(systemErrorText(0), "");
    // 0 stands for "no known error" in both directions: empty words give 0, and 0 gives an empty
    // text.
    EXPECT_EQ(systemErrorNumberOf(""), 0);
    EXPECT_EQ(germanSystemText("Der Port COM5 kann nicht geöffnet werden."),
              "Der Port COM5 kann nicht geöffnet werden.");
}

// A port the system refused says in German what happened and what to check.
TEST(SystemErrorText, PortBoxesSayWhatToCheck)
{
    struct Case {
        const char* description;
        std::string prompt;
    };
    // The first three boxes have three parts, set apart by \r\r: what happened to the port, what
    // to do, and the German system text. A read-only file system has a German text but no advice,
    // so the box is that text without the port's name. Unknown words come through unchanged.
    const Case cases[] = {
        {"No such device",
         "Den Port /dev/ttyUSB0 gibt es nicht.\r\rBitte prüfen, ob das Interface angesteckt ist und unter "
         "\"Einstellungen\" der richtige Port gewählt ist.\r\rDas Gerät gibt es nicht (mehr)."},
        {"Input/output error",
         "Der Port /dev/ttyUSB0 meldet einen Fehler.\r\rBitte das Interface ab- und wieder anstecken.\r\rFehler bei "
         "der Ein- oder Ausgabe am Gerät."},
        {"Inappropriate ioctl for device",
         "/dev/ttyUSB0 ist keine serielle Schnittstelle.\r\rBitte unter \"Einstellungen\" den Port des Interfaces "
         "wählen.\r\rDas Gerät ist keine serielle Schnittstelle."},
        {"Read-only file system", "Das Dateisystem ist schreibgeschützt."},
        {"something new", "something new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        PortOpenError error;
        // Just the description is filled in, so the error has to be recognised by its words.
        error.description = c.description;
        EXPECT_EQ(portOpenErrorText("/dev/ttyUSB0", error), c.prompt);
    }
}

} // namespace
} // namespace korvo::test
