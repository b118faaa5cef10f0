/*
 * Assembles the German failure texts from fixed wording and the caller's port name, command, stage
 * or reason, which go in unchanged. The functions share no state and return a new string; the
 * silent-handheld text needs no details and is a constant.
 */
#include "text/failure_texts.h"

namespace korvo {

// The header's extern declaration gives this const pointer external linkage; without it the name
// would stay local to this file.
const char* const kHandheldSilentPrompt =
    "Der Handregler antwortet nicht!\r\r"
    "Bitte prüfen:\r"
    "- Ist der Handregler an LocoNet angesteckt?\r"
    "- Ist das LocoNet-Kabel in Ordnung und fest eingesteckt?\r"
    "- Sind unter \"Einstellungen\" das richtige Interface und der richtige ComPort gewählt?";

std::string lineSilentPrompt(const PortPlace& port)
{
    if (port.network)
        return "Der Server " + port.name +
               " gibt keine Meldung auf LocoNet wieder!\r\r"
               "Bitte prüfen:\r"
               "- Sind unter \"Einstellungen\" der richtige Rechner und Port gewählt?\r"
               "- Ist der Server mit seinem Interface verbunden?\r"
               "- Ist das Interface mit LocoNet verbunden und eingeschaltet?";
    // The preposition goes with the name: COM3 gives "Das Interface an COM3 gibt", an empty name
    // "Das Interface gibt" with a single space.
    const std::string where = port.name.empty() ? std::string() : " an " + port.name;
    return "Das Interface" + where +
           " gibt keine Meldung auf LocoNet wieder!\r\r"
           "Bitte prüfen:\r"
           "- Sind unter \"Einstellungen\" der richtige ComPort und das richtige Interface gewählt?\r"
           "- Hat das Interface Strom?\r"
           "- Ist das Interface mit LocoNet verbunden?";
}

std::string handheldTimeoutPrompt(const std::string& command)
{
    return "Der Handregler hat nicht rechtzeitig geantwortet (" + command + ").";
}

std::string stationTimeoutPrompt(const std::string& command)
{
    return "Die Zentrale hat nicht rechtzeitig geantwortet (" + command + ").";
}

std::string firmwareOutputFailedPrompt(const std::string& stage)
{
    return "Die Firmware wurde nicht vollständig übertragen: der Handregler hat eine Anfrage nicht beantwortet.\r\r"
           "Bitte das LocoNet-Kabel des Handreglers prüfen und das Update noch einmal starten; der Handregler wartet "
           "in seinem Bootloader.\r\r(Fehler bei einer Ausgabe auf LocoNet: " +
           stage + ")";
}

std::string portOpenFailedPrompt(const std::string& portName, const std::string& reason)
{
    // A case-sensitive substring search decides: for COM3, the reason "belegt" becomes "COM3:
    // belegt", while one containing COM3 stays as it is.
    if (portName.empty() || reason.find(portName) != std::string::npos)
        return reason;
    return portName + ": " + reason;
}

} // namespace korvo
