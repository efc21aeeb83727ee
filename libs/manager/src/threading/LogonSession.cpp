#include "threading/LogonSession.h"

#include "FullLog.h"

#include <X11/Xlib.h>
#include <systemd/sd-daemon.h>
#include <systemd/sd-login.h>

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>

namespace hx::threading {

EnumNameMap const LOGON_SESSION_ID2String = {
    { -3, "ActiveConsoleSessionId" },
    { -2, "CurrentSessionId" },
    { -1, "InvalidSessionId" },
    { 0, "SessionId0" },
    { 1, "SessionId1" },
    { 2, "SessionId2" },
    { 3, "SessionId3" },
    { 4, "SessionId4" },
};
ReverseEnumMap _reverseLOGON_SESSION_ID37 { nullptr };

std::ostream& operator<<(std::ostream& out, LOGON_SESSION_ID value)
{
    return writeEnum(out, LOGON_SESSION_ID2String, "LOGON_SESSION_ID", value);
}

std::istream& operator>>(std::istream& in, LOGON_SESSION_ID& value)
{
    return readEnum(in, LOGON_SESSION_ID2String, _reverseLOGON_SESSION_ID37, value);
}

std::string const cLOGON_USER = "LOGON_USER";
std::string const cCONSOLE_LOGON_USER = "CONSOLE_LOGON_USER";
std::string const cSYSTEM = "SYSTEM";
std::string const cDefaultDesktop = "Default";
std::string const cWinlogonDesktop = "Winlogon";
std::string const cScreensaverDesktop = "Screen-saver";

std::ostream& operator<<(std::ostream& out, WindowsSessionInfo const& info)
{
    return out << "SessionId: " << info.mSessionId << ", connectState: " << info.mConnectState
               << ", userName: " << info.mUserName << ", domain: " << info.mDomain
               << ", winStationName: " << info.mWinStationName;
}

namespace {

std::string takeString(int result, char* text)
{
    std::string value = result >= 0 && text ? text : "";
    std::free(text);
    return value;
}

class SystemSessionProbe : public SessionProbe {
public:
    bool windowServerRunning() override
    {
        char const* name = std::getenv("DISPLAY");
        if (!name || !*name)
            return false;
        Display* display = XOpenDisplay(name);
        if (!display)
            return false;
        XCloseDisplay(display);
        return true;
    }

    // Facts of the boot: asked once.
    bool loginManagerRunning() override
    {
        static bool const running = sd_booted() > 0 && access("/run/systemd/seats/", F_OK) == 0;
        return running;
    }

    // A process stays in the login session it was started in: asked once.
    std::string callerSession() override
    {
        static std::string const own = [] {
            char* session = nullptr;
            return takeString(sd_pid_get_session(0, &session), session);
        }();
        return own;
    }

    std::string activeSeatSession() override
    {
        char* session = nullptr;
        return takeString(sd_seat_get_active("seat0", &session, nullptr), session);
    }

    std::string sessionClass(std::string const& session) override
    {
        char* kind = nullptr;
        return takeString(sd_session_get_class(session.c_str(), &kind), kind);
    }

    std::optional<uint32_t> sessionUser(std::string const& session) override
    {
        uid_t uid = 0;
        if (sd_session_get_uid(session.c_str(), &uid) < 0)
            return std::nullopt;
        return uint32_t(uid);
    }

