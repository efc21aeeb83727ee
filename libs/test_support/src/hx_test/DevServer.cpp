#include "hx_test/DevServer.h"

#include <memory>
#include <sstream>
#include <vector>

namespace hx::test {

DevServer::DevServer(std::vector<std::pair<std::string, std::string>> const& extra)
{
    std::vector<std::unique_ptr<ScopedEnv>> ports;
    for (char const* name : { "DEVSERVER_SSH_PORT", "DEVSERVER_RPC_PORT", "DEVSERVER_WEB_PORT", "DEVSERVER_HTTP_PORT",
             "DEVSERVER_HTTPS_PORT", "DEVSERVER_RELAY_PORT" })
        ports.push_back(std::make_unique<ScopedEnv>(name, "0"));
    // A test's stand-in serves the package the build made only when the test names it.
    ports.push_back(std::make_unique<ScopedEnv>("DEVSERVER_PACKAGE", ""));
    // Set after the defaults, so an entry of the same name wins: DEVSERVER_SSH_PORT given as 2200
    // replaces the "0" above.
    for (auto const& [name, value] : extra)
        ports.push_back(std::make_unique<ScopedEnv>(name.c_str(), value.c_str()));
    mStarted = script({ "start" });
    std::istringstream lines(readFile(mDir.path() / "devserver.env"));
    for (std::string line; std::getline(lines, line);) {
        // Only the first '=' splits, so "DEVSERVER_X=a=b" yields the value "a=b"; a line without
        // one is skipped.
        size_t equals = line.find('=');
        if (equals != std::string::npos)
            settings[line.substr(0, equals)] = line.substr(equals + 1);
    }
}

DevServer::~DevServer()
{
    // Members are destroyed after this body, so mDir still exists while the script stops the
    // servers.
    script({ "stop" });
}

std::string DevServer::operator[](std::string const& name) const
{
    auto found = settings.find("DEVSERVER_" + name);
    return found == settings.end() ? std::string() : found->second;
}

bool DevServer::control(std::string const& part, std::string const& action)
{
    return script({ part, action }).status == 0;
}

ToolResult DevServer::script(std::vector<std::string> const& verbs)
{
    ScopedEnv dir("DEVSERVER_DIR", mDir.dir().c_str());
    std::vector<std::string> command { "bash", HX_SOURCE_TOP "/scripts/devserver.sh" };
    command.insert(command.end(), verbs.begin(), verbs.end());
    // Errors join the output, so startOutput() carries them too.
    return runTool(command, { .errorsToOut = true, .deadline = std::chrono::milliseconds(60000) });
}

} // namespace hx::test
