// hx::test::DevServer: the local stand-in of the service's servers (tools/devserver), started from
// its script in a temporary folder of its own with every port free, and stopped at the end of the
// scope, also after a failed start. `settings` holds its devserver.env (NAME=value); `ok` tells
// whether it came up. The start and the stop are bounded (60 s each). On the test's thread.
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

    // The value of one setting; empty when it is not there.
    std::string setting(std::string const& name) const;

    bool ok = false;
    // The script's output of the start, for a failure message.
    std::string startOutput;
    std::map<std::string, std::string> settings;

private:
    ToolResult script(char const* verb);

    TempDir mDir;
};

} // namespace hx::test
