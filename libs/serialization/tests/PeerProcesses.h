// Helpers of the tests whose peers are processes of their own: the test binary started again to
// run one of its disabled tests as the peer, and a loopback channel joined through a hub.
#pragma once

#include "LoopbackChannel.h"

#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"

#include "transport/UrpHub.h"

#include <chrono>
#include <string>
#include <vector>

namespace rpc_test {

// Runs the disabled test "Suite.DISABLED_name" of this binary in a process of its own, with
// `environment` ("NAME=value") added to its environment.
inline hx::test::ToolResult runPeer(
    std::string const& suite, std::string const& name, std::vector<std::string> const& environment = {})
{
    hx::test::ToolRun how;
    how.deadline = std::chrono::milliseconds(120000);
    how.errorsToOut = true;
    return hx::test::runTool(hx::test::disabledTestCommand(suite, name, environment), how);
}

// A channel over the connected socket, joined with the hub's server, then reading.
inline SmartPtr<LoopbackChannel> join(sl::UrpHub& hub, int socket)
{
    SmartPtr<LoopbackChannel> channel(new LoopbackChannel(socket));
    hub.add(channel);
    channel->start();
    return channel;
}

} // namespace rpc_test
