#include "LogCleaner.h"

#include "str_utils.h"

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

namespace hx {

namespace {

using TextSpan = std::pair<size_t, size_t>; // [first, second) of the text becomes cReplacement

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

// The first occurrence of a marker at or after a position that never moves back: the stretch
// before the last hit is not searched again, so a whole pass over the text stays linear.
class Finder {
public:
    Finder(std::string const& text, std::string_view marker)
        : mText(text)
        , mMarker(marker)
    {
    }

    size_t next(size_t from)
    {
        if (!mSearched || from < mFrom || (mHit != std::string::npos && mHit < from)) {
            mSearched = true;
            mFrom = from;
            mHit = mText.find(mMarker, from);
        }
        return mHit;
    }

private:
    std::string const& mText;
    std::string_view mMarker;
    bool mSearched = false;
    size_t mFrom = 0;
    size_t mHit = std::string::npos;
};

// The occurrences of a marker, each also where it overlaps the one before, from a position that
// never moves back; keeps only those still ahead.
class Occurrences {
public:
    Occurrences(std::string const& text, std::string_view marker)
        : mText(text)
        , mMarker(marker)
    {
    }

    // The k-th occurrence (0 the first) at or after `from`.
    std::optional<size_t> nth(size_t from, size_t k)
    {
        while (!mAhead.empty() && mAhead.front() < from)
            mAhead.pop_front();
        if (mAhead.empty())
            mScanFrom = std::max(mScanFrom, from);
        while (mAhead.size() <= k && !mExhausted) {
            size_t const hit = mText.find(mMarker, mScanFrom);
            if (hit == std::string::npos) {
                mExhausted = true;
                break;
            }
            mAhead.push_back(hit);
            mScanFrom = hit + 1;
        }
        return k < mAhead.size() ? std::optional<size_t>(mAhead[k]) : std::nullopt;
    }

private:
    std::string const& mText;
    std::string_view mMarker;
    std::deque<size_t> mAhead;
    size_t mScanFrom = 0;
    bool mExhausted = false;
};

// The triggers of a rule in the text as its earlier replacements left it. A replacement never
// forms a marker with the text around it (cReplacement holds no quote, ampersand, slash or
// letter that a marker starts or ends with), so these are the triggers of the original text that
// no replacement swallowed, even in part.
class Triggers {
public:
    Triggers(std::string const& text, std::string_view trigger, std::vector<TextSpan> const& regions)
        : mFinder(text, trigger)
        , mLength(trigger.size())
        , mRegions(regions)
    {
    }

    size_t next()
    {
        for (;;) {
            mAt = mFinder.next(mStarted ? mAt + 1 : 0);
            mStarted = true;
            if (mAt == std::string::npos)
                return mAt;
            while (mRegion < mRegions.size() && mRegions[mRegion].second <= mAt)
                ++mRegion;
            if (mRegion == mRegions.size() || mRegions[mRegion].first >= mAt + mLength)
                return mAt;
        }
    }

