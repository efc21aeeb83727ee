#include "startup/Templates/ConfiguratorPasswords.h"

#include "FullLog.h"
#include "StartVocabulary.h"
#include "command_line/commandLineOptions.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace application::controller {

namespace {

// A password file holds one line; more is not read.
constexpr size_t cMostPasswordFileBytes = 4096;

std::string withoutLineEnd(std::string line)
{
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// The file's name as a refusal's one line shows it: a quote left open on the command line carries
// a line end into the name, and a control character would break the line it is logged in.
std::string shownPath(std::string const& path)
{
    std::string shown;
    for (unsigned char const c : path) {
        if (c >= 0x20 && c != 0x7f) {
            shown += char(c);
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
        shown += escaped;
    }
    return shown;
}

char const* passwordFileRefusal(struct stat const& status)
{
    if (!S_ISREG(status.st_mode))
        return "not a regular file";
    if (status.st_uid != geteuid())
        return "not the running user's";
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return "others may read or write it";
    return nullptr;
}

// Logs the refusal once and hands its line to the caller.
hx::ErrorID refusePassword(hx::ErrorID error, std::string const& line, std::string* refusal)
{
    HX_LOG(LogError) << line << std::endl;
    if (refusal)
        *refusal = line;
    return error;
}

// One password from its option or its file option; nothing when neither is given.
hx::ErrorID readConfiguratorPassword(hx::commandLineInterface& commandLine, char const* option, char const* fileOption,
    std::istream& standardInput, std::optional<std::string>* password, std::string* refusal)
{
    bool const asText = hx::hasOptionString(commandLine, option);
    bool const asFile = hx::hasOptionString(commandLine, fileOption);
    if (asText && asFile)
        return refusePassword(hx::hx_WrongParameter,
            std::string("the password of '") + option + "' is given twice, as text and in '" + fileOption
                + "': nothing is set",
            refusal);
    if (asFile) {
        std::string line;
        hx::ErrorID const error = ConfiguratorPasswords::readOwnerOnlyFile(
            hx::getFirstOptionString(commandLine, fileOption, ""), &line, refusal);
        if (error != hx::NoError)
            return error;
        *password = line;
        return hx::NoError;
    }
    if (!asText)
        return hx::NoError;
    std::string const value = hx::getFirstOptionString(commandLine, option, "");
    // An option whose value the next option took the place of would set an empty password.
    if (value.empty())
        return refusePassword(hx::hx_WrongParameter,
            std::string("the password of '") + option + "' is missing (give '-' to read it from standard input, or '"
                + fileOption + "'): nothing is set",
            refusal);
    // A quote left open on the command line takes a line end into the value; no dialog could type it.
    if (value.find_first_of("\r\n") != std::string::npos)
        return refusePassword(hx::hx_WrongParameter,
            std::string("the password of '") + option + "' holds a line end (a quote left open?): nothing is set",
            refusal);
    if (value != ConfiguratorPasswords::cFromStandardInput) {
        HX_LOG(LogWarning) << "the password of '" << option
                           << "' was given on the command line, where every local user can read it; give '-' "
                              "(standard input) or '"
                           << fileOption << "' instead" << std::endl;
        *password = value;
        return hx::NoError;
    }
    std::string line;
    if (!std::getline(standardInput, line))
        return refusePassword(hx::hx_WrongParameter,
            std::string("standard input ended before the password of '") + option + "': nothing is set", refusal);
    *password = withoutLineEnd(line + "\n");
    return hx::NoError;
}

} // namespace

hx::ErrorID ConfiguratorPasswords::read(hx::commandLineInterface& commandLine, std::istream& standardInput,
    ConfiguratorPasswords* passwords, std::string* refusal)
{
    ConfiguratorPasswords read;
    hx::ErrorID error = readConfiguratorPassword(commandLine, tavolux::cSettingsDialogPassword,
        cSettingsDialogPasswordFile, standardInput, &read.settingsDialog, refusal);
    if (error == hx::NoError)
        error = readConfiguratorPassword(
            commandLine, tavolux::cAccessPassword, cAccessPasswordFile, standardInput, &read.access, refusal);
    *passwords = error == hx::NoError ? read : ConfiguratorPasswords();
    return error;
}

hx::ErrorID ConfiguratorPasswords::readOwnerOnlyFile(std::string const& path, std::string* line, std::string* refusal)
{
    line->clear();
    int const handle = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (handle < 0) {
        bool const link = errno == ELOOP;
        return refusePassword(link ? hx::hx_AccessDenied : hx::hx_DoesNotExists,
            "password file refused: " + shownPath(path) + (link ? " (a symbolic link)" : " (cannot be opened)"),
            refusal);
    }
    struct stat status { };
    char const* const why = fstat(handle, &status) != 0 ? "cannot be examined" : passwordFileRefusal(status);
    if (why) {
        ::close(handle);
        return refusePassword(
            hx::hx_AccessDenied, "password file refused: " + shownPath(path) + " (" + why + ")", refusal);
    }
    std::string content(cMostPasswordFileBytes, '\0');
    size_t done = 0;
    while (done < content.size()) {
        ssize_t const n = ::read(handle, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::close(handle);
    content.resize(done);
    *line = withoutLineEnd(content.substr(0, content.find('\n')) + "\n");
    return hx::NoError;
}

} // namespace application::controller
