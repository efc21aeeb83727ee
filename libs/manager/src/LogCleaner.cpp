#include "LogCleaner.h"

namespace hx {

namespace {

bool isLineBreak(char c)
{
    return c == '\n' || c == '\r';
}
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool startsWith(std::string const& text, size_t pos, std::string_view prefix)
{
    return text.compare(pos, prefix.size(), prefix) == 0;
}

// End of the value that starts at `start`. Quoted stretches and replacements already made belong
// to the value, so a blank and a dash inside them do not end it. Trailing blanks are left outside.
size_t valueEnd(std::string const& text, size_t start, ValueEnd end)
{
    bool inQuotes = false;
    size_t i = start;
    for (; i < text.size(); ++i) {
        char const c = text[i];
        if (isLineBreak(c))
            break;
        if (startsWith(text, i, cReplacement))
            i += cReplacement.size() - 1;
        else if (c == '"')
            inQuotes = !inQuotes;
        else if (!inQuotes && end == ValueEnd::NextOption && isBlank(c) && i + 2 < text.size() && text[i + 1] == '-'
            && !isBlank(text[i + 2]) && !isLineBreak(text[i + 2]))
            break;
    }
    while (i > start && isBlank(text[i - 1]))
        --i;
    return i;
}

// Replaces the value starting at `start` (after blanks) unless it is empty or already replaced.
void replaceValue(std::string& text, size_t start, ValueEnd end)
{
    while (start < text.size() && isBlank(text[start]))
        ++start;
    if (startsWith(text, start, cReplacement))
        return;
    size_t const stop = valueEnd(text, start, end);
    if (stop > start)
        text.replace(start, stop - start, cReplacement);
}

std::string cleanQuotedOrNot(std::string text, std::string_view trigger)
{
    text = removeProxyPasswordInQuotes(std::move(text), trigger, "\"");
    text = removeProxyPasswordInQuotes(std::move(text), trigger, "&quot;");
    return fuzzyRemoveProxyPasswordWithoutQuotes(std::move(text), trigger);
}

} // namespace

std::optional<size_t> findNthValueEntry(int n, std::string const& text, size_t pos, std::string_view startMarker)
{
    if (n < 1)
        return std::nullopt;
    size_t hit = text.find(startMarker, pos);
    for (int k = 1; k < n && hit != std::string::npos; ++k)
        hit = text.find(startMarker, hit + 1);
    if (hit == std::string::npos)
        return std::nullopt;
    return hit;
}

std::string removeNthValueEntry(
    int n, std::string const& text, size_t pos, std::string_view startMarker, std::string_view endMarker)
{
    auto const start = findNthValueEntry(n, text, pos, startMarker);
    if (!start)
        return text;
    size_t const end = text.find(endMarker, *start);
    if (end == std::string::npos)
        return text;
    std::string result = text;
    result.replace(*start, end + endMarker.size() - *start, cReplacement);
    return result;
}

std::string removePasswordsFromRpcXml(
    std::string text, std::string_view trigger, std::string_view startMarker, std::string_view endMarker, int n)
{
    for (size_t p = text.find(trigger); p != std::string::npos; p = text.find(trigger, p + 1))
        text = removeNthValueEntry(n, text, p, startMarker, endMarker);
    return text;
}

std::string removeProxyPasswordInQuotes(std::string text, std::string_view trigger, std::string_view quote)
{
    for (size_t p = text.find(trigger); p != std::string::npos; p = text.find(trigger, p + 1)) {
        size_t const open = text.find(quote, p);
        if (open == std::string::npos || open >= p + trigger.size() + 4)
            continue;
        size_t const close = text.find(quote, open + quote.size());
        if (close == std::string::npos)
            continue;
        text.replace(open, close + quote.size() - open, cReplacement);
    }
    return text;
}

std::string fuzzyRemoveProxyPasswordWithoutQuotes(std::string text, std::string_view trigger, ValueEnd end)
{
    for (size_t p = text.find(trigger); p != std::string::npos; p = text.find(trigger, p + 1)) {
        size_t const valueStart = p + trigger.size() + 1; // the separator stays
        if (valueStart < text.size())
            replaceValue(text, valueStart, end);
    }
    return text;
}

std::string cleanWholeCommand(std::string text, std::string_view trigger, std::string_view replacement)
{
    size_t const p = text.find(trigger);
    if (p == std::string::npos)
        return text;
    text.resize(std::min(text.size(), p + trigger.size() + 1));
    text += replacement;
    return text;
}

std::string cleanSerializableProxyLogin(std::string text)
{
    return removePasswordsFromRpcXml(
        std::move(text), cSerializableProxyLoginMarker, cStringValueStartMarker, cStringValueEndMarker, 3);
}

std::string cleanCommandLine(std::string text)
{
    return cleanQuotedOrNot(std::move(text), cProxyPasswordCommandLineMarker);
}

std::string cleanAccessPasswords(std::string text)
{
    text = cleanQuotedOrNot(std::move(text), cAccessPasswordCommandLineMarker);
    return cleanQuotedOrNot(std::move(text), cSettingsPasswordCommandLineMarker);
}

std::string cleanEnableLogAccount(std::string text)
{
    // Values: destinations, level, file, account user, domain, password. The file name may hold
    // unquoted blanks, so everything from the sixth word to the end of the option goes.
    constexpr int cPasswordValue = 6;
    auto const isSeparator = [](char c) { return isBlank(c) || c == ',' || c == ';'; };
    for (size_t p = text.find(cEnableLogCommandLineMarker); p != std::string::npos;
         p = text.find(cEnableLogCommandLineMarker, p + 1)) {
        size_t i = p + cEnableLogCommandLineMarker.size();
        if (i >= text.size() || !isBlank(text[i]))
            continue;
        for (int value = 1;; ++value) {
            while (i < text.size() && isSeparator(text[i]))
                ++i;
            if (i >= text.size() || isLineBreak(text[i])
                || (text[i] == '-' && i + 1 < text.size() && !isBlank(text[i + 1])))
                break;
            if (value == cPasswordValue) {
                replaceValue(text, i, ValueEnd::NextOption);
                break;
            }
            if (text[i] == '"') {
                size_t const close = text.find('"', i + 1);
                i = close == std::string::npos ? text.size() : close + 1;
            } else {
                while (i < text.size() && !isSeparator(text[i]) && !isLineBreak(text[i]))
                    ++i;
            }
        }
    }
    return text;
}

std::string cleanCapabilitiesServerXmlConfig(std::string text)
{
    return removeProxyPasswordInQuotes(std::move(text), cProxyPasswordInListMarker, "'");
}

std::string cleanProxyXmlConfig(std::string text)
{
    return removePasswordsFromRpcXml(
        std::move(text), cProxyPasswordInXmlConfigMarker, cArrayValueStartMarker, cArrayValueEndMarker, 1);
}

std::string cleanWebApiXmlObtainRootRights(std::string text)
{
    return removePasswordsFromRpcXml(std::move(text), cObtainRootRightsInXmlMarkerQuoted, cArrayValueStartMarkerQuoted,
        cArrayValueEndMarkerQuoted, 1);
}

std::string cleanWebApiParsingObtainRootRights(std::string text)
{
    // The arguments run to the end of the line; all of them may be secret.
    return fuzzyRemoveProxyPasswordWithoutQuotes(
        std::move(text), cObtainRootRightsInParseLogMarker, ValueEnd::EndOfLine);
}

std::string cleanObtainRootRightsRequest(std::string text)
{
    return removePasswordsFromRpcXml(
        std::move(text), cObtainRootRightsMarker, cStringValueStartMarker, cStringValueEndMarker, 3);
}

std::string cleanGetCredentialPropertiesRequest(std::string text)
{
    return removePasswordsFromRpcXml(
        std::move(text), cGetCredentialPropertiesRequestMarker, cStringValueStartMarker, cStringValueEndMarker, 2);
}

std::string cleanOrderToJoinSessionRequest(std::string text)
{
    return removePasswordsFromRpcXml(
        std::move(text), cOrderToJoinSessionRequestMarker, cStringValueStartMarker, cStringValueEndMarker, 2);
}

std::string cleanChangeProxyLoginRequest(std::string text)
{
    return removePasswordsFromRpcXml(
        std::move(text), cChangeProxyLoginRequestMarker, cStringValueStartMarker, cStringValueEndMarker, 3);
}

std::string cleanWebApiXmlInstallRemoteHost(std::string text)
{
    return removePasswordsFromRpcXml(std::move(text), cInstallRemoteHostInXmlMarkerQuoted, cArrayValueStartMarkerQuoted,
        cArrayValueEndMarkerQuoted, 1);
}

std::string cleanWebApiParsingInstallRemoteHost(std::string text)
{
    return cleanWholeCommand(std::move(text), cInstallRemoteHostInParseLogMarker, cReplacement);
}

std::string cleanRefreshPortalLoginRequest(std::string text)
{
    return removePasswordsFromRpcXml(
        std::move(text), cRefreshPortalLoginRequestMarker, cStringValueStartMarker, cStringValueEndMarker, 2);
}

std::string cleanLoginPasswordFromAuthXML(std::string text)
{
    return removePasswordsFromRpcXml(
        std::move(text), cPortalLoginAuthMarker, cPortalLoginAuthStartPWMarker, cPortalLoginAuthEndPWMarker, 1);
}

std::string cleanJSONLogin(std::string text)
{
    return removePasswordsFromRpcXml(
        std::move(text), cPortalLoginAuthJSONMarker, cPortalLoginAuthJSONStartMarker, cPortalLoginAuthJSONEndMarker, 2);
}

std::string LogCleaner::cleanLogLine(std::string const& text)
{
    using Rule = std::string (*)(std::string);
    static constexpr Rule rules[] = {
        cleanSerializableProxyLogin,
        cleanCommandLine,
        cleanAccessPasswords,
        cleanEnableLogAccount,
        cleanCapabilitiesServerXmlConfig,
        cleanProxyXmlConfig,
        cleanWebApiXmlObtainRootRights,
        cleanWebApiParsingObtainRootRights,
        cleanObtainRootRightsRequest,
        cleanGetCredentialPropertiesRequest,
        cleanOrderToJoinSessionRequest,
        cleanChangeProxyLoginRequest,
        cleanWebApiXmlInstallRemoteHost,
        cleanWebApiParsingInstallRemoteHost,
        cleanRefreshPortalLoginRequest,
        cleanLoginPasswordFromAuthXML,
        cleanJSONLogin,
    };
    std::string result = text;
    for (Rule rule : rules)
        result = rule(std::move(result));
    return result;
}

} // namespace hx
