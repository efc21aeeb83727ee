#include "StartVocabulary.h"

#include <istream>
#include <ostream>

namespace tavolux {

hx::EnumNameMap const VornaStartMode2String = {
    { AsApplication, "AsApplication" },
    { AsMockupForSupport, "AsMockupForSupport" },
    { AsMockupForHost, "AsMockupForHost" },
    { AsClient, "AsClient" },
    { AsLiftRightsForClient, "AsLiftRightsForClient" },
    { AsHost, "AsHost" },
    { AsCaseDiary, "AsCaseDiary" },
    { AsService, "AsService" },
    { AsRemoteProclDllSetup, "AsRemoteProclDllSetup" },
    { AsRemoteHostConfigurator, "AsRemoteHostConfigurator" },
    { AsHostConfigurator, "AsHostConfigurator" },
    { AsRunAs, "AsRunAs" },
    { AsBrowserSupport, "AsBrowserSupport" },
    { AsServiceRestarter, "AsServiceRestarter" },
};

hx::EnumNameMap const UsageMode2String = {
    { UndefinedUsagemode, "UndefinedUsagemode" },
    { FromMemStick, "FromMemStick" },
    { FromInternet, "FromInternet" },
    { Incognito, "Incognito" },
};

hx::EnumNameMap const PrivilegesOfProcess2String = {
    { STARTED_AS_SERVICE, "STARTED_AS_SERVICE" },
    { UNDEFINED_PRIVILEGE_MODE, "UNDEFINED_PRIVILEGE_MODE" },
    { STARTED_BY_SERVICE_AS_NON_INTERACTIVE, "STARTED_BY_SERVICE_AS_NON_INTERACTIVE" },
    { SHUTDOWN_ALL_INSTANCES, "SHUTDOWN_ALL_INSTANCES" },
    { STARTED_BY_SERVICE_AS_INTERACTIVE, "STARTED_BY_SERVICE_AS_INTERACTIVE" },
    { STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE, "STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE" },
    { STARTED_BY_USER_AS_INTERACTIVE, "STARTED_BY_USER_AS_INTERACTIVE" },
};

hx::ReverseEnumMap _reverseVornaStartMode77 { nullptr };
hx::ReverseEnumMap _reverseUsageMode69 { nullptr };
hx::ReverseEnumMap _reversePrivilegeOfProcess94 { nullptr };

std::ostream& operator<<(std::ostream& out, VornaStartMode mode)
{
    return hx::writeEnum(out, VornaStartMode2String, "VornaStartMode", mode);
}

std::ostream& operator<<(std::ostream& out, UsageMode mode)
{
    return hx::writeEnum(out, UsageMode2String, "UsageMode", mode);
}

std::ostream& operator<<(std::ostream& out, PrivilegeOfProcess privilege)
{
    return hx::writeEnum(out, PrivilegesOfProcess2String, "PrivilegeOfProcess", privilege);
}

std::istream& operator>>(std::istream& in, VornaStartMode& mode)
{
    return hx::readEnum(in, VornaStartMode2String, _reverseVornaStartMode77, mode);
}

std::istream& operator>>(std::istream& in, UsageMode& mode)
{
    return hx::readEnum(in, UsageMode2String, _reverseUsageMode69, mode);
}

std::istream& operator>>(std::istream& in, PrivilegeOfProcess& privilege)
{
    return hx::readEnum(in, PrivilegesOfProcess2String, _reversePrivilegeOfProcess94, privilege);
}

bool hasRemoteHostPrivilege(PrivilegeOfProcess privilege)
{
    return privilege == STARTED_BY_SERVICE_AS_INTERACTIVE || privilege == STARTED_BY_SERVICE_AS_NON_INTERACTIVE;
}

} // namespace tavolux
