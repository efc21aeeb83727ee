/*
 * Holds the tables that tie enum values to their names, the stream operators that write and read
 * those enums through them, and the fixed words used in building names. Each operator only picks
 * the table for its type and leaves the work to hx::writeEnum or hx::readEnum. The tables and
 * strings are built at program start, so a static object in another source file can't count on
 * them during its own set-up.
 */
#include "Naming.h"

#include <istream>
#include <ostream>

namespace sl {

// The numbers are plain literals that the compiler doesn't compare with the enum, so renumbering
// State means changing these rows by hand.
hx::EnumNameMap const State2String = {
    { 0, "CLOSED" },
    { 1, "LISTENING" },
    { 2, "ACCEPTING" },
    { 3, "CONNECTING" },
    { 4, "CONNECTED" },
    { 5, "CLOSING" },
    { 6, "DESTROYED" },
};

// Apart from 0, each value is a single bit. A combination such as 8 | 16 = 24 has no row of its
// own.
hx::EnumNameMap const BehaviourTraitsConstants2String = {
    { 0, "IS_UNINITIALIZED" },
    { 1, "IS_UNKNOWN" },
    { 2, "IS_SYSTEM" },
    { 4, "IS_INTERFACE" },
    { 8, "IS_SERVER" },
    { 16, "IS_PROXY" },
    { 32, "IS_CLIENT" },
};

// The numbering starts at -1 and has no row for 2, so a value can't serve as a position in the
// table.
hx::EnumNameMap const URL_SCHEME2String = {
    { -1, "URL_SCHEME_INVALID" },
    { 0, "URL_SCHEME_UNKNOWN" },
    { 1, "URL_SCHEME_FTP" },
    { 3, "URL_SCHEME_HTTP" },
    { 4, "URL_SCHEME_GOPHER" },
    { 5, "URL_SCHEME_MAILTO" },
    { 6, "URL_SCHEME_NEWS" },
    { 7, "URL_SCHEME_NNTP" },
    { 8, "URL_SCHEME_TELNET" },
    { 9, "URL_SCHEME_WAIS" },
    { 10, "URL_SCHEME_FILE" },
    { 11, "URL_SCHEME_MK" },
    { 12, "URL_SCHEME_HTTPS" },
    { 13, "URL_SCHEME_SHELL" },
    { 14, "URL_SCHEME_SNEWS" },
    { 15, "URL_SCHEME_LOCAL" },
    { 16, "URL_SCHEME_JAVASCRIPT" },
    { 17, "URL_SCHEME_VBSCRIPT" },
    { 18, "URL_SCHEME_ABOUT" },
    { 19, "URL_SCHEME_RES" },
    { 20, "URL_SCHEME_MSSHELLROOTED" },
    { 21, "URL_SCHEME_MSSHELLIDLIST" },
    { 22, "URL_SCHEME_MSHELP" },
    { 23, "URL_SCHEME_MSSHELLDEVICE" },
    { 24, "URL_SCHEME_WILDCARD" },
    { 25, "URL_SCHEME_SEARCH_MS" },
    { 26, "URL_SCHEME_SEARCH" },
    { 27, "URL_SCHEME_KNOWNFOLDER" },
    { 28, "URL_SCHEME_URP" },
    { 29, "URL_SCHEME_VNC" },
    { 30, "URL_SCHEME_RDP" },
    { 31, "URL_SCHEME_MAXVALUE" },
};

// Unlike the tables, these can be changed and are shared by all reads of their type. Each belongs
// to one table and must be passed together with it.
hx::ReverseEnumMap _reverseState23 { nullptr };
hx::ReverseEnumMap _reverseBehaviourTraitsConstants33 { nullptr };
hx::ReverseEnumMap _reverseURL_SCHEME43 { nullptr };

std::string const cMessageAppendix = "Data";
std::string const cInterfaceAppendix = "RMI";
std::string const cProxyAppendix = "Proxy";
std::string const cClientAppendix = "Client";
std::string const cServerAppendix = "Server";
std::string const cEventPrefix = "On";
// Case matters in a plain comparison, so "on" is kept beside "On" as a prefix of its own.
std::string const cAlternativeEventPrefix = "on";
std::string const cEventAppendix = "Event";
std::string const cRequestAppendix = "Request";
std::string const cResponseAppendix = "Response";
std::string const cPrivatePrefix = "";
std::string const cPrivateAppendix = "Private";
// A four-letter text, not a null pointer or an empty name.
std::string const cNullObjectName = "NULL";

std::ostream& operator<<(std::ostream& out, State value)
{
    return hx::writeEnum(out, State2String, "State", value);
}

std::istream& operator>>(std::istream& in, State& value)
{
    // Reading takes the reverse map along with the table, where writing takes the type's name as
    // text.
    return hx::readEnum(in, State2String, _reverseState23, value);
}

std::ostream& operator<<(std::ostream& out, BehaviourTraitsConstants value)
{
    return hx::writeEnum(out, BehaviourTraitsConstants2String, "BehaviourTraitsConstants", value);
}

std::istream& operator>>(std::istream& in, BehaviourTraitsConstants& value)
{
    return hx::readEnum(in, BehaviourTraitsConstants2String, _reverseBehaviourTraitsConstants33, value);
}

std::ostream& operator<<(std::ostream& out, URL_SCHEME value)
{
    return hx::writeEnum(out, URL_SCHEME2String, "URL_SCHEME", value);
}

std::istream& operator>>(std::istream& in, URL_SCHEME& value)
{
    return hx::readEnum(in, URL_SCHEME2String, _reverseURL_SCHEME43, value);
}

} // namespace sl
