#include "text/system_error_text.h"

#include <array>
#include <cstring>
#include <system_error>

namespace korvo {

namespace {

constexpr int number(std::errc error)
{
    return static_cast<int>(error);
}

struct KnownError {
    int number;
    const char* english; // as the C library and Qt word it
    const char* german;
};

constexpr std::array<KnownError, 18> kKnownErrors = {{
    {number(std::errc::no_such_file_or_directory), "No such file or directory",
     "Das Gerät oder die Datei gibt es nicht."},
    {number(std::errc::permission_denied), "Permission denied", "Keine Berechtigung."},
    {number(std::errc::operation_not_permitted), "Operation not permitted", "Der Zugriff ist nicht erlaubt."},
    {number(std::errc::device_or_resource_busy), "Device or resource busy", "Das Gerät ist belegt."},
    {number(std::errc::no_such_device), "No such device", "Das Gerät gibt es nicht (mehr)."},
    {number(std::errc::no_such_device_or_address), "No such device or address",
     "Das Gerät ist nicht angeschlossen oder antwortet nicht."},
    {number(std::errc::io_error), "Input/output error", "Fehler bei der Ein- oder Ausgabe am Gerät."},
    {number(std::errc::inappropriate_io_control_operation), "Inappropriate ioctl for device",
     "Das Gerät ist keine serielle Schnittstelle."},
    {number(std::errc::is_a_directory), "Is a directory", "Das ist ein Ordner, keine Datei."},
    {number(std::errc::not_a_directory), "Not a directory", "Ein Teil des Pfads ist kein Ordner."},
    {number(std::errc::read_only_file_system), "Read-only file system", "Das Dateisystem ist schreibgeschützt."},
    {number(std::errc::no_space_on_device), "No space left on device", "Der Datenträger ist voll."},
    {number(std::errc::too_many_files_open), "Too many open files", "Das Programm hat zu viele Dateien offen."},
    {number(std::errc::too_many_files_open_in_system), "Too many open files in system",
     "Das System hat zu viele Dateien offen."},
    {number(std::errc::too_many_symbolic_link_levels), "Too many levels of symbolic links",
     "Die symbolischen Verknüpfungen bilden eine Schleife."},
    {number(std::errc::filename_too_long), "File name too long", "Der Name ist zu lang."},
    {number(std::errc::resource_unavailable_try_again), "Resource temporarily unavailable",
     "Das Gerät ist gerade nicht verfügbar."},
    {number(std::errc::invalid_argument), "Invalid argument", "Das Gerät nimmt diese Einstellung nicht an."},
}};

} // namespace

std::string systemErrorText(int errorNumber)
{
    for (const KnownError& known : kKnownErrors) {
        if (known.number == errorNumber)
            return known.german;
    }
    return {};
}

int systemErrorNumberOf(const std::string& text)
{
    if (text.empty())
        return 0;
    for (const KnownError& known : kKnownErrors) {
        // One thread uses the C library's texts; strerror's buffer is read at once.
        if (text == known.english || text == std::strerror(known.number))
            return known.number;
    }
    return 0;
}

std::string germanSystemText(const std::string& text)
{
    const int number = systemErrorNumberOf(text);
    return number == 0 ? text : systemErrorText(number);
}

} // namespace korvo
