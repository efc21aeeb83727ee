#include "domainmodel/LogID.h"

#include <QCoreApplication>

#include <charconv>
#include <map>

namespace application::dm {

hx::EnumNameMap const cLogId2StringMap = {
    { LOG_FILE_TRANSFER_UPLOAD_START, "LOG_FILE_TRANSFER_UPLOAD_START" },
    { LOG_FILE_TRANSFER_DOWNLOAD_START, "LOG_FILE_TRANSFER_DOWNLOAD_START" },
    { LOG_FILE_TRANSFER_FINISHED, "LOG_FILE_TRANSFER_FINISHED" },
    { LOG_FILE_TRANSFER_FINISHED_W_ERROR, "LOG_FILE_TRANSFER_FINISHED_W_ERROR" },
    { LOG_SESSION_START, "LOG_SESSION_START" },
    { LOG_SESSION_CLOSE, "LOG_SESSION_CLOSE" },
    { LOG_SESSION_PARTICIPANT_ADDED, "LOG_SESSION_PARTICIPANT_ADDED" },
    { LOG_SESSION_PARTICIPANT_LEFT_NEW_CASE, "LOG_SESSION_PARTICIPANT_LEFT_NEW_CASE" },
    { LOG_SESSION_PARTICIPANT_LEFT, "LOG_SESSION_PARTICIPANT_LEFT" },
    { LOG_SESSION_PARTICIPANT_KICK, "LOG_SESSION_PARTICIPANT_KICK" },
    { LOG_SESSION_PARTICIPANT_ACCEPTED_AGB, "LOG_SESSION_PARTICIPANT_ACCEPTED_AGB" },
    { LOG_SESSION_REQUEST_SUPPORTER, "LOG_SESSION_REQUEST_SUPPORTER" },
    { LOG_SESSION_REQUEST_SUPPORTER_DENIED_CANCELED, "LOG_SESSION_REQUEST_SUPPORTER_DENIED_CANCELED" },
    { LOG_SESSION_REQUEST_SUPPORTER_DENIED_TIMED_OUT, "LOG_SESSION_REQUEST_SUPPORTER_DENIED_TIMED_OUT" },
    { LOG_SESSION_RH_ACCESS_REQUEST, "LOG_SESSION_RH_ACCESS_REQUEST" },
    { LOG_SESSION_PRESENT_REQUEST, "LOG_SESSION_PRESENT_REQUEST" },
    { LOG_SESSION_PRESENT_START, "LOG_SESSION_PRESENT_START" },
    { LOG_SESSION_PRESENT_DENIED, "LOG_SESSION_PRESENT_DENIED" },
    { LOG_SESSION_PRESENT_ACCEPTED, "LOG_SESSION_PRESENT_ACCEPTED" },
    { LOG_SESSION_PRESENT_TIMEOUT, "LOG_SESSION_PRESENT_TIMEOUT" },
    { LOG_SESSION_PRESENT_STOP, "LOG_SESSION_PRESENT_STOP" },
    { LOG_SESSION_CONTROL_START, "LOG_SESSION_CONTROL_START" },
    { LOG_SESSION_CONTROL_STOP, "LOG_SESSION_CONTROL_STOP" },
    { LOG_SESSION_CONTROL_STOP_OF_OTHER, "LOG_SESSION_CONTROL_STOP_OF_OTHER" },
    { LOG_SESSION_CONTROL_EMERGENCY_STOP, "LOG_SESSION_CONTROL_EMERGENCY_STOP" },
    { LOG_SESSION_SYSTEM_INFO_START_BY_OWNER, "LOG_SESSION_SYSTEM_INFO_START_BY_OWNER" },
    { LOG_SESSION_SYSTEM_INFO_START_BY_PARTICIPANT, "LOG_SESSION_SYSTEM_INFO_START_BY_PARTICIPANT" },
    { LOG_SESSION_SYSTEM_INFO_FINISH, "LOG_SESSION_SYSTEM_INFO_FINISH" },
    { LOG_SESSION_SYSTEM_INFO_FINISH_W_ERROR, "LOG_SESSION_SYSTEM_INFO_FINISH_W_ERROR" },
    { LOG_SESSION_RKF_START, "LOG_SESSION_RKF_START" },
    { LOG_SESSION_RKF_SUCCESS, "LOG_SESSION_RKF_SUCCESS" },
    { LOG_SESSION_RKF_FAILURE, "LOG_SESSION_RKF_FAILURE" },
    { LOG_SESSION_INSTALL_RH_START, "LOG_SESSION_INSTALL_RH_START" },
    { LOG_SESSION_INSTALL_RH_SUCCESS, "LOG_SESSION_INSTALL_RH_SUCCESS" },
    { LOG_SESSION_INSTALL_RH_CANCELED_BY_REQUESTER, "LOG_SESSION_INSTALL_RH_CANCELED_BY_REQUESTER" },
    { LOG_SESSION_INSTALL_RH_CANCELED_BY_REQUESTED, "LOG_SESSION_INSTALL_RH_CANCELED_BY_REQUESTED" },
    { LOG_SESSION_INSTALL_RH_COULD_NOT_DOWNLOAD, "LOG_SESSION_INSTALL_RH_COULD_NOT_DOWNLOAD" },
    { LOG_SESSION_INSTALL_RH_COULD_NOT_RUN, "LOG_SESSION_INSTALL_RH_COULD_NOT_RUN" },
    { LOG_RECORDING_STARTED, "LOG_RECORDING_STARTED" },
    { LOG_RECORDING_STOPPED, "LOG_RECORDING_STOPPED" },
    { LOG_RECORDING_PAUSED, "LOG_RECORDING_PAUSED" },
    { LOG_RECORDING_CONTINUE, "LOG_RECORDING_CONTINUE" },
    { LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT, "LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT" },
    { LOG_SESSION_PRESENTER_DISCONNECTED_LOGGED_OFF, "LOG_SESSION_PRESENTER_DISCONNECTED_LOGGED_OFF" },
    { LOG_SESSION_PRESENTER_DISCONNECTED_CONNECTION, "LOG_SESSION_PRESENTER_DISCONNECTED_CONNECTION" },
    { LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT_LOGIN_SCREEN,
        "LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT_LOGIN_SCREEN" },
    { LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT_SECURITY_SCREEN,
        "LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT_SECURITY_SCREEN" },
};

hx::ReverseEnumMap _reverseLogID8 { nullptr };

namespace {

// Passed through the translation before any catalogue is loaded, so the German texts stand.
QString tr(char const* text)
{
    return QCoreApplication::translate("QObject", text);
}

std::map<LogID, QString> const LogId2String = {
    { LOG_FILE_TRANSFER_UPLOAD_START, tr("%1 wird vom Supporter zu %2 übertragen.") },
    { LOG_FILE_TRANSFER_DOWNLOAD_START, tr("%1 wird von %2 zum Supporter übertragen.") },
    { LOG_FILE_TRANSFER_FINISHED, tr("Die Übertragung von %1 wurde beendet.") },
    { LOG_FILE_TRANSFER_FINISHED_W_ERROR,
        tr("Die Übertragung wurde von %1 beendet. Es ist ein Fehler aufgetreten: %2") },
    { LOG_SESSION_START, tr("%1 hat die Fernwartung begonnen.") },
    { LOG_SESSION_CLOSE, tr("%1 hat die Fernwartung beendet.") },
    { LOG_SESSION_PARTICIPANT_ADDED, tr("%1 ist der Fernwartung beigetreten.") },
    { LOG_SESSION_PARTICIPANT_LEFT_NEW_CASE, tr("%1 hat die Support-Anfrage zurückgezogen.") },
    { LOG_SESSION_PARTICIPANT_LEFT, tr("%1 hat die Fernwartung verlassen.") },
    { LOG_SESSION_PARTICIPANT_KICK, tr("%1 wurde aufgefordert die Fernwartung zu verlassen.") },
    { LOG_SESSION_PARTICIPANT_ACCEPTED_AGB, tr("%1 hat den Support-Bedingungen zugestimmt.") },
    { LOG_SESSION_REQUEST_SUPPORTER, tr("Anfrage für Beitritt der Fernwartung an %0 gestellt.") },
    { LOG_SESSION_REQUEST_SUPPORTER_DENIED_CANCELED, tr("%0 hat die Anfrage zum Beitritt der Fernwartung abgelehnt.") },
    { LOG_SESSION_REQUEST_SUPPORTER_DENIED_TIMED_OUT,
        tr("Die Anfrage an %0 zum Beitritt der Fernwartung ist abgelaufen.") },
    { LOG_SESSION_RH_ACCESS_REQUEST, tr("Zugriffserlaubnis angefragt bei %0.") },
    { LOG_SESSION_PRESENT_REQUEST, tr("Support-Erlaubnis angefragt bei %0.") },
    { LOG_SESSION_PRESENT_START, tr("%1 zeigt seinen Bildschirm.") },
    { LOG_SESSION_PRESENT_DENIED, tr("%1 lehnte die Fernwartungsanfrage ab.") },
    { LOG_SESSION_PRESENT_ACCEPTED, tr("%1 akzeptierte die Fernwartungsanfrage.") },
    { LOG_SESSION_PRESENT_TIMEOUT, tr("Die Fernwartungsanfrage an %1 ist abgelaufen und damit abgelehnt.") },
    { LOG_SESSION_PRESENT_STOP, tr("%1 zeigt nicht mehr seinen Bildschirm.") },
    { LOG_SESSION_CONTROL_START, tr("%1 steuert das System von %2 fern.") },
    { LOG_SESSION_CONTROL_STOP, tr("%1 hat die Fernsteuerung beendet.") },
    { LOG_SESSION_CONTROL_STOP_OF_OTHER, tr("Die Fernsteuerung durch %1 auf System von %2 wurde beendet.") },
    { LOG_SESSION_CONTROL_EMERGENCY_STOP, tr("%1 hat die Fernwartung unterbrochen.") },
    { LOG_SESSION_SYSTEM_INFO_START_BY_OWNER, tr("Die Systeminformationen von %1 werden angefragt, bitte warten ...") },
    { LOG_SESSION_SYSTEM_INFO_START_BY_PARTICIPANT,
        tr("%1 fragt die Systeminformationen von %2 an. Bitte warten ...") },
    { LOG_SESSION_SYSTEM_INFO_FINISH, tr("%1 hat die Systeminformationen (%2) von %3 erhalten.") },
    { LOG_SESSION_SYSTEM_INFO_FINISH_W_ERROR, tr("%0 konnte die Systeminformationen von %1 nicht abrufen. %2") },
    { LOG_SESSION_RKF_START, tr("Die Remote-Komfort-Funktionen werden bei %1 aktiviert.") },
    { LOG_SESSION_RKF_SUCCESS, tr("Die Remote-Komfort-Funktionen wurden bei %0 erfolgreich aktiviert.") },
    { LOG_SESSION_RKF_FAILURE, tr("Die Remote-Komfort-Funktionen bei %0 konnten nicht aktiviert werden.%1") },
    { LOG_SESSION_INSTALL_RH_START, tr("Der tavolux Rezevi-Zara wird bei %0 installiert.") },
    { LOG_SESSION_INSTALL_RH_SUCCESS, tr("Die Installation des Dazedo-Dazar wurde erfolgreich durchgeführt.") },
    { LOG_SESSION_INSTALL_RH_CANCELED_BY_REQUESTER, tr("Die Installation des Dazedo-Dazar wurde abgebrochen.") },
    { LOG_SESSION_INSTALL_RH_CANCELED_BY_REQUESTED, tr("Die Installation des Dazedo-Dazar wurde von %0 abgebrochen.") },
    { LOG_SESSION_INSTALL_RH_COULD_NOT_DOWNLOAD,
        tr("Bei der Installation des Dazedo-Dazar ist ein Fehler aufgetreten. Das Setup konnte nicht heruntergeladen "
           "werden.") },
    { LOG_SESSION_INSTALL_RH_COULD_NOT_RUN,
        tr("Bei der Installation des Dazedo-Dazar ist ein Fehler aufgetreten. Das Setup konnte nicht ausgeführt "
           "werden.") },
    { LOG_RECORDING_STARTED, tr("%1 hat die Aufzeichnung aktiviert.") },
    { LOG_RECORDING_STOPPED, tr("Die Aufzeichnung wurde gestoppt.") },
    { LOG_RECORDING_PAUSED, tr("%1 hat die Aufzeichnung der Fernwartung unterbrochen.") },
    { LOG_RECORDING_CONTINUE, tr("%1 setzt die Aufzeichnung der Fernwartung fort.") },
    { LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT,
        tr("Teilnehmer %1 ist gerade nicht verfügbar. Das Riduve-System wird neu gestartet.") },
    { LOG_SESSION_PRESENTER_DISCONNECTED_LOGGED_OFF,
        tr("Der Riduve-Bildschirm kann nicht angezeigt werden. Das Riduve-System befindet sich in der "
           "Anmeldemaske.") },
    { LOG_SESSION_PRESENTER_DISCONNECTED_CONNECTION,
        tr("Teilnehmer %1 ist gerade nicht verfügbar. Das Riduve-System hat die Verbindung verloren.") },
    { LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT_LOGIN_SCREEN,
        tr("Teilnehmer %1 ist gerade nicht verfügbar. Das Riduve-System wird neu gestartet.") },
    { LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT_SECURITY_SCREEN,
        tr("Der Riduve-Bildschirm kann nicht angezeigt werden. Das Riduve-System zeigt eine Abfrage der "
           "Benutzerkontensteuerung oder einen anderen Sicherheitsbildschirm.") },
};

// A marker is "%" and one or two digits, read greedily as QString::arg reads them. The position
// and number of the next marker at or after `from`; number -1 when there is none.
std::pair<qsizetype, int> nextMarker(QString const& text, qsizetype from)
{
    for (qsizetype at = text.indexOf(QLatin1Char('%'), from); at >= 0; at = text.indexOf(QLatin1Char('%'), at + 1)) {
        if (at + 1 >= text.size() || !text[at + 1].isDigit() || text[at + 1].unicode() > '9')
            continue;
        int number = text[at + 1].unicode() - '0';
        if (at + 2 < text.size() && text[at + 2].unicode() >= '0' && text[at + 2].unicode() <= '9')
            number = number * 10 + (text[at + 2].unicode() - '0');
        return { at, number };
    }
    return { -1, -1 };
}

int markerLength(int number)
{
    return number >= 10 ? 3 : 2;
}

} // namespace

QString getLogTextByID(LogID id)
{
    auto const found = LogId2String.find(id);
    if (found != LogId2String.end())
        return found->second;
    return tr("Unbekannte Log-Ereignis-ID: ") + QString::number(static_cast<uint32_t>(id)) + QStringLiteral(". ")
        + tr("Bitte updaten Sie das tavolux Rozav.");
}

QString mergeTextWithTokens(QString const& text, std::vector<std::string> const& tokens)
{
    QString result = text;
    for (std::string const& token : tokens) {
        int lowest = -1;
        for (auto marker = nextMarker(result, 0); marker.first >= 0;
             marker = nextMarker(result, marker.first + markerLength(marker.second)))
            if (lowest < 0 || marker.second < lowest)
                lowest = marker.second;
        if (lowest < 0)
            break;
        QString const value = QString::fromUtf8(token.data(), qsizetype(token.size()));
        QString merged;
        qsizetype copied = 0;
        for (auto marker = nextMarker(result, 0); marker.first >= 0;
             marker = nextMarker(result, marker.first + markerLength(marker.second))) {
            if (marker.second != lowest)
                continue;
            merged += QStringView(result).mid(copied, marker.first - copied);
            merged += value;
            copied = marker.first + markerLength(marker.second);
        }
        merged += QStringView(result).mid(copied);
        result = merged;
    }
    return result;
}

LogID logIdFromToken(std::string const& token)
{
    int32_t id = 0;
    auto const [end, error] = std::from_chars(token.data(), token.data() + token.size(), id);
    return static_cast<LogID>(error == std::errc() && end == token.data() + token.size() ? id : 0);
}

std::ostream& operator<<(std::ostream& out, LogID id)
{
    return hx::writeEnum(out, cLogId2StringMap, "LogID", id);
}

std::istream& operator>>(std::istream& in, LogID& id)
{
    return hx::readEnum(in, cLogId2StringMap, _reverseLogID8, id);
}

} // namespace application::dm
