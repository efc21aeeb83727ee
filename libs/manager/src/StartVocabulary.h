// The start vocabulary shared by every process of the product: the start mode (the role a process
// plays), the usage mode, the start privilege (how it was started) with their names, the names of
// the start options on the command line, and the start-mode part of a child's command line.
// Tables are complete before main; everything here may run on any thread.
#pragma once

#include "EnumNames.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace tavolux {

// Single bits; the bits without a name are no start mode.
enum VornaStartMode : int32_t {
    AsApplication = 0x1,
    AsMockupForSupport = 0x2,
    AsMockupForHost = 0x4,
    AsClient = 0x8,
    AsLiftRightsForClient = 0x10,
    AsHost = 0x20,
    AsCaseDiary = 0x40,
    AsService = 0x80,
    AsRemoteProclDllSetup = 0x100,
    AsRemoteHostConfigurator = 0x2000,
    AsHostConfigurator = 0x4000,
    AsRunAs = 0x10000,
    AsBrowserSupport = 0x100000,
    AsServiceRestarter = 0x400000,
};
inline constexpr VornaStartMode DefaultStartMode = AsApplication;

enum UsageMode : int32_t {
    UndefinedUsagemode = 0,
    FromMemStick = 1,
    FromInternet = 2,
    Incognito = 3,
};

enum PrivilegeOfProcess : int32_t {
    STARTED_AS_SERVICE = 0,
    SHUTDOWN_ALL_INSTANCES = 1,
    STARTED_BY_SERVICE_AS_INTERACTIVE = 2,
    STARTED_BY_SERVICE_AS_NON_INTERACTIVE = 3,
    STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE = 4,
    STARTED_BY_USER_AS_INTERACTIVE = 5,
    UNDEFINED_PRIVILEGE_MODE = 6,
};

extern hx::EnumNameMap const VornaStartMode2String;
extern hx::EnumNameMap const UsageMode2String;
extern hx::EnumNameMap const PrivilegesOfProcess2String;
extern hx::ReverseEnumMap _reverseVornaStartMode77;
extern hx::ReverseEnumMap _reverseUsageMode69;
extern hx::ReverseEnumMap _reversePrivilegeOfProcess94;

// Names of the start options (written with two leading dashes).
inline constexpr char const* START_MODE = "StartMode";
inline constexpr char const* USAGE_MODE = "UsageMode";
inline constexpr char const* UDPATE_INFO_URL = "updateInfo";
inline constexpr char const* PRODUCT_ID = "ProductID";
inline constexpr char const* JOIN_GROUP = "joinGroup";
inline constexpr char const* LEAVE_GROUP = "leaveGroup";
inline constexpr char const* GATEWAY_SERVER = "gateway";
inline constexpr char const* HTTP_SERVER = "httpServer";
inline constexpr char const* HTTPS_SERVER = "httpsServer";
inline constexpr char const* OVERWRITE_ARGS = "overwriteArgs";
inline constexpr char const* REMOVE_ARGS = "removeArgs";
inline constexpr char const* cAccessPassword = "setAccessPassword";
inline constexpr char const* cSettingsDialogPassword = "setSettingsDialogPassword";
inline constexpr char const* cEnablePasswordForSettingsDialog = "enableUsePasswordForSettingsDialog";
inline constexpr char const* cDisablePasswordForSettingsDialog = "disableUsePasswordForSettingsDialog";
inline constexpr char const* cUseAccessPasswordForSettingsDialog = "useAccessPasswordForSettingsDialog";
inline constexpr char const* cDont_useAccessPasswordForSettingsDialog = "dont_useAccessPasswordForSettingsDialog";
inline constexpr char const* cAskBeforeRemoteControled = "askBeforeRemoteControled";
inline constexpr char const* cAskNever = "askNeverBeforeRemoteControled";
inline constexpr char const* cRequestSupportMail = "requestSupportMail";
inline constexpr char const* cShowRegionUpdates = "showRegionUpdates";
inline constexpr char const* DefaultProcessGroup = "";
// This client's product id, as the maker's web pages know it.
inline constexpr char const* cCurrentProductid = "18";

// The maker's name and web domain, and the product's default name in domain form.
inline std::string const DefaultCompanyName = "Tavolux";
inline std::string const DefaultCompanyDomain = "tavolux.example";
inline std::string const DefaultProductName = "tavolux.example";

// The name, or "unknown <Enum> id (<value>)".
std::ostream& operator<<(std::ostream& out, VornaStartMode mode);
std::ostream& operator<<(std::ostream& out, UsageMode mode);
std::ostream& operator<<(std::ostream& out, PrivilegeOfProcess privilege);
// One name; an unknown or missing one sets the fail flag and leaves the target unchanged.
std::istream& operator>>(std::istream& in, VornaStartMode& mode);
std::istream& operator>>(std::istream& in, UsageMode& mode);
std::istream& operator>>(std::istream& in, PrivilegeOfProcess& privilege);

// True for the two privileges of a process the service started (2 and 3): it runs as the
// remote host; every other privilege runs the customer module.
bool hasRemoteHostPrivilege(PrivilegeOfProcess privilege);

// " --StartMode <mode> <text>" followed by the log options of the process's command line (none while it is unset), for
// a child process. The text goes in unquoted.
std::string CreateStartArgument(VornaStartMode mode, std::string const& text);

} // namespace tavolux
