#include "PlatformInfo.h"

#include "FullLog.h"
#include "manager.h"
#include "str_utils.h"
#include "threading/Thread.h"

#include <arpa/inet.h>
#include <execinfo.h>
#include <fcntl.h>
#include <netdb.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace hx::basic_service {

namespace {

constexpr int cMaxFrames = 1024;

// One value of an os-release line: quotes removed, backslash escapes resolved.
std::string unquote(std::string value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    std::string result;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        result += value[i];
    }
    return result;
}

} // namespace

void Init()
{
    InitCrashHandler();
}

void InitCrashHandler()
{
}

std::string GetUserName()
{
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return {};
    return found->pw_name;
}

std::string GetHostName()
{
    char name[256];
    if (gethostname(name, sizeof name) != 0)
        return {};
    name[sizeof name - 1] = 0;
    if (char* dot = std::strchr(name, '.'))
        *dot = 0;
    return name;
}

std::string GetLocalIPAddress()
{
    std::string const host = GetHostName();
    if (host.empty())
        return {};
    addrinfo hints {};
    hints.ai_family = AF_INET;
    addrinfo* answer = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &answer) != 0 || !answer)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in const*>(answer->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(answer);
    return text;
}

bool ResolveDNSName(std::string const& host, std::string& address)
{
    addrinfo* answer = nullptr;
    int const error = getaddrinfo(host.c_str(), nullptr, nullptr, &answer);
    if (error != 0 || !answer) {
        HX_LOG(LogProfile) << "[ConnectionInfoLog] error resolving " << host << " err=" << error << std::endl;
        return false;
    }
    char text[32] = {};
    int const reverse = getnameinfo(answer->ai_addr, answer->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST);
    freeaddrinfo(answer);
    if (reverse != 0) {
        HX_LOG(LogProfile) << "[ConnectionInfoLog] invalid adress " << host << " reverse error= " << reverse
                           << std::endl;
        return false;
    }
    address = text;
    return true;
}

std::string getOSDisplayString()
{
    return getOSDisplayStringFrom("/etc/os-release");
}

std::string getOSDisplayStringFrom(std::string const& osReleasePath)
{
    std::map<std::string, std::string> fields;
    std::ifstream in(osReleasePath);
    for (std::string line; std::getline(in, line);) {
        size_t const equals = line.find('=');
        if (equals != std::string::npos && !line.empty() && line[0] != '#')
            fields[line.substr(0, equals)] = unquote(line.substr(equals + 1));
    }
    std::string text = fields["PRETTY_NAME"];
    if (text.empty() && !fields["NAME"].empty())
        text = fields["VERSION_ID"].empty() ? fields["NAME"] : fields["NAME"] + " " + fields["VERSION_ID"];
    if (text.empty())
        text = "Linux";
    // The text has always fitted a 256-byte buffer; a character that does not fit goes whole.
    return text.substr(0, std::utf8BoundaryBefore(text, 255));
}

std::string getDefaultBrowserDisplayString()
{
    return "Mac Browser";
}
std::string GetLocaleName()
{
    return "en-US";
}

bool LoadVersionInformation(std::string& name, int& major, int& minor, int& build, int& revision, unsigned)
{
    major = minor = build = 0;
    revision = BUILD_NUMBER ? std::atoi(BUILD_NUMBER) : 0;
    name = "macOsX";
    return true;
}

bool LoadVersionInformationByName(
    std::string& name, int& major, int& minor, int& build, int& revision, std::string const&)
{
    return LoadVersionInformation(name, major, minor, build, revision, 0);
}

void GetWindowText(WindowID, std::string& text)
{
    text = "unknown";
}
std::string expandEnvironmentStrings(std::string const& text)
{
    return text;
}

int VersionMajor()
{
    hx::FullLog(LogError).stream() << "VersionMajor not implemented on OSX" << std::endl;
    return 0;
}

int VersionMinor()
{
    hx::FullLog(LogError).stream() << "VersionMinor not implmeneted on OSX" << std::endl;
    return 0;
}

bool LoadClipboardWithUtf8String(std::string const&)
{
    HX_LOG(LogError) << "TODO: LoadClipbaordWithUtf8String, implement me!" << std::endl;
    return false;
}

