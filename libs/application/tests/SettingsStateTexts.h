// The state rows of the connection and service tabs, row by row: the texts the two tabs share
// and the five they word differently, and the state picture beside them.
#pragma once

#include "ErrorID.h"
#include "domainmodel/DomainEnums.h"

#include <vector>

namespace application::test {

struct StateCase {
    dm::CurrentOnlineState state;
    hx::ErrorID error;
    char const* connectionText;
    char const* serviceText;
    char const* picture;
};

// CONNECTING comes first: once a tab showed an error offline, it keeps that text while connecting.
inline std::vector<StateCase> const cStateCases = {
    { dm::CONNECTING, hx::NoError, "Verbindungsaufbau ...", "Verbindungsaufbau ...", "status_busy" },
    { dm::OFFLINE, hx::NoError, "Keine Verbindung möglich. Fehlercode: NoError",
        "Keine Verbindung möglich. Fehlercode: NoError", "status_offline" },
    { dm::OFFLINE, hx::sl_ProtocollVersionToNew,
        "Der Server lehnt Ihre Rozav-Version ab. Bitte ändern Sie den Verbindungsserver.",
        "Die Version der Software ist mit dem Server nicht kompatibel. Bitte ändern Sie den Verbindungsserver.",
        "status_offline" },
    { dm::OFFLINE, hx::sl_ProtocollVersionToOld,
        "Der Server lehnt Ihre Rozav-Version ab. Bitte updaten Sie oder ändern Sie den Verbindungsserver.",
        "Die Version der Software ist mit dem Server nicht kompatibel. Bitte updaten Sie oder ändern Sie den "
        "Verbindungsserver.",
        "status_offline" },
    { dm::OFFLINE, hx::sl_NotConnectedToInternet,
        "Keine Verbindung zum Internet gefunden, prüfen Sie bitte Ihre Netzwerkverbindung.",
        "Keine funktionierende Verbindung zum Internet gefunden, prüfen Sie Ihre Netzwerkverbindung.",
        "status_offline" },
    { dm::OFFLINE, hx::sl_InvalidServerAddress, "Der Server ist ungültig. Stellen Sie einen gültigen Server ein.",
        "Der Server ist ungültig. Stellen Sie einen gültigen Server ein.", "status_offline" },
    { dm::OFFLINE, hx::sl_ServerOverload,
        "Der Server nimmt derzeit keine weiteren Verbindungen an. Bitte probieren Sie es in wenigen Minuten erneut. "
        "<a href=\"open maintenance url\" style=\"color:#ffaa00\">Mehr Informationen</a>",
        "Der Server nimmt derzeit keine weiteren Verbindungen an. Bitte probieren Sie es in einigen Minuten erneut. "
        "<a href=\"open maintenance url\" style=\"color:#ffaa00\">Mehr Informationen</a>",
        "status_offline" },
    { dm::OFFLINE, hx::sl_CouldntConnectSshNetworkOrTargetUrl,
        "Verbindung zum Server konnte nicht hergestellt werden. Stellen Sie einen gültigen Server ein.",
        "Verbindung zum Server konnte nicht hergestellt werden. Stellen Sie einen gültigen Server ein.",
        "status_offline" },
    { dm::OFFLINE, hx::sl_WrongCredentials, "Keine Verbindung möglich. Fehlercode: sl_WrongCredentials",
        "Keine Verbindung möglich. Fehlercode: sl_WrongCredentials", "status_offline" },
    { dm::ONLINE, hx::NoError, "Verbindung erfolgreich", "Verbindung erfolgreich", "status_online" },
    { dm::NEED_USER_INPUT, hx::sl_UnknownNetworkProperties,
        "Die Verbindung konnte nicht hergestellt werden. Die Einstellungen sind nicht korrekt.",
        "Die Verbindung konnte nicht hergestellt werden. Die Einstellungen sind nicht korrekt.", "status_offline" },
    { dm::NEED_USER_INPUT, hx::sl_WrongSSHTunnelCredentials,
        "Die verschlüsselte Authentifizierung des Moduls ist fehlgeschlagen.",
        "Die verschlüsselte Authentifizierung des Moduls ist fehlgeschlagen.", "status_offline" },
    { dm::NEED_USER_INPUT, hx::sl_WrongProxyCredentials,
        "Die Login-Daten für den Proxy-Server sind nicht korrekt! Bitte geben Sie die Daten "
        "<a href=\"open proxy auth\" style=\"color:#ffaa00\">hier</a> ein!",
        "Die Login-Daten fürden Proxy-Server sind nicht korrekt, bitte geben Sie Ihre Daten "
        "<a href=\"open proxy auth\" style=\"color:#ffaa00\">hier</a> ein!",
        "status_offline" },
    { dm::NEED_USER_INPUT, hx::sl_ServerVersionMismatch,
        "Es ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem Fehlercode 100104 an den "
        "tavolux Support.",
        "Es ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem Fehlercode '100104' an "
        "den tavolux Support.",
        "status_offline" },
};

} // namespace application::test
