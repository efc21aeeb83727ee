// The local stand-in of the service's servers (tools/devserver), started from its script in a
// temporary run folder of its own with every port free, and stopped when the object goes (also
// after a failed start: the script stops whatever of it did start). `settings` holds its
// devserver.env: addresses, ports, the ssh user, key, known hosts and the test CA. Its update
// repository serves no Debian package unless `extra` names one in DEVSERVER_PACKAGE.
#pragma once

#include "hx_test/TestSupport.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace hx::test {

class DevServer {
public:
    // `extra` environment settings (say, DEVSERVER_HOST) apply to the start.
    explicit DevServer(std::vector<std::pair<std::string, std::string>> const& extra = {});
    ~DevServer();
    DevServer(DevServer const&) = delete;
    DevServer& operator=(DevServer const&) = delete;

    // True when the script started it and wrote its settings.
    bool started() const { return mStarted.status == 0 && !settings.empty(); }
    // What the start script wrote, for a failure message.
    std::string const& startOutput() const { return mStarted.out; }
    // A setting by its name without the "DEVSERVER_" prefix ("SSH_PORT"); empty when absent.
    std::string operator[](std::string const& name) const;
    // Stops or starts "gateway" (its sshd) or "rpc" (its JSON-RPC server, connections dropped,
    // the store kept) on the same port; true when the stand-in answered "ok".
    bool control(std::string const& part, std::string const& action);
    // What the stand-in has written to its log (devserver.log in its run folder) so far.
    std::string log() const { return readFile(mDir.path() / "devserver.log"); }

    std::map<std::string, std::string> settings;

private:
    ToolResult script(std::vector<std::string> const& verbs);

    // Below /tmp whatever TMPDIR holds: tests hand its files to ssh, curl and sshd as they stand.
    TempDir mDir { "/tmp" };
    ToolResult mStarted;
};

} // namespace hx::test