    // Once set, a process's audit session stays: read until it is there, then kept. (A root
    // process without one may still be given one, as tests do.)
    std::optional<uint32_t> auditSession() override
    {
        if (uint32_t const kept = mAudit.load(); kept != 0xFFFFFFFFu)
            return kept;
        std::ifstream in("/proc/self/sessionid");
        uint32_t id = 0;
        if (!(in >> id) || id == 0xFFFFFFFFu)
            return std::nullopt;
        mAudit.store(id);
        return id;
    }

private:
    std::atomic<uint32_t> mAudit { 0xFFFFFFFFu };
};

SystemSessionProbe gSystemProbe;
std::atomic<SessionProbe*> gProbe { &gSystemProbe };

bool isLoginWindowSession(SessionProbe& probe, std::string const& session)
{
    return session.empty() || probe.sessionClass(session) == "greeter";
}

} // namespace

SessionProbe& sessionProbe()
{
    return *gProbe.load();
}
void setSessionProbe(SessionProbe* probe)
{
    gProbe.store(probe ? probe : &gSystemProbe);
}

bool isWindowServerRunning()
{
    return sessionProbe().windowServerRunning();
}

std::optional<uint32_t> consoleUser()
{
    SessionProbe& probe = sessionProbe();
    if (probe.loginManagerRunning()) {
        std::string const active = probe.activeSeatSession();
        if (isLoginWindowSession(probe, active))
            return std::nullopt;
        return probe.sessionUser(active);
    }
    // Ten digits hold every uid; (uid_t)-1 names nobody.
    char const* const text = std::getenv("HX_CONSOLE_UID");
    if (!text || !*text || std::strlen(text) > 10 || std::strspn(text, "0123456789") != std::strlen(text))
        return std::nullopt;
    uint64_t const uid = std::strtoull(text, nullptr, 10);
    if (uid >= 0xFFFFFFFFull)
        return std::nullopt;
    return uint32_t(uid);
}

bool isOnLoginWindow()
{
    SessionProbe& probe = sessionProbe();
    if (!probe.loginManagerRunning() || !probe.windowServerRunning())
        return false;
    return isLoginWindowSession(probe, probe.activeSeatSession());
}

int32_t sessionNumberFromName(std::string const& name)
{
    bool const counted = !name.empty() && name[0] == 'c';
    std::string const digits = counted ? name.substr(1) : name;
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    int32_t const number = std::stoi(digits);
    return counted ? 0x40000000 + number : number;
}

int32_t getCurrentSessionId()
{
    SessionProbe& probe = sessionProbe();
    if (!probe.loginManagerRunning()) {
        // No graphical login can be told apart: the caller's own session, or none.
        auto const audit = probe.auditSession();
        return audit && *audit <= 0x7FFFFFFFu ? int32_t(*audit) : -1;
    }
    std::string const own = probe.callerSession();
    bool const windowServer = probe.windowServerRunning();
    if (own.empty())
        return windowServer ? 0 : -1;
    int32_t const number = sessionNumberFromName(own);
    if (!windowServer || number < 0)
        return number;
    return isLoginWindowSession(probe, probe.activeSeatSession()) ? 0 : number;
}

int32_t translateSession(LOGON_SESSION_ID session)
{
    return session == CurrentSessionId ? getCurrentSessionId() : 0;
}

LOGON_SESSION_ID getSession(long)
{
    HX_LOG(LogError) << "TODO: needs implementation ... " << std::endl;
    return SessionId0;
}

namespace {

hx::ErrorID loginName(std::string& user)
{
    if (char const* name = getlogin()) {
        user = name;
        return hx::NoError;
    }
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    int const error = getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found);
    if (!found) {
        errno = error ? error : ENOENT;
        return hx::getLastError();
    }
    user = found->pw_name;
    return hx::NoError;
}

} // namespace

hx::ErrorID getUserAndDomainFromSession(LOGON_SESSION_ID, std::string& user, std::string&)
{
    return loginName(user);
}
hx::ErrorID getUserAndDomainFromProcess(long, std::string& user, std::string&)
{
    return loginName(user);
}

int getCurrentWindowsSessionList(std::list<WindowsSessionInfo>&)
{
    return 0;
}
bool isElevated()
{
    return geteuid() == 0;
}
bool isRunningAsService()
{
    return false;
}
bool isRunningAsAdmin()
{
    return false;
}
bool isRunningAsRemoteSession(int)
{
    return false;
}
bool isRunningAsGuest()
{
    return false;
}
int getStartSession()
{
    return 0;
}
int getCurrentInputSession()
{
    return 0;
}
int getConsoleSession()
{
    return 0;
}
bool isSessionActive(int)
{
    return true;
}
bool accountExists(std::string const&, std::string&, bool&)
{
    return true;
}

} // namespace hx::threading
