// The log cleaner: takes a text that may carry secrets (a command line, a serialised RPC
// message, a portal login in XML or JSON) and returns it with every secret value replaced by
// cReplacement. It works on plain text with fixed marker texts and never parses XML or JSON.
// The log writer runs it on the command line at the head of every log file; FullLogSecure runs
// it on its whole statement. Stateless: any thread, any time; it never fails and never logs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hx {

inline constexpr std::string_view cReplacement = "<!--      removed - security reasons      -->";

inline constexpr std::string_view cStringValueStartMarker = "<Val type=\"xs:string\" val=";
inline constexpr std::string_view cStringValueEndMarker = "/>";
inline constexpr std::string_view cArrayValueStartMarker = "<Val type=\"sl:array[xs:string]\">";
inline constexpr std::string_view cArrayValueEndMarker = "</Val>";
inline constexpr std::string_view cArrayValueStartMarkerQuoted = "&lt;Val type=&quot;sl:array[xs:string]&quot;";
inline constexpr std::string_view cArrayValueEndMarkerQuoted = "&lt;/Val&gt;";
inline constexpr std::string_view cSerializableProxyLoginMarker = "type=\"SerializeAbleProxyLogin\"";
inline constexpr std::string_view cProxyPasswordInXmlConfigMarker = "val=\"net.ProxyPassword\"";
inline constexpr std::string_view cProxyPasswordCommandLineMarker = "--net.ProxyPassword";
inline constexpr std::string_view cProxyPasswordInListMarker = "net.ProxyPassword : ";
inline constexpr std::string_view cObtainRootRightsInParseLogMarker = "command=obtainRootRights , args : ";
inline constexpr std::string_view cObtainRootRightsInXmlMarkerQuoted = "val=&quot;obtainRootRights&quot;";
inline constexpr std::string_view cObtainRootRightsMarker = "foo=\"obtainRootRightsRequest\"";
inline constexpr std::string_view cInstallRemoteHostInParseLogMarker = "command=installRemoteHost , args : ";
inline constexpr std::string_view cInstallRemoteHostInXmlMarkerQuoted = "val=&quot;installRemoteHost&quot;";
inline constexpr std::string_view cGetCredentialPropertiesRequestMarker = "foo=\"getCredentialPropertiesRequest\"";
inline constexpr std::string_view cOrderToJoinSessionRequestMarker = "foo=\"orderToJoinSessionRequest\"";
inline constexpr std::string_view cChangeProxyLoginRequestMarker = "foo=\"changeProxyLoginRequest\"";
inline constexpr std::string_view cRefreshPortalLoginRequestMarker = "foo=\"refreshPortalLoginRequest\"";
inline constexpr std::string_view cPortalLoginAuthMarker = "/auth/login <request>";
inline constexpr std::string_view cPortalLoginAuthStartPWMarker = "<password>";
inline constexpr std::string_view cPortalLoginAuthEndPWMarker = "</password>";
inline constexpr std::string_view cPortalLoginAuthJSONMarker = "server/auth::loginViaUserCredentials\",\"params\":[\"";
inline constexpr std::string_view cPortalLoginAuthJSONStartMarker = "\",\"";
inline constexpr std::string_view cPortalLoginAuthJSONEndMarker = "\"],\"id\"";

// Further start options that carry a password: the access and settings passwords, and the
// log option whose sixth value is the password of the account the log file is written as.
inline constexpr std::string_view cAccessPasswordCommandLineMarker = "--setAccessPassword";
inline constexpr std::string_view cSettingsPasswordCommandLineMarker = "--setSettingsDialogPassword";
inline constexpr std::string_view cEnableLogCommandLineMarker = "--enableLog";

class LogCleaner {
public:
    // Runs every rule below in order, each on the result of the one before. Time and memory grow
    // linearly with the text, however often its markers repeat.
    static std::string cleanLogLine(std::string const& text);
    // The first `length` bytes of a longer text, cleaned: a value that the cut leaves open is
    // removed up to the cut, so no part of it survives.
    static std::string cleanLogLineStart(std::string_view text, size_t length);
    // A command line from its argument vector, each argument followed by a blank: the argument
    // after a password option (and the sixth after "--enableLog") is replaced whole, whatever it
    // holds; every other argument is cleaned as free text.
    static std::string cleanArguments(std::vector<std::string> const& arguments);
};

// Where an unquoted value ends.
enum class ValueEnd {
    NextOption, // a blank followed by a dash and a further character, a line break, or the end
    EndOfLine, // a line break or the end
};

// The removal methods. Each returns the text with the secrets it finds replaced.
// The n-th start marker at or after each trigger, up to and including the next end marker.
std::string removePasswordsFromRpcXml(
    std::string text, std::string_view trigger, std::string_view startMarker, std::string_view endMarker, int n);
// The quoted value whose opening quote stands at most three characters after each trigger.
std::string removeProxyPasswordInQuotes(std::string text, std::string_view trigger, std::string_view quote);
// The value after each trigger and one separator character, up to where it ends (ValueEnd) but
// never less than the cReplacement.size() characters after the separator; a value that already
// is cReplacement stays.
std::string fuzzyRemoveProxyPasswordWithoutQuotes(
    std::string text, std::string_view trigger, ValueEnd end = ValueEnd::NextOption);
// Everything after the first trigger and one further character.
std::string cleanWholeCommand(std::string text, std::string_view trigger, std::string_view replacement);

// Position of the n-th start marker at or after pos.
std::optional<size_t> findNthValueEntry(int n, std::string const& text, size_t pos, std::string_view startMarker);
// The text with that entry, start marker through end marker, replaced; unchanged when incomplete.
std::string removeNthValueEntry(
    int n, std::string const& text, size_t pos, std::string_view startMarker, std::string_view endMarker);

// The rules, in the order cleanLogLine applies them.
std::string cleanSerializableProxyLogin(std::string text);
std::string cleanCommandLine(std::string text);
std::string cleanAccessPasswords(std::string text);
std::string cleanEnableLogAccount(std::string text);
std::string cleanCapabilitiesServerXmlConfig(std::string text);
std::string cleanProxyXmlConfig(std::string text);
std::string cleanWebApiXmlObtainRootRights(std::string text);
std::string cleanWebApiParsingObtainRootRights(std::string text);
std::string cleanObtainRootRightsRequest(std::string text);
std::string cleanGetCredentialPropertiesRequest(std::string text);
std::string cleanOrderToJoinSessionRequest(std::string text);
std::string cleanChangeProxyLoginRequest(std::string text);
std::string cleanWebApiXmlInstallRemoteHost(std::string text);
std::string cleanWebApiParsingInstallRemoteHost(std::string text);
std::string cleanRefreshPortalLoginRequest(std::string text);
std::string cleanLoginPasswordFromAuthXML(std::string text);
std::string cleanJSONLogin(std::string text);

} // namespace hx
