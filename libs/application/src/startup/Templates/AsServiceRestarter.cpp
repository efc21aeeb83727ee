#include "startup/Templates/AsServiceRestarter.h"

#include "FullLog.h"
#include "threading/LogonSession.h"
#include "threading/ProcessTools.h"

#include <list>
#include <pwd.h>

namespace application::controller {

namespace {

char const* const cRootServiceUnit = "rezevi-zara.service";
char const* const cRemoteHostUnit = "rezevi-zara-agent.service";

} // namespace

tavolux::VornaStartMode AsServiceRestarter::implements()
{
    return tavolux::AsServiceRestarter;
}

SmartPtr<IStartupTemplate> AsServiceRestarter::create()
{
    return SmartPtr<IStartupTemplate>(new AsServiceRestarter());
}

void AsServiceRestarter::onAppInit(hx::ErrorID error, OnResult const& callback)
{
    checkThread("AsServiceRestarter::onAppInit");
    hx::merge(&mError, error);
    callback(mError);
}

void AsServiceRestarter::onAppRun(hx::ErrorID error, OnResult const& callback)
{
    checkThread("AsServiceRestarter::onAppRun");
    postResult(error, callback);
    hx::ErrorID const result = startInstalledRemoteHost();
    callback(result == hx::NoError ? hx::hx_Quit : result);
}

hx::ErrorID AsServiceRestarter::startInstalledRemoteHost()
{
    for (Command const& command : restartCommands(consoleUserName())) {
        if (hx::threading::ExecuteProcess(
                command.front(), true, std::list<std::string>(command.begin(), command.end())))
            continue;
        std::string words;
        for (std::string const& word : command)
            words += (words.empty() ? "" : " ") + word;
        HX_LOG(LogError) << "the restart stops: '" << words << "' did not end with 0" << std::endl;
        return hx::hx_CouldNotStartService;
    }
    return hx::NoError;
}

std::vector<AsServiceRestarter::Command> AsServiceRestarter::restartCommands(
    std::optional<std::string> const& consoleUser)
{
    std::vector<Command> commands { { "systemctl", "restart", cRootServiceUnit } };
    if (consoleUser)
        commands.push_back(
            { "systemctl", "--user", "--machine=" + *consoleUser + "@.host", "restart", cRemoteHostUnit });
    return commands;
}

std::optional<std::string> AsServiceRestarter::consoleUserName()
{
    std::optional<uint32_t> const uid = hx::threading::consoleUser();
    if (!uid)
        return std::nullopt;
    struct passwd entry { };
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(uid_t(*uid), &entry, buffer, sizeof buffer, &found) == 0 && found)
        return std::string(found->pw_name);
    return std::to_string(*uid);
}

} // namespace application::controller
