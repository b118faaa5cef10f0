#include "connection/port_open_error_text.h"

namespace korvo {

namespace {

std::string withDescription(const std::string& advice, const std::string& description)
{
    return description.empty() ? advice : advice + "\r\r" + description;
}

std::string busyAdvice(const std::string& portName)
{
    return "Der Port " + portName +
           " wird von einem anderen Programm benutzt!\r\r"
           "Bitte das andere Programm beenden und dann noch einmal versuchen.";
}

#ifndef _WIN32
std::string permissionAdvice(const std::string& portName, const std::string& group)
{
    const std::string head = "Keine Berechtigung für den Port " + portName + "!\r\r";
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
    return error.description;
}

} // namespace korvo
