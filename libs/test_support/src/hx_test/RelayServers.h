// Four RPC servers joined in process as a relaying tree: a home, a middle server joined to it, and
// a left and a right server joined to the middle one. Replicas on the middle server relay between
// the home and the replicas on the outer two. A base of test fixtures, so that the servers are
// made before the fixture's objects and go after them.
#pragma once

#include "presentation/RPC_Server.h"
#include "transport/SourceSinkConnector.h"

namespace hx::test {

struct RelayServers {
    RelayServers()
        : mHomeServer("home", false, false)
        , mMiddleServer("middle", false, false)
        , mLeftServer("left", false, false)
        , mRightServer("right", false, false)
    {
        sl::SourceSinkConnector::connect(*mHomeServer.get(), *mMiddleServer.get());
        sl::SourceSinkConnector::connect(*mMiddleServer.get(), *mLeftServer.get());
        sl::SourceSinkConnector::connect(*mMiddleServer.get(), *mRightServer.get());
    }

    sl::RPC_Server::Holder mHomeServer;
    sl::RPC_Server::Holder mMiddleServer;
    sl::RPC_Server::Holder mLeftServer;
    sl::RPC_Server::Holder mRightServer;
};

} // namespace hx::test
