// Platform queries of hx::basic_service: which system runs, its version text, the login name,
// the host name and address, name resolution, and a crash handler that writes a back trace.
// Many operations are fixed answers on this platform; callers branch on them, so they stay.
// Stateless; any thread. Implemented in unix/basic_service_unix.cpp.
#pragma once

#include "ErrorID.h"

#include <cstdio>
#include <list>
#include <string>

namespace hx::basic_service {

using WindowID = unsigned long;

void Init();
// No effect: nothing registers the crash handler on this platform.
void InitCrashHandler();

// Login name of the real user from the password database; empty without an entry.
std::string GetUserName();
// Host name up to its first dot.
std::string GetHostName();
// First IPv4 address of the short host name in dotted form; empty when it does not resolve.
std::string GetLocalIPAddress();
// First address of `host` in numeric form; false (and a profile log line) when it does not resolve.
bool ResolveDNSName(std::string const& host, std::string& address);

// The system's name and version from the os-release file.
std::string getOSDisplayString();
// The same from a given os-release file; "Linux" when it names nothing.
std::string getOSDisplayStringFrom(std::string const& osReleasePath);
std::string getDefaultBrowserDisplayString();
std::string GetLocaleName();

// Version 0.0.0 with the build number, under the platform name "macOsX" that peers expect.
bool LoadVersionInformation(std::string& name, int& major, int& minor, int& build, int& revision, unsigned flags);
bool LoadVersionInformationByName(
    std::string& name, int& major, int& minor, int& build, int& revision, std::string const& moduleName);
void GetWindowText(WindowID window, std::string& text);
std::string expandEnvironmentStrings(std::string const& text);
int VersionMajor();
int VersionMinor();
bool LoadClipboardWithUtf8String(std::string const& text);

bool IsMacOsX();
bool IsUnix();
bool IsLinux();
bool IsWindows();
bool IsWin95();
bool IsWinNT();
bool IsWinNT_4_0();
bool IsAtLeastWinNT_2000();
bool IsAtLeastWinNT_XP();
bool IsAtLeastWinNT_Vista();
bool IsRunningInWow64();
// Running as root.
bool IsVistaElevated();
bool IsRunningAsService();
bool IsRunningAsAdmin();
bool CannotSwitchDesktop();
bool IsRunningAsRemoteSession(int sessionId);
bool IsSupportingTransparentWindows();
bool IsSupportingAlphaTransparencyWindows();
int GetStartSession();
int GetCurrentInputSession();
bool IsSessionActive(int sessionId);
bool IsCurrentSessionStartSession();
bool IsWindowVisible(WindowID window);
hx::ErrorID LogOffUser();
hx::ErrorID LockSession();
void SwitchMonitorOff();
void SwitchMonitorOn();
std::string GetUniqueSystemIdentification();
std::string GetUniqueUserIdentification();
std::list<std::string> ExtractAuthenticodeCertificates(std::string const& fileName);
std::list<std::string> ExtractAuthenticodeCertificatesToTempFiles(std::string const& fileName);
bool LoadClipboardWithString(std::string const& text);
void getMacAddresses(std::list<std::string>& addresses);
void disableAero();
void enableAero();
bool isAeroEnabled();

// Writes "Killed by signal <cause>", the report file $HOME/tvx_crash_info.txt (or the back trace
// to standard error without HOME) and aborts.
[[noreturn]] void SignalHandler(char const* cause);
// Back trace of the calling thread and its description.
void PrintBackTrace(FILE* out);

} // namespace hx::basic_service

extern "C" void signal_handler_callback(int signal);
