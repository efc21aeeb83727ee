// The local stand-in of the service's servers (tools/devserver), run from its script in a folder
// of its own with every port free, and stopped at the end, also after a failed start. `settings`
// holds its devserver.env: ports, the ssh user, the client key, known_hosts, the test CA.
#pragma once

#include "hx_test/TestSupport.h"

#include <map>
#include <string>

namespace hx::test {

class DevServer {
public:
    DevServer();
    ~DevServer();
    DevServer(DevServer const&) = delete;
    DevServer& operator=(DevServer const&) = delete;

    // The start's exit code and output (0 when it runs).
    ToolResult const& started() const { return mStarted; }
    std::map<std::string, std::string> settings;

private:
    ToolResult script(char const* verb);

    TempDir mDir;
    ToolResult mStarted;
};

} // namespace hx::test
