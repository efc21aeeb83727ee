#include "vorna/VornaEnums.h"

#include <istream>
#include <ostream>

namespace vorna {

namespace {

hx::EnumNameMap const cOsNames = {
    { osWin32, "osWin32" },
    { osMacOSx, "osMacOSx" },
    { osLinux, "osLinux" },
    { osUnknown, "osUnknown" },
    { osDontCare, "osDontCare" },
};
hx::EnumNameMap const cFlavourNames = {
    { debug, "debug" },
    { release, "release" },
    { dontCare, "dontCare" },
};
hx::EnumNameMap const cComponentNames = {
    { unknown, "unknown" },
    { vorna_app, "vorna_app" },
    { flashplayer, "flashplayer" },
    { artifacts, "artifacts" },
    { setup, "setup" },
    { logging, "logging" },
    { begin_custom_components, "begin_custom_components" },
};
hx::EnumNameMap const cRoleNames = {
    { guest, "guest" },
    { remoteHost, "remoteHost" },
    { host, "host" },
    { guestSetup, "guestSetup" },
    { remoteHostSetup, "remoteHostSetup" },
    { hostSetup, "hostSetup" },
    { flashRuntime, "flashRuntime" },
    { unittest, "unittest" },
    { roleUndefined, "roleUndefined" },
    { roleDontCare, "roleDontCare" },
};
hx::EnumNameMap const cDemandNames = {
    { undefined, "undefined" },
    { immediately, "immediately" },
    { future, "future" },
    { demandDontCare, "demandDontCare" },
};

hx::ReverseEnumMap gReverseOs { nullptr };
hx::ReverseEnumMap gReverseFlavour { nullptr };
hx::ReverseEnumMap gReverseComponent { nullptr };
hx::ReverseEnumMap gReverseRole { nullptr };
hx::ReverseEnumMap gReverseDemand { nullptr };

} // namespace

std::ostream& operator<<(std::ostream& out, _OS value)
{
    return hx::writeEnum(out, cOsNames, "_OS", value);
}
std::ostream& operator<<(std::ostream& out, FLAVOUR value)
{
    return hx::writeEnum(out, cFlavourNames, "FLAVOUR", value);
}
std::ostream& operator<<(std::ostream& out, COMPONENT value)
{
    return hx::writeEnum(out, cComponentNames, "COMPONENT", value);
}
std::ostream& operator<<(std::ostream& out, COMPONENT_ROLE value)
{
    return hx::writeEnum(out, cRoleNames, "COMPONENT_ROLE", value);
}
std::ostream& operator<<(std::ostream& out, DEMAND value)
{
    return hx::writeEnum(out, cDemandNames, "DEMAND", value);
}

std::istream& operator>>(std::istream& in, _OS& value)
{
    return hx::readEnum(in, cOsNames, gReverseOs, value);
}
std::istream& operator>>(std::istream& in, FLAVOUR& value)
{
    return hx::readEnum(in, cFlavourNames, gReverseFlavour, value);
}
std::istream& operator>>(std::istream& in, COMPONENT& value)
{
    return hx::readEnum(in, cComponentNames, gReverseComponent, value);
}
std::istream& operator>>(std::istream& in, COMPONENT_ROLE& value)
{
    return hx::readEnum(in, cRoleNames, gReverseRole, value);
}
std::istream& operator>>(std::istream& in, DEMAND& value)
{
    return hx::readEnum(in, cDemandNames, gReverseDemand, value);
}

_OS currentOS()
{
    return osLinux;
}

FLAVOUR currentFlavour()
{
    return release;
}

COMPONENT_ROLE setupRoleFromProductRole(COMPONENT_ROLE role)
{
    switch (role) {
    case guest:
        return guestSetup;
    case remoteHost:
        return remoteHostSetup;
    case host:
        return hostSetup;
    default:
        return role;
    }
}

} // namespace vorna
