// Login sessions: the session vocabulary (LOGON_SESSION_ID and its names, the account words), and
// the answers to "in which session do we run, does it have the screen, who is logged in, are we
// elevated". Where logind runs its session, seat and class data answer; where it does not
// (containers, CI) the answers are those of a machine without a graphical login, and the console
// user is the one HX_CONSOLE_UID names in the process's environment, if any. The probes behind the
// answers sit behind SessionProbe so tests can play any machine. The system's probe asks what does
// not change in a process's life once (whether logind runs, the process's own session); the active
// seat and the display are asked each time. Any thread.
#pragma once

#include "ErrorID.h"

#include <cstdint>
#include <iosfwd>
#include <list>
#include <optional>
#include <string>

namespace hx::threading {

enum LOGON_SESSION_ID : int32_t {
    ActiveConsoleSessionId = -3,
    CurrentSessionId = -2,
    InvalidSessionId = -1,
    SessionId0 = 0,
    SessionId1 = 1,
    SessionId2 = 2,
    SessionId3 = 3,
    SessionId4 = 4,
};

extern EnumNameMap const LOGON_SESSION_ID2String;
extern ReverseEnumMap _reverseLOGON_SESSION_ID37;
std::ostream& operator<<(std::ostream& out, LOGON_SESSION_ID value);
std::istream& operator>>(std::istream& in, LOGON_SESSION_ID& value);

// Account words used as user names in process options.
extern std::string const cLOGON_USER;
extern std::string const cCONSOLE_LOGON_USER;
extern std::string const cSYSTEM;
// Desktop names; every desktop here is "Default".
extern std::string const cDefaultDesktop;
extern std::string const cWinlogonDesktop;
extern std::string const cScreensaverDesktop;

struct WindowsSessionInfo {
    uint64_t mSessionId = 0;
    int16_t mConnectState = 0;
    std::string mUserName;
    std::string mDomain;
    std::string mWinStationName;
};
std::ostream& operator<<(std::ostream& out, WindowsSessionInfo const& info);

// What the machine tells about sessions and the display.
class SessionProbe {
public:
    virtual ~SessionProbe() = default;
    // The X display named by DISPLAY can be opened.
    virtual bool windowServerRunning() = 0;
    // logind answers on this machine.
    virtual bool loginManagerRunning() = 0;
    // logind's session name of this process; empty when it is in none.
    virtual std::string callerSession() = 0;
    // The session that has the screen of seat0; empty when none has.
    virtual std::string activeSeatSession() = 0;
    // logind's class of a session: "user", "greeter", "lock-screen", ...
    virtual std::string sessionClass(std::string const& session) = 0;
    // The user id a session belongs to; nothing when logind does not know the session.
    virtual std::optional<uint32_t> sessionUser(std::string const& session) = 0;
    // The kernel's audit session of this process; empty when unset.
    virtual std::optional<uint32_t> auditSession() = 0;
};

// The probe in use; the system's own unless a test put another in place (null restores it).
SessionProbe& sessionProbe();
void setSessionProbe(SessionProbe* probe);

bool isWindowServerRunning();
// The user of seat0's active session; none while a login window or nobody has the screen. Where
// logind does not run, the uid that HX_CONSOLE_UID holds (decimal digits only), else none.
std::optional<uint32_t> consoleUser();
// The login window (a greeter, or no user session) has the screen of a graphical login.
bool isOnLoginWindow();
// The caller's session number, 0 while the login window has the screen, -1 on failure.
int32_t getCurrentSessionId();
// A logind session name as a number: the number itself, or 0x40000000 plus the number of a "c<N>" name.
int32_t sessionNumberFromName(std::string const& name);
int32_t translateSession(LOGON_SESSION_ID session);
// Not available for other processes: logs and answers 0.
LOGON_SESSION_ID getSession(long processId);
// The login name of the caller (getlogin, else the password entry of the effective user).
hx::ErrorID getUserAndDomainFromSession(LOGON_SESSION_ID session, std::string& user, std::string& domain);
hx::ErrorID getUserAndDomainFromProcess(long processId, std::string& user, std::string& domain);

int getCurrentWindowsSessionList(std::list<WindowsSessionInfo>& sessions);
// Running as root.
bool isElevated();
bool isRunningAsService();
bool isRunningAsAdmin();
bool isRunningAsRemoteSession(int session);
bool isRunningAsGuest();
int getStartSession();
int getCurrentInputSession();
int getConsoleSession();
bool isSessionActive(int session);
bool accountExists(std::string const& account, std::string& sid, bool& isGroup);

} // namespace hx::threading
