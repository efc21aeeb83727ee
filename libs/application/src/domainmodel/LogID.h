// application::dm::LogID: the numbers of the events a support session documents, each with a name
// (its text form) and a German sentence with numbered place markers. The numbers travel in log
// events and as the last token of stored LOG postings, so they never change. The tables are
// complete before main and only read afterwards, from any thread; the reverse name table is built
// on the first read of a name.
#pragma once

#include "EnumNames.h"

#include <QString>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace application::dm {

enum LogID : int32_t {
    LOG_FILE_TRANSFER_UPLOAD_START = 0,
    LOG_FILE_TRANSFER_DOWNLOAD_START = 1,
    LOG_FILE_TRANSFER_FINISHED = 2,
    LOG_FILE_TRANSFER_FINISHED_W_ERROR = 3,
    LOG_SESSION_START = 4,
    LOG_SESSION_CLOSE = 5,
    LOG_SESSION_PARTICIPANT_ADDED = 6,
    LOG_SESSION_PARTICIPANT_LEFT_NEW_CASE = 7,
    LOG_SESSION_PARTICIPANT_LEFT = 8,
    LOG_SESSION_PARTICIPANT_KICK = 9,
    LOG_SESSION_PARTICIPANT_ACCEPTED_AGB = 10,
    LOG_SESSION_REQUEST_SUPPORTER = 11,
    LOG_SESSION_REQUEST_SUPPORTER_DENIED_CANCELED = 12,
    LOG_SESSION_REQUEST_SUPPORTER_DENIED_TIMED_OUT = 13,
    LOG_SESSION_RH_ACCESS_REQUEST = 15,
    LOG_SESSION_PRESENT_REQUEST = 16,
    LOG_SESSION_PRESENT_START = 17,
    LOG_SESSION_PRESENT_DENIED = 18,
    LOG_SESSION_PRESENT_ACCEPTED = 19,
    LOG_SESSION_PRESENT_TIMEOUT = 20,
    LOG_SESSION_PRESENT_STOP = 21,
    LOG_SESSION_CONTROL_START = 22,
    LOG_SESSION_CONTROL_STOP = 23,
    LOG_SESSION_CONTROL_STOP_OF_OTHER = 24,
    LOG_SESSION_CONTROL_EMERGENCY_STOP = 25,
    LOG_SESSION_SYSTEM_INFO_START_BY_OWNER = 26,
    LOG_SESSION_SYSTEM_INFO_START_BY_PARTICIPANT = 27,
    LOG_SESSION_SYSTEM_INFO_FINISH = 28,
    LOG_SESSION_SYSTEM_INFO_FINISH_W_ERROR = 29,
    LOG_SESSION_RKF_START = 30,
    LOG_SESSION_RKF_SUCCESS = 31,
    LOG_SESSION_RKF_FAILURE = 32,
    LOG_SESSION_INSTALL_RH_START = 33,
    LOG_SESSION_INSTALL_RH_SUCCESS = 34,
    LOG_SESSION_INSTALL_RH_CANCELED_BY_REQUESTER = 35,
    LOG_SESSION_INSTALL_RH_CANCELED_BY_REQUESTED = 36,
    LOG_SESSION_INSTALL_RH_COULD_NOT_DOWNLOAD = 37,
    LOG_SESSION_INSTALL_RH_COULD_NOT_RUN = 38,
    LOG_RECORDING_STARTED = 39,
    LOG_RECORDING_STOPPED = 40,
    LOG_RECORDING_PAUSED = 41,
    LOG_RECORDING_CONTINUE = 42,
    LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT = 43,
    LOG_SESSION_PRESENTER_DISCONNECTED_LOGGED_OFF = 44,
    LOG_SESSION_PRESENTER_DISCONNECTED_CONNECTION = 45,
    LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT_LOGIN_SCREEN = 46,
    LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT_SECURITY_SCREEN = 47,
};

extern hx::EnumNameMap const cLogId2StringMap;
extern hx::ReverseEnumMap _reverseLogID8;

// The id's text; for an id without one, a request to update the program that names the id.
QString getLogTextByID(LogID id);

// Each token in turn replaces every occurrence of the lowest-numbered marker ("%0" to "%99")
// still in the text, as chained QString::arg calls do (so a marker inside a token meets the next
// token); a token left without a marker changes nothing. Our own, since QString::arg warns for
// every token without a marker, as the trailing id of most LOG postings is.
QString mergeTextWithTokens(QString const& text, std::vector<std::string> const& tokens);

// The id that the last token of a LOG posting names: a decimal number, 0 for any other text.
LogID logIdFromToken(std::string const& token);

std::ostream& operator<<(std::ostream& out, LogID id);
std::istream& operator>>(std::istream& in, LogID& id);

} // namespace application::dm
