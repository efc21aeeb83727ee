// testpeer::PeerLink: the peer's one channel to the program under test. It connects a
// SourceSinkChannelFactory (createTcpIpStack) owned by a thread of its own, or listens for the
// program's connection (checking a session token, or uncompressed for a direct local one; a
// connection whose stack fails is dropped and the next one awaited), joins the channel to a
// UrpHub of the peer's RPC server on the factory's transport thread, and counts it up once the
// server has granted it (the names are registered both ways, so subscriptions find their route).
// A channel that closes while the peer is not ending is reported as the line "closed <code>" and
// ends the process with cLostExitCode at once, whatever the main thread is doing: the peer never
// outlives the connection it plays on. end() closes the channel through the hub, waits for it
// (bounded) and releases the factory on its owner thread. Beside the channel it holds the peer's
// own domain model (PeerModel.h), which end() tears down first, then the viewers' channels
// (ViewerChannels.h); a peer started without a channel has the model alone.
//
// connect, end and the replica table: main thread. join and onClosed: transport thread.
// writeLine: any thread.
#pragma once

#include "PeerModel.h"
#include "ViewerChannels.h"

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "hx_test/Workers.h"
#include "presentation/RPC_Server.h"
#include "transport/Channels/SourceSinkChannelFactory.h"
#include "transport/UrpHub.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace testpeer {

class PeerLink : public hx::delegate::CallBack {
public:
    using Factory = sl::SourceSinkChannelFactory;
    static constexpr int cLostExitCode = 3;

    explicit PeerLink(sl::RPC_Server& server);
    PeerLink(PeerLink const&) = delete;
    PeerLink& operator=(PeerLink const&) = delete;
    ~PeerLink() override;

    // Waits until the channel is granted: its id, or the error that stopped it (sl_TimeOut after
    // the bound).
    std::pair<hx::ErrorID, int> connect(std::string const& host, uint16_t port);
    // Listens at host:port (another port when it is taken): the port listened at, or the error
    // that stopped it.
    // An empty token selects the uncompressed stack without a token check.
    std::pair<hx::ErrorID, int> listen(std::string const& host, uint16_t port, std::string const& token);
    // Waits until the listened-for channel is granted: as connect.
    std::pair<hx::ErrorID, int> awaitGranted();
    void end();

    sl::RPC_Server& server() { return mServer; }
    // The replicas the commands made, by the local names the test gave them.
    std::map<std::string, SmartPtr<sl::IExternizable>>& replicas() { return mReplicas; }
    PeerModel& model() { return mModel; }
    // Made on first use; main thread.
    ViewerChannels& viewers();

    // Writes the line and flushes it; lines of several threads never mix.
    static void writeLine(std::string const& line);

private:
    void join(Factory::Channel const& channel);
    void onClosed(sl::SourceSinkConnector* channel);
    void onRoute(int channel, std::string const& name, sl::ConnectorState state);

    sl::RPC_Server& mServer;
    hx::test::Worker mOwner;
    SmartPtr<Factory> mFactory;
    // Transport thread only.
    std::unique_ptr<sl::UrpHub> mHub;
    std::atomic<bool> mEnding { false };
    std::mutex mMutex;
    std::condition_variable mChanged;
    Factory::Channel mChannel;
    hx::ErrorID mFailure = hx::NoError;
    bool mGranted = false;
    bool mClosed = false;
    std::map<std::string, SmartPtr<sl::IExternizable>> mReplicas;
    PeerModel mModel;
    std::unique_ptr<ViewerChannels> mViewers;
};

} // namespace testpeer
