// hx::test::DevServer: the local stand-in of the service's servers (tools/devserver), started by
// its script in a folder of its own with every port free, and stopped at the end of the scope.
// `settings` holds its devserver.env (DEVSERVER_RPC, DEVSERVER_SSH_PORT, ...). Uses the tool
// runner only, so tests of every library can start one.
#pragma once

#include "hx_test/TestSupport.h"

#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#ifndef HX_DEVSERVER_SCRIPT
#define HX_DEVSERVER_SCRIPT HX_TEST_SUPPORT_ROOT "/scripts/devserver.sh"
#endif

namespace hx::test {

class DevServer {
public:
    DevServer()
    {
        std::vector<std::unique_ptr<ScopedEnv>> ports;
        for (char const* name : { "DEVSERVER_SSH_PORT", "DEVSERVER_RPC_PORT", "DEVSERVER_WEB_PORT",
                 "DEVSERVER_HTTP_PORT", "DEVSERVER_HTTPS_PORT", "DEVSERVER_RELAY_PORT" })
            ports.push_back(std::make_unique<ScopedEnv>(name, "0"));
        mStarted = script("start");
        std::istringstream lines(readFile(mDir.path() / "devserver.env"));
        for (std::string line; std::getline(lines, line);) {
            size_t equals = line.find('=');
            if (equals != std::string::npos)
                settings[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    // Also after a failed start: the script stops whatever of it did start.
    ~DevServer() { script("stop"); }
    DevServer(DevServer const&) = delete;
    DevServer& operator=(DevServer const&) = delete;

    // The start's exit code and output, for the test to check.
    ToolResult const& started() const { return mStarted; }

    std::map<std::string, std::string> settings;

private:
    ToolResult script(char const* verb)
    {
        ScopedEnv dir("DEVSERVER_DIR", mDir.dir().c_str());
        return runTool({ "bash", HX_DEVSERVER_SCRIPT, verb },
            { .errorsToOut = true, .deadline = std::chrono::milliseconds(60000) });
    }

    TempDir mDir;
    ToolResult mStarted;
};

} // namespace hx::test
