#include "command_line/commandLineOptions.h"

#include "command_line/commandLineInterface.h"

#include <strings.h>
#include <unistd.h>
#include <vector>

namespace hx {

namespace {

void declareOnce(commandLineInterface& cli, std::string const& name, commandLineArgument const* slot)
{
    if (cli.hasArgument(name))
        return;
    if (slot)
        cli.addArgument(name, name.c_str(), CL_UNIQUE, *slot);
    else
        cli.addArgument(name, name.c_str(), CL_UNIQUE);
}

void declareText(commandLineInterface& cli, std::string const& name)
{
    cLArgString const slot("");
    declareOnce(cli, name, &slot);
}

// The first value of the occurrence, when it has a value slot.
commandLineArgument const* firstSlot(CL_CLUSTER const* occurrence)
{
    if (!occurrence || occurrence->mArgs.empty())
        return nullptr;
    return occurrence->mArgs.front().get();
}

// The first or the last occurrence's text, or the fallback.
std::string optionString(commandLineInterface& cli, std::string const& name, std::string const& fallback, bool last)
{
    threading::ScopedLock guard(cli);
    declareText(cli, name);
    CL_CLUSTER const* found = cli.getArgumentList(name, 0);
    for (size_t i = 1; last && found; ++i) {
        CL_CLUSTER const* next = cli.getArgumentList(name, i);
        if (!next)
            break;
        found = next;
    }
    commandLineArgument const* value = firstSlot(found);
    return value ? value->strValue() : fallback;
}

// Asks the process-wide parser, or gives `absent` while it is unset.
template <class Result, class Ask> Result onGlobal(Result absent, Ask ask)
{
    commandLineInterface* cli = commandLineInterface::globalInstance();
    return cli ? ask(*cli) : absent;
}

std::string orEmpty(char const* text)
{
    return text ? text : "";
}

} // namespace

bool hasOption(commandLineInterface& cli, std::string const& name)
{
    threading::ScopedLock guard(cli);
    declareOnce(cli, name, nullptr);
    return cli.getArgumentList(name, 0) != nullptr;
}

bool hasOption(std::string const& name)
{
    return onGlobal(false, [&](commandLineInterface& cli) { return hasOption(cli, name); });
}

bool hasOptionString(commandLineInterface& cli, std::string const& name)
{
    threading::ScopedLock guard(cli);
    declareText(cli, name);
    return cli.getArgumentList(name, 0) != nullptr;
}

bool hasOptionString(std::string const& name)
{
    return onGlobal(false, [&](commandLineInterface& cli) { return hasOptionString(cli, name); });
}

int64_t getOptionInt(commandLineInterface& cli, std::string const& name, int fallback)
{
    threading::ScopedLock guard(cli);
    cLArgInteger const slot(-1);
    declareOnce(cli, name, &slot);
    commandLineArgument const* value = firstSlot(cli.getArgumentList(name, 0));
    return value ? value->intValue() : fallback;
}

int64_t getOptionInt(std::string const& name, int fallback)
{
    return onGlobal(int64_t(fallback), [&](commandLineInterface& cli) { return getOptionInt(cli, name, fallback); });
}

std::string getFirstOptionString(commandLineInterface& cli, std::string const& name, std::string const& fallback)
{
    return optionString(cli, name, fallback, false);
}

std::string getFirstOptionString(commandLineInterface& cli, std::string const& name, char const* fallback)
{
    return optionString(cli, name, orEmpty(fallback), false);
}

std::string getFirstOptionString(std::string const& name, std::string const& fallback)
{
    return onGlobal(fallback, [&](commandLineInterface& cli) { return optionString(cli, name, fallback, false); });
}

std::string getFirstOptionString(std::string const& name, char const* fallback)
{
    return getFirstOptionString(name, orEmpty(fallback));
}

std::string getLastOptionString(commandLineInterface& cli, std::string const& name, std::string const& fallback)
{
    return optionString(cli, name, fallback, true);
}

std::string getLastOptionString(commandLineInterface& cli, std::string const& name, char const* fallback)
{
    return optionString(cli, name, orEmpty(fallback), true);
}

std::string getLastOptionString(std::string const& name, std::string const& fallback)
{
    return onGlobal(fallback, [&](commandLineInterface& cli) { return optionString(cli, name, fallback, true); });
}

std::string getLastOptionString(std::string const& name, char const* fallback)
{
    return getLastOptionString(name, orEmpty(fallback));
}

std::string getIDFromBundleName(commandLineInterface& cli, std::string const& name, std::string const& fallback)
{
    declareText(cli, name);
    std::string const id = extractIDFromPath();
    return id.empty() ? fallback : id;
}

std::string extractIDFromPath(std::string const& executablePath)
{
    // The folder that holds the executable.
    size_t const end = executablePath.rfind('/');
    if (end == std::string::npos || end == 0)
        return {};
    size_t const slash = executablePath.rfind('/', end - 1);
    size_t const first = slash == std::string::npos ? 0 : slash + 1;
    std::string const folder = executablePath.substr(first, end - first);
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t dot = folder.find('.');; dot = folder.find('.', start)) {
        parts.push_back(folder.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    std::string id;
    for (size_t i = 0; i + 1 < parts.size(); ++i)
        if (strcasecmp(parts[i].c_str(), "c") == 0)
            id = parts[i + 1];
    return id;
}

std::string extractIDFromPath()
{
    std::vector<char> buffer(4096);
    ssize_t const length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size())
        return {};
    return extractIDFromPath(std::string(buffer.data(), static_cast<size_t>(length)));
}

} // namespace hx
