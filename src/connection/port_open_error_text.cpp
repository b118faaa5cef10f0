#include "connection/port_open_error_text.h"

namespace korvo {

namespace {

std::string withDescription(const std::string& advice, const std::string& description)
{
    return description.empty() ? advice : advice + "\r\r" + description;
}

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

} // namespace

std::string portOpenErrorText(const std::string& portName, const PortOpenError& error)
{
    switch (error.kind) {
    case PortOpenErrorKind::PermissionDenied:
        return withDescription(permissionAdvice(portName, error.deviceGroup), error.description);
    case PortOpenErrorKind::Busy:
        return withDescription("Der Port " + portName +
                                   " wird von einem anderen Programm benutzt!\r\r"
                                   "Bitte das andere Programm beenden und dann noch einmal versuchen.",
                               error.description);
    case PortOpenErrorKind::Other: break;
    }
    return error.description;
}

} // namespace korvo
