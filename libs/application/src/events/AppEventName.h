// application::AppEventName: the ids of the application events that views, trays, dialogs and
// states post on the event bus. Each id is also the event's QEvent::Type, so all lie above
// QEvent::User; the bus endpoints and the state machine take only ids from 1001 to 1053 and drop
// every other type. 1051 and 1052 have no name. The names are the ids' text form, written and read
// by the stream operators (any thread; the table is complete before main).
#pragma once

#include <cstdint>
#include <iosfwd>

#include <QEvent>

namespace application {

enum AppEventName : int32_t {
    CLOSE_VIEW_EVENT = 1001,
    ENTER_INQUIRY_EVENT = 1002,
    ENTER_WAIT_FOR_SUPPORTER_EVENT = 1003,
    ENTER_SESSION_EVENT = 1004,
    LEAVE_SESSION_EVENT = 1005,
    // An ID for the start view from outside this start: posted by the remote host's tray (the
    // preferred company account) and by SupportGuestUI::enterConnectID (a later start handing
    // over); taken by the remote host's idle state, whose start screen fills it in, and by a shown
    // StartView. The start's own connect ID never goes this way.
    CONNECT_TO_EVENT = 1006,
    LOST_RIGHT_TO_LIFE = 1007,
    SWITCH_PRODUCT_GENERATION = 1008,
    DECISION_NO = 1009,
    DECISION_YES = 1010,
    ERROR_EVENT = 1011,
    DONE_EVENT = 1012,
    RH_SESSION_DONE_EVENT = 1013,
    ADHOC_SESSION_DONE_EVENT = 1014,
    CANCEL_EVENT = 1015,
    QUIT_EVENT = 1016,
    QUIT_IF_START_SCREEN_EVENT = 1017,
    UI_RESTORE = 1018,
    UI_MINIMZE = 1019,
    ENTER_WORKSPACE_EVENT = 1020,
    LEAVE_WORKSPACE_EVENT = 1021,
    RECONNECT_BY_RESTART_REQUEST_EVENT = 1022,
    RESTART_EVENT = 1023,
    SHOW_SESSION_WITHIN_TABBED_VIEWER = 1024,
    CHANGE_SESSION_VIEWER = 1025,
    CHAT_GLOBAL_AMOUT_CHANGE = 1026,
    CONNECTION_ERROR = 1027,
    CONNECTION_SUCCESS = 1028,
    ENTER_SHOW_START_REMOTE_SUPPORT = 1029,
    ENTER_SHOW_START_REQUEST_SUPPORT = 1030,
    CHANGE_WINDOW_SIZE_TO_BIGGEST = 1031,
    CHANGE_MAIN_WINDOW_HEIGHT = 1032,
    CURRENT_COMPANY_ACCOUNT = 1033,
    ENTER_SHOW_INPUT_SUPPORT_REQUEST = 1034,
    ENTER_SHOW_WAITING_SCREEN = 1035,
    ENTER_SHOW_IN_REMOTE_ACCESS = 1036,
    ENTER_SHOW_CHAT = 1037,
    ENTER_SHOW_SUPPORTER_DISCONNECT = 1038,
    ENTER_SHOW_SUPPORTCENTER_VIEW = 1039,
    LEAVE_DETAIL_VIEW = 1040,
    ENTER_SHOW_NEW_SUPPORT_DETAILS = 1041,
    ENTER_SHOW_SUPPORT_DETAILS_VIEW = 1042,
    ENTER_SHOW_EDIT_INQUIRY = 1043,
    ENTER_SHOW_INQUIRY_COUNTDOWN_VIEW = 1044,
    NOTIFY_FOR_OPEN_COMMENTS = 1045,
    NOTIFY_FOR_NEW_COMMENTS = 1046,
    SHOW_FULLSCREEN_MODE = 1047,
    LEAVE_FULLSCREEN_MODE = 1048,
    CREATE_NEW_REMOTE_ACCESS = 1049,
    CREATE_NEW_PRESENTATION = 1050,
    APP_STARTS_TO_SHUT_DOWN = 1053,
};

// One above the highest id: the last posted type of an endpoint that has posted nothing.
inline constexpr int32_t cNoAppEventType = 1054;

// Whether a QEvent type is an application event id (1001 to 1053): the type is read as an
// unsigned 16-bit value, as QEvent keeps it.
inline bool isAppEventType(QEvent::Type type)
{
    return static_cast<uint16_t>(type) - 1001u <= 52u;
}

// The name, or "unknown AppEventName id (<id>)".
std::ostream& operator<<(std::ostream& out, AppEventName id);
// One word, compared exactly; a word that is no name sets the fail flag and leaves `id` alone.
std::istream& operator>>(std::istream& in, AppEventName& id);

} // namespace application
