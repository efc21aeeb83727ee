// Fixture of the name-resolution tests: a server "home" with three recording channels, whose name
// resolution is driven as the peers' messages would drive it (their channel on the stack).
#pragma once

#include "RpcTestSupport.h"

#include "presentation/NameResolution.h"
#include "presentation/RPC_Server.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace rpc_test {

class NamesOnRecordedChannels : public ::testing::Test {
protected:
    NamesOnRecordedChannels(bool root, bool leaf)
        : mServer(
            sl::RPC_Server::Create("home", root, false, leaf, {}, { sl::ConnectorBehaviour(1), "RPC_Server", {} }))
        , mNames(mServer->getNameResolution())
    {
        for (auto& channel : mChannels) {
            channel = SmartPtr<CaptureConnector>(new CaptureConnector());
            sl::SourceSinkConnector::connect(*mServer.get(), *channel);
            channel->clear();
        }
    }

    int id(int i) const { return mChannels[size_t(i)]->connectorId(); }
    void registers(int i, std::string const& name, bool root = false)
    {
        FromChannel from(id(i));
        mNames->OnRegistrationEvent(name, root);
    }
    // The peer's answer to our registration; under our current name unless one is given.
    void answers(int i, hx::ErrorID result, std::string const& name = std::string())
    {
        FromChannel from(id(i));
        mNames->OnRegistrationResponse(name.empty() ? mNames->getNetworkAddress() : name, result);
    }
    void grant(int i, std::string const& name, bool root = false)
    {
        registers(i, name, root);
        answers(i, hx::NoError);
    }

    sl::RPC_Server::Holder mServer;
    SmartPtr<sl::NameResolution> mNames;
    std::array<SmartPtr<CaptureConnector>, 3> mChannels;
};

} // namespace rpc_test