    // The first replacement that ends after the trigger last answered.
    size_t regionAfter() const { return mRegion; }

private:
    Finder mFinder;
    size_t mLength;
    std::vector<TextSpan> const& mRegions;
    size_t mAt = 0;
    bool mStarted = false;
    size_t mRegion = 0;
};

// The text with each region replaced; regions are in order, and overlapping ones go as one.
std::string replaceRegions(std::string text, std::vector<TextSpan> const& regions)
{
    if (regions.empty())
        return text;
    std::string result;
    result.reserve(text.size());
    size_t copied = 0;
    for (size_t i = 0; i < regions.size();) {
        size_t const first = std::max(regions[i].first, copied);
        size_t last = regions[i].second;
        for (++i; i < regions.size() && regions[i].first < last; ++i)
            last = std::max(last, regions[i].second);
        result.append(text, copied, first - copied);
        result += cReplacement;
        copied = last;
    }
    result.append(text, copied, std::string::npos);
    return result;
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

// The value after a trigger's separator at `from` (blanks skipped), unless it is empty or
// already replaced. Where the value ends can only be guessed in free text (a password may hold
// " -" or a line break), so at least the cFixedWidth characters from `from` go with it, and a
// replacement or a UTF-8 character that this would cut into goes whole.
std::optional<TextSpan> valueRegion(std::string const& text, size_t from, ValueEnd end)
{
    constexpr size_t cFixedWidth = cReplacement.size();
    size_t start = from;
    while (start < text.size() && isBlank(text[start]))
        ++start;
    if (start >= text.size() || startsWith(text, start, cReplacement))
        return std::nullopt;
    size_t stop
        = std::utf8BoundaryAfter(text, std::max(valueEnd(text, start, end), std::min(text.size(), from + cFixedWidth)));
    size_t const near = std::max(start, stop + 1 - std::min(stop + 1, cFixedWidth));
    size_t const cut = std::string_view(text).substr(near, stop - near + cFixedWidth - 1).find(cReplacement);
    if (cut != std::string::npos && near + cut < stop)
        stop = near + cut + cReplacement.size();
    return TextSpan { start, stop };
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
    // Each trigger counts the start markers of the text as the replacements before it left it.
    // Every replacement lies beyond the ones before, and fewer than n intact start markers lie
    // between a later trigger and the end of the last replacement: those its own trigger counted
    // (`counted`). Beyond that end the text is untouched, so one pass over it suffices.
    if (n < 1)
        return text;
    size_t const needed = size_t(n);
    std::vector<TextSpan> regions;
    Triggers triggers(text, trigger, regions);
    Occurrences starts(text, startMarker);
    Finder ends(text, endMarker);
    std::vector<size_t> counted;
    std::vector<size_t> found;
    for (size_t p = triggers.next(); p != std::string::npos; p = triggers.next()) {
        size_t const untouched = regions.empty() ? 0 : regions.back().second;
        found.clear();
        for (size_t marker : counted)
            if (marker >= p)
                found.push_back(marker);
        for (size_t k = 0; found.size() < needed; ++k) {
            auto const marker = starts.nth(std::max(p, untouched), k);
            if (!marker)
                break;
            found.push_back(*marker);
        }
        if (found.size() < needed)
            break; // later triggers see no more start markers than this one
        size_t const start = found.back();
        size_t const end = ends.next(start);
        if (end == std::string::npos)
            break;
        regions.push_back({ start, end + endMarker.size() });
        counted.clear();
        for (size_t i = 0; i + 1 < found.size(); ++i)
            if (found[i] + startMarker.size() <= start)
                counted.push_back(found[i]);
    }
    return replaceRegions(std::move(text), regions);
}

std::string removeProxyPasswordInQuotes(std::string text, std::string_view trigger, std::string_view quote)
{
    // A replacement starts at the first quote after its trigger, so no intact quote lies between
    // a later trigger and the end of the last replacement. The opening quote's distance from the
    // trigger counts each replacement between them as the text it became.
    size_t const reach = trigger.size() + 4;
    std::vector<TextSpan> regions;
    Triggers triggers(text, trigger, regions);
    Finder opening(text, quote);
    Finder closing(text, quote);
    for (size_t p = triggers.next(); p != std::string::npos; p = triggers.next()) {
        size_t const untouched = regions.empty() ? 0 : regions.back().second;
        size_t const open = opening.next(std::max(p, untouched));
        if (open == std::string::npos)
            break;
        size_t distance = 0;
        size_t at = p;
        for (size_t r = triggers.regionAfter(); r < regions.size() && distance < reach; ++r) {
            distance += regions[r].first - at + cReplacement.size();
            at = regions[r].second;
        }
        if (distance + (open - at) >= reach)
            continue;
        size_t const close = closing.next(open + quote.size());
        if (close == std::string::npos)
            break;
        regions.push_back({ open, close + quote.size() });
    }
    return replaceRegions(std::move(text), regions);
}

std::string fuzzyRemoveProxyPasswordWithoutQuotes(std::string text, std::string_view trigger, ValueEnd end)
{
    std::vector<TextSpan> regions;
    Triggers triggers(text, trigger, regions);
    for (size_t p = triggers.next(); p != std::string::npos; p = triggers.next()) {
        size_t const valueStart = p + trigger.size() + 1; // the separator stays
        if (valueStart >= text.size())
            continue;
        if (auto const region = valueRegion(text, valueStart, end))
            regions.push_back(*region);
    }
    return replaceRegions(std::move(text), regions);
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
    std::vector<TextSpan> regions;
    Triggers triggers(text, cEnableLogCommandLineMarker, regions);
    for (size_t p = triggers.next(); p != std::string::npos; p = triggers.next()) {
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
                if (auto const region = valueRegion(text, i, ValueEnd::NextOption))
                    regions.push_back(*region);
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
    // A trigger inside a quoted file name may find its password inside a region of the trigger
    // before it; the regions then overlap and go as one.
    std::sort(regions.begin(), regions.end());
    return replaceRegions(std::move(text), regions);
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

std::string LogCleaner::cleanLogLineStart(std::string_view text, size_t length)
{
    if (text.size() <= length)
        return cleanLogLine(std::string(text));
    // Closes whatever value the cut leaves open: a line break ends an unquoted value, then every
    // quote and end marker. None of it starts a value or forms a trigger.
    static constexpr std::string_view cClosers = "\n\"'&quot;/></Val>&lt;/Val&gt;</password>\"],\"id\"";
    std::string cleaned = cleanLogLine(std::string(text.substr(0, length)).append(cClosers));
    // What a replacement left of the closers is their end, right after that replacement.
    for (size_t k = cClosers.size(); k > 0; --k) {
        std::string_view const rest = cClosers.substr(cClosers.size() - k);
        std::string_view const head(cleaned.data(), cleaned.size() - std::min(cleaned.size(), k));
        if (std::string_view(cleaned).ends_with(rest) && (k == cClosers.size() || head.ends_with(cReplacement))) {
            cleaned.erase(cleaned.size() - k);
            break;
        }
    }
    return cleaned;
}

std::string LogCleaner::cleanArguments(std::vector<std::string> const& arguments)
{
    constexpr size_t cEnableLogPassword = 6;
    auto const isOption = [](std::string const& argument) { return argument.size() >= 2 && argument[0] == '-'; };
    std::string line;
    size_t toPassword = 0; // arguments to go up to the one that holds a password
    for (std::string const& argument : arguments) {
        if (toPassword == 1) {
            line.append(cReplacement).append(" ");
            toPassword = 0;
            continue;
        }
        // The values of "--enableLog" end at the next option.
        if (toPassword > 1)
            toPassword = isOption(argument) ? 0 : toPassword - 1;
        line.append(cleanLogLine(argument)).append(" ");
        if (argument == cProxyPasswordCommandLineMarker || argument == cAccessPasswordCommandLineMarker
            || argument == cSettingsPasswordCommandLineMarker)
            toPassword = 1;
        else if (argument == cEnableLogCommandLineMarker)
            toPassword = cEnableLogPassword;
    }
    return line;
}

} // namespace hx
