// Printable names of the serialization layer's enumerations (transport states, class roles, URL
// schemes) and the naming words by which class and method names are taken apart. The tables are
// filled during static initialisation and only read afterwards; the reverse tables are built on
// the first read. Any thread.
#pragma once

#include "EnumNames.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace sl {

// State of a transport layer.
enum State : int32_t {
    CLOSED = 0,
    LISTENING = 1,
    ACCEPTING = 2,
    CONNECTING = 3,
    CONNECTED = 4,
    CLOSING = 5,
    DESTROYED = 6,
};

// Role bits of a reflected class.
enum BehaviourTraitsConstants : int32_t {
    IS_UNINITIALIZED = 0,
    IS_UNKNOWN = 1,
    IS_SYSTEM = 2,
    IS_INTERFACE = 4,
    IS_SERVER = 8,
    IS_PROXY = 16,
    IS_CLIENT = 32,
};
// The data role (class suffix "Data"), which has no name in the text table.
constexpr BehaviourTraitsConstants cDataBehaviour = static_cast<BehaviourTraitsConstants>(64);

enum URL_SCHEME : int32_t {
    URL_SCHEME_INVALID = -1,
    URL_SCHEME_UNKNOWN = 0,
    URL_SCHEME_FTP = 1,
    URL_SCHEME_HTTP = 3,
    URL_SCHEME_GOPHER = 4,
    URL_SCHEME_MAILTO = 5,
    URL_SCHEME_NEWS = 6,
    URL_SCHEME_NNTP = 7,
    URL_SCHEME_TELNET = 8,
    URL_SCHEME_WAIS = 9,
    URL_SCHEME_FILE = 10,
    URL_SCHEME_MK = 11,
    URL_SCHEME_HTTPS = 12,
    URL_SCHEME_SHELL = 13,
    URL_SCHEME_SNEWS = 14,
    URL_SCHEME_LOCAL = 15,
    URL_SCHEME_JAVASCRIPT = 16,
    URL_SCHEME_VBSCRIPT = 17,
    URL_SCHEME_ABOUT = 18,
    URL_SCHEME_RES = 19,
    URL_SCHEME_MSSHELLROOTED = 20,
    URL_SCHEME_MSSHELLIDLIST = 21,
    URL_SCHEME_MSHELP = 22,
    URL_SCHEME_MSSHELLDEVICE = 23,
    URL_SCHEME_WILDCARD = 24,
    URL_SCHEME_SEARCH_MS = 25,
    URL_SCHEME_SEARCH = 26,
    URL_SCHEME_KNOWNFOLDER = 27,
    URL_SCHEME_URP = 28,
    URL_SCHEME_VNC = 29,
    URL_SCHEME_RDP = 30,
    URL_SCHEME_MAXVALUE = 31,
};

extern hx::EnumNameMap const State2String;
extern hx::EnumNameMap const BehaviourTraitsConstants2String;
extern hx::EnumNameMap const URL_SCHEME2String;
extern hx::ReverseEnumMap _reverseState23;
extern hx::ReverseEnumMap _reverseBehaviourTraitsConstants33;
extern hx::ReverseEnumMap _reverseURL_SCHEME43;

std::ostream& operator<<(std::ostream& out, State value);
std::istream& operator>>(std::istream& in, State& value);
std::ostream& operator<<(std::ostream& out, BehaviourTraitsConstants value);
std::istream& operator>>(std::istream& in, BehaviourTraitsConstants& value);
std::ostream& operator<<(std::ostream& out, URL_SCHEME value);
std::istream& operator>>(std::istream& in, URL_SCHEME& value);

// Class-name suffixes, method-name prefixes and suffixes, and the name of the null object.
extern std::string const cMessageAppendix;
extern std::string const cInterfaceAppendix;
extern std::string const cProxyAppendix;
extern std::string const cClientAppendix;
extern std::string const cServerAppendix;
extern std::string const cEventPrefix;
extern std::string const cAlternativeEventPrefix;
extern std::string const cEventAppendix;
extern std::string const cRequestAppendix;
extern std::string const cResponseAppendix;
extern std::string const cPrivatePrefix;
extern std::string const cPrivateAppendix;
extern std::string const cNullObjectName;

} // namespace sl
