// The classifications of the component platform: operating systems, build flavours, component
// kinds, component roles and update urgency. Their names are the words of update descriptions and
// logs; writers give the name or "unknown <Enum> id (<value>)", readers take one exact,
// case-sensitive name (a number is refused). The system this program runs on is osLinux.
// Tables complete before main, reverse maps made once on first read; any thread.
#pragma once

#include "EnumNames.h"

#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <sstream>
#include <string>
#include <type_traits>

namespace vorna {

enum _OS : int32_t {
    osWin32 = 0,
    osMacOSx = 1,
    osLinux = 2,
    osUnknown = 3,
    osDontCare = 4,
};

enum FLAVOUR : int32_t {
    debug = 0,
    release = 1,
    dontCare = 2,
};

// Bit values.
enum COMPONENT : int32_t {
    unknown = 0,
    vorna_app = 1,
    flashplayer = 2,
    artifacts = 4,
    setup = 8,
    logging = 16,
    begin_custom_components = 32,
};

enum COMPONENT_ROLE : int32_t {
    guest = 0,
    remoteHost = 1,
    host = 2,
    guestSetup = 3,
    remoteHostSetup = 4,
    hostSetup = 5,
    flashRuntime = 6,
    unittest = 7,
    roleUndefined = 8,
    roleDontCare = 9,
};

enum DEMAND : int32_t {
    undefined = 0,
    immediately = 1,
    future = 2,
    demandDontCare = 3,
};

std::ostream& operator<<(std::ostream& out, _OS value);
std::ostream& operator<<(std::ostream& out, FLAVOUR value);
std::ostream& operator<<(std::ostream& out, COMPONENT value);
std::ostream& operator<<(std::ostream& out, COMPONENT_ROLE value);
std::ostream& operator<<(std::ostream& out, DEMAND value);
std::istream& operator>>(std::istream& in, _OS& value);
std::istream& operator>>(std::istream& in, FLAVOUR& value);
std::istream& operator>>(std::istream& in, COMPONENT& value);
std::istream& operator>>(std::istream& in, COMPONENT_ROLE& value);
std::istream& operator>>(std::istream& in, DEMAND& value);

// The system this program runs on, and the flavour it is built as.
_OS currentOS();
FLAVOUR currentFlavour();

// guest, remoteHost and host to their setup roles; every other role unchanged.
COMPONENT_ROLE setupRoleFromProductRole(COMPONENT_ROLE role);

template <class T>
concept VornaEnum = std::same_as<T, _OS> || std::same_as<T, FLAVOUR> || std::same_as<T, COMPONENT> || std::same_as<T,
    COMPONENT_ROLE> || std::same_as<T, DEMAND>;

} // namespace vorna

namespace hx {

// The text the writer gives.
template <vorna::VornaEnum E> std::string toString(E value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// `onEmpty` for an empty text, `onError` for a text that is not a name, else the value named.
template <vorna::VornaEnum E> E fromString(std::string const& text, E onError, E onEmpty)
{
    if (text.empty())
        return onEmpty;
    std::istringstream in(text);
    in >> std::dec;
    E value = onError;
    if (!(in >> value))
        return onError;
    return value;
}

} // namespace hx
