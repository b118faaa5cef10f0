/*
 * Builds the German text of the box shown when a port cannot be opened. The error's kind chooses
 * the advice; for kind Other the system error number taken from the description does, and a number
 * without a case yields no advice. withDescription() then puts the German form of the description
 * below the advice.
 */
#include "connection/port_open_error_text.h"

#include "text/system_error_text.h"

#include <system_error>

namespace korvo {

namespace {

std::string withDescription(const std::string& advice, const std::string& description)
{
    // With no German text for the description the advice stands alone, without trailing blank
    // lines.
    const std::string german = germanSystemText(description);
    return german.empty() ? advice : advice + "\r\r" + german;
}

std::string busyAdvice(const std::string& portName)
{
    return "Der Port " + portName +
           " wird von einem anderen Programm benutzt!\r\r"
           "Bitte das andere Programm beenden und dann noch einmal versuchen.";
}

// What the user can check for a port the system refused for another reason.
std::string otherAdvice(const std::string& portName, int errorNumber)
{
    // The number is compared as a std::errc value, so the cases need no errno macros; a number
    // without a case ends in the empty text that portOpenErrorText() takes as no advice.
    switch (static_cast<std::errc>(errorNumber)) {
    case std::errc::no_such_file_or_directory:
    case std::errc::no_such_device:
    case std::errc::no_such_device_or_address:
        return "Den Port " + portName +
               " gibt es nicht.\r\rBitte prüfen, ob das Interface angesteckt ist und unter \"Einstellungen\" "
               "der richtige Port gewählt ist.";
    case std::errc::io_error:
        return "Der Port " + portName + " meldet einen Fehler.\r\rBitte das Interface ab- und wieder anstecken.";
    case std::errc::inappropriate_io_control_operation:
    case std::errc::is_a_directory:
    case std::errc::not_a_directory:
        return portName + " ist keine serielle Schnittstelle.\r\rBitte unter \"Einstellungen\" den Port des "
                          "Interfaces wählen.";
    // A busy port can also arrive as kind Other with just its number, and gets the same text as
    // the Busy kind.
    case std::errc::device_or_resource_busy: return busyAdvice(portName);
    default: return {};
    }
}

#ifndef _WIN32
std::string permissionAdvice(const std::string& portName, const std::string& group)
{
    const std::string head = "Keine Berechtigung für den Port " + portName + "!\r\r";
    // Without a group name there is no command to offer.
    if (group.empty())
        return head + "Bitte die Zugriffsrechte des Geräts prüfen lassen.";
    // Group membership takes effect only in a new login session.
    return head + "Den Port dürfen nur Mitglieder der Gruppe \"" + group +
           "\" öffnen. Den Benutzer in diese Gruppe aufnehmen:\r   sudo usermod -a -G " + group +
           " $USER\rund sich danach einmal ab- und wieder anmelden.";
}
#endif

} // namespace

std::string portOpenErrorText(const std::string& portName, const PortOpenError& error)
{
    switch (error.kind) {
    case PortOpenErrorKind::PermissionDenied:
#ifdef _WIN32
        // Windows refuses a port that another program holds as "access
        // denied", and it has no group a user could join.
        return withDescription(busyAdvice(portName), error.description);
#else
        return withDescription(permissionAdvice(portName, error.deviceGroup), error.description);
#endif
    case PortOpenErrorKind::Busy:
        return withDescription(busyAdvice(portName), error.description);
    case PortOpenErrorKind::Other: break;
    }
    const std::string advice = otherAdvice(portName, systemErrorNumberOf(error.description));
    // withDescription() would begin with empty lines if the advice were empty, so the description
    // is returned alone.
    if (advice.empty())
        return germanSystemText(error.description);
    return withDescription(advice, error.description);
}

} // namespace korvo
