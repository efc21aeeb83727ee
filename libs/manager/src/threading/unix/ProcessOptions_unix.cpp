#include "threading/ProcessOptions.h"

#include "FullLog.h"
#include "PlatformInfo.h"
#include "io/Path.h"
#include "threading/Thread.h"

#include <ostream>
#include <utility>

namespace hx::threading {

void LaunchDescription::setCommandLine(std::string const& text)
{
    mArguments.clear();
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (char c : text) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                word += c;
        } else if (isQuotation(c)) {
            quote = c;
            inWord = true;
        } else if (c == ' ') {
            if (inWord)
                mArguments.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        mArguments.push_back(std::move(word));
}

void LaunchDescription::setCommandLine(char* const* words)
{
    mArguments.clear();
    for (; words && *words; ++words) {
        std::string word(*words);
        if (word.size() >= 2 && isQuotation(word.front()) && word.back() == word.front())
            word = word.substr(1, word.size() - 2);
        mArguments.push_back(std::move(word));
    }
}

void LaunchDescription::set_handles(int stdIn, int stdOut, int stdErr)
{
    mStdIn = stdIn;
    mStdOut = stdOut;
    mStdErr = stdErr;
}

void LaunchDescription::clearLaunchDescription()
{
    mProcessName.clear();
    mArguments.clear();
    mWorkingDirectory.clear();
}

bool isQuotation(char c)
{
    return c == '\'' || c == '"';
}

std::string removeQuotationMarks(std::string const& text)
{
    size_t begin = !text.empty() && isQuotation(text.front()) ? 1 : 0;
    size_t end = text.size() > begin && isQuotation(text.back()) ? text.size() - 1 : text.size();
    return text.substr(begin, end - begin);
}

std::string addQuotationMarks(std::string const& text)
{
    if (text.empty())
        return text;
    // Appended piece by piece: `"\"" + ... + "\""` draws a false -Wrestrict from GCC 12 at -O3.
    std::string quoted(1, '"');
    quoted += removeQuotationMarks(text);
    quoted += '"';
    return quoted;
}

ProcessOptions::ProcessOptions(std::string const& executable, std::string const& commandLine,
    APPLICATION_CREATION_FLAGS flags, LOGON_SESSION_ID session, std::string const& desktop,
    std::string const& workingDir, std::string const& user, std::string const& domain, std::string const& password,
    VISTA_ELEVATION_TYPE elevation, unsigned value1, unsigned value2, unsigned value3)
{
    configure(executable, commandLine, flags, session, desktop, workingDir, user, domain, password, elevation, value1,
        value2, value3);
}

ProcessOptions::ProcessOptions(long)
    : mConsoleSession(SessionId0)
{
    HX_LOG(LogError) << "TODO: needs implementation ... " << std::endl;
}

ProcessOptions::ProcessOptions(ProcessOptions const& other)
    : LaunchDescription()
{
    copyFields(other);
    fillSuperOptions();
}

ProcessOptions& ProcessOptions::operator=(ProcessOptions const& other)
{
    if (this != &other) {
        copyFields(other);
        fillSuperOptions();
    }
    return *this;
}

void ProcessOptions::copyFields(ProcessOptions const& other)
{
    mConsoleSession = other.mConsoleSession;
    mExecutable = other.mExecutable;
    mCommandLine = other.mCommandLine;
    mDesktop = other.mDesktop;
    mWorkingDir = other.mWorkingDir;
    mUser = other.mUser;
    mDomain = other.mDomain;
    mPassword = other.mPassword;
    mMatchValue1 = other.mMatchValue1;
    mMatchValue2 = other.mMatchValue2;
    mMatchValue3 = other.mMatchValue3;
    mElevationType = other.mElevationType;
    mApplicationFlags = other.mApplicationFlags;
}

void ProcessOptions::configure(std::string const& executable, std::string const& commandLine,
    APPLICATION_CREATION_FLAGS flags, LOGON_SESSION_ID session, std::string const& desktop,
    std::string const& workingDir, std::string const& user, std::string const& domain, std::string const& password,
    VISTA_ELEVATION_TYPE elevation, unsigned value1, unsigned value2, unsigned value3)
{
    mExecutable = hx::basic_service::expandEnvironmentStrings(executable);
    mCommandLine = commandLine;
    // The program's own name leads the command line, taken before its quotation marks go.
    if (!mExecutable.empty())
        mCommandLine = hx::io::Path(mExecutable, true).GetFile() + " " + mCommandLine;
    mConsoleSession = session;
    mDesktop = desktop;
    mWorkingDir = workingDir;
    mUser = user;
    mDomain = domain;
    mPassword = password;
    mElevationType = elevation;
    mMatchValue1 = value1;
    mMatchValue2 = value2;
    mMatchValue3 = value3;
    mApplicationFlags = flags;
    mExecutable = removeQuotationMarks(mExecutable);
    fillSuperOptions();
}

void ProcessOptions::fillSuperOptions()
{
    clearLaunchDescription();
    if (!mExecutable.empty()) {
        size_t const start = argumentsStart();
        std::string rest = start == std::string::npos ? std::string() : mCommandLine.substr(start);
        setCommandLine(addQuotationMarks(mExecutable) + " " + rest);
        setProcessName(mExecutable);
    } else {
        setCommandLine(mCommandLine);
    }
    if (!mWorkingDir.empty())
        setWorkingDirectory(mWorkingDir);
}

size_t ProcessOptions::argumentsStart() const
{
    std::string const name = hx::io::Path(mExecutable, true).GetFile();
    std::string const& line = mCommandLine;
    if (!name.empty()) {
        // A name given in quotation marks keeps them in the command line.
        size_t at = !line.empty() && isQuotation(line[0]) && line.compare(1, name.size(), name) == 0 ? 1 : 0;
        if (line.compare(at, name.size(), name) == 0) {
            at += name.size();
            if (at < line.size() && isQuotation(line[at]))
                ++at;
            if (at == line.size())
                return std::string::npos;
            if (line[at] == ' ')
                return at + 1;
        }
    }
    size_t const blank = line.find(' ');
    return blank == std::string::npos ? blank : blank + 1;
}

namespace {

// Both sides set and different: a mismatch; both set and equal: one more criterion compared.
enum class Compared { Skipped, Matched, Differs };

template <class T> Compared compare(T const& a, T const& b, bool aSet, bool bSet)
{
    if (!aSet || !bSet)
        return Compared::Skipped;
    return a == b ? Compared::Matched : Compared::Differs;
}

Compared compareTexts(std::string const& a, std::string const& b)
{
    return compare(a, b, !a.empty(), !b.empty());
}

int32_t translatedSession(LOGON_SESSION_ID session)
{
    if (session == CurrentSessionId)
        return getSession(static_cast<long>(GetCurrentProcessID()));
    if (session == ActiveConsoleSessionId)
        return getConsoleSession();
    return session;
}

} // namespace

hx::ErrorID ProcessOptions::equals(ProcessOptions const& other) const
{
    struct Account {
        std::string user;
        std::string domain;
    };
    Account sides[2] = { { mUser, mDomain }, { other.mUser, other.mDomain } };
    Account found;
    if (getUserAndDomainFromSession(CurrentSessionId, found.user, found.domain) == hx::NoError) {
        for (Account& side : sides) {
            if (side.user == cLOGON_USER)
                side = found;
            else if (side.user == cSYSTEM)
                side.domain = found.domain;
        }
    }
    found = Account();
    if (getUserAndDomainFromSession(ActiveConsoleSessionId, found.user, found.domain) == hx::NoError) {
        for (Account& side : sides) {
            if (side.user == cCONSOLE_LOGON_USER)
                side = found;
        }
    }

    int matches = 0;
    auto step = [&matches](Compared result) {
        matches += result == Compared::Matched ? 1 : 0;
        return result == Compared::Differs;
    };
    if (step(compareTexts(sides[0].user, sides[1].user)) || step(compareTexts(sides[0].domain, sides[1].domain)))
        return hx::hx_DoesNotMatch;
    if (step(compareTexts(mPassword, other.mPassword)))
        return hx::sl_WrongProxyCredentials;
    int32_t session1 = translatedSession(mConsoleSession);
    int32_t session2 = translatedSession(other.mConsoleSession);
    if (step(compare(session1, session2, session1 >= 0, session2 >= 0)))
        return hx::sl_WrongID;
    if (step(compare(mElevationType, other.mElevationType, mElevationType != ElevationTypeDefault,
            other.mElevationType != ElevationTypeDefault)))
        return hx::hx_DoesNotMatch;
    if (!mExecutable.empty() && !other.mExecutable.empty()
        && step(compare(
            hx::io::Path(mExecutable, true).GetFile(), hx::io::Path(other.mExecutable, true).GetFile(), true, true)))
        return hx::hx_DoesNotMatch;
    for (auto [mine, theirs] : { std::pair { mMatchValue1, other.mMatchValue1 },
             std::pair { mMatchValue3, other.mMatchValue3 }, std::pair { mMatchValue2, other.mMatchValue2 } }) {
        if (step(compare(mine, theirs, mine != 0, true)))
            return hx::hx_DoesNotMatch;
    }
    return matches > 0 ? hx::NoError : hx::hx_WrongParameter;
}

CommandLineConstructor::CommandLineConstructor(std::string const& first)
    : mWords { first }
{
}

char** CommandLineConstructor::commandLine()
{
    mArgv = std::make_unique<char*[]>(mWords.size() + 1);
    for (size_t i = 0; i < mWords.size(); ++i)
        mArgv[i] = mWords[i].data();
    mArgv[mWords.size()] = nullptr;
    return mArgv.get();
}

void CommandLineConstructor::dump(std::ostream& out) const
{
    for (size_t i = 0; i < mWords.size(); ++i)
        out << (i ? " " : "") << mWords[i];
}

std::ostream& operator<<(std::ostream& out, CommandLineConstructor const& words)
{
    words.dump(out);
    return out;
}

} // namespace hx::threading