bool IsMacOsX()
{
    return false;
}
bool IsUnix()
{
    return true;
}
bool IsLinux()
{
    return true;
}
bool IsWindows()
{
    return false;
}
bool IsWin95()
{
    return false;
}
bool IsWinNT()
{
    return false;
}
bool IsWinNT_4_0()
{
    return false;
}
bool IsAtLeastWinNT_2000()
{
    return false;
}
bool IsAtLeastWinNT_XP()
{
    return false;
}
bool IsAtLeastWinNT_Vista()
{
    return false;
}
bool IsRunningInWow64()
{
    return false;
}
bool IsVistaElevated()
{
    return geteuid() == 0;
}
bool IsRunningAsService()
{
    return false;
}
bool IsRunningAsAdmin()
{
    return false;
}
bool CannotSwitchDesktop()
{
    return false;
}
bool IsRunningAsRemoteSession(int)
{
    return false;
}
bool IsSupportingTransparentWindows()
{
    return false;
}
bool IsSupportingAlphaTransparencyWindows()
{
    return false;
}
int GetStartSession()
{
    return 0;
}
int GetCurrentInputSession()
{
    return 0;
}
bool IsSessionActive(int)
{
    return true;
}
bool IsCurrentSessionStartSession()
{
    return true;
}
bool IsWindowVisible(WindowID)
{
    return true;
}
hx::ErrorID LogOffUser()
{
    return hx::sl_GeneralException;
}
hx::ErrorID LockSession()
{
    return hx::sl_GeneralException;
}
void SwitchMonitorOff()
{
}
void SwitchMonitorOn()
{
}
std::string GetUniqueSystemIdentification()
{
    return {};
}
std::string GetUniqueUserIdentification()
{
    return {};
}
std::list<std::string> ExtractAuthenticodeCertificates(std::string const&)
{
    return {};
}
std::list<std::string> ExtractAuthenticodeCertificatesToTempFiles(std::string const&)
{
    return {};
}
bool LoadClipboardWithString(std::string const&)
{
    return false;
}
void getMacAddresses(std::list<std::string>&)
{
}
void disableAero()
{
}
void enableAero()
{
}
bool isAeroEnabled()
{
    return false;
}

void PrintBackTrace(FILE* out)
{
    void* frames[cMaxFrames];
    int const count = backtrace(frames, cMaxFrames);
    std::fprintf(out, "Readable stack size: %d (max=%d)\n", count, cMaxFrames);
    if (char** symbols = backtrace_symbols(frames, count)) {
        std::fprintf(out, "Backtrace:\n");
        for (int i = 0; i < count; ++i)
            std::fprintf(out, "  %s @0x%p\n", symbols[i], frames[i]);
        std::free(symbols);
    } else {
        std::fprintf(out, "Backtrace could not be restored\n");
    }
    std::ostringstream thread;
    thread << threading::ThreadInfo() << std::endl;
    std::fprintf(out, "Current thread: %s\n", thread.str().c_str());
}

void SignalHandler(char const* cause)
{
    std::fprintf(stderr, "Killed by signal %s\n", cause);
    FILE* report = nullptr;
    if (char const* home = std::getenv("HOME")) {
        char path[512];
        std::snprintf(path, sizeof path, "%s/tvx_crash_info.txt", home);
        // Replaces an earlier report, never a file a link points to.
        int const fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        report = fd >= 0 ? fdopen(fd, "w") : nullptr;
        if (!report && fd >= 0)
            close(fd);
    } else {
        std::fprintf(stdout, "Could not find home directory\n");
        std::fflush(stdout);
    }
    if (report) {
        std::fprintf(report, "Crash log, PID: %d, CAUSE: %s\n", int(getpid()), cause);
        PrintBackTrace(report);
        std::fclose(report);
    } else {
        PrintBackTrace(stderr);
    }
    std::abort();
}

} // namespace hx::basic_service

extern "C" void signal_handler_callback(int signal)
{
    if (signal == SIGBUS)
        hx::basic_service::SignalHandler("SIGBUS");
    if (signal == SIGSEGV)
        hx::basic_service::SignalHandler("SIGSEGV");
}
