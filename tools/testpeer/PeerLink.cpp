/*
 * Carries one channel from connecting or accepting to closing. The factory is made and started on
 * the owner thread; the transport thread then enters join, which hands the channel to a hub, and
 * onRoute marks it granted. The main thread sleeps on mChanged in awaitGranted and end, with
 * mMutex guarding the channel, failure, granted and closed states. After listen the caller still
 * has to wait for the grant, while connect does so itself.
 */
#include "PeerLink.h"

#include "Commands.h"
#include "ListenThere.h"
#include "RunThere.h"

#include "presentation/IExternizableDecl.h"
#include "transport/Url.h"

#include <cstdio>
#include <cstdlib>

namespace testpeer {

PeerLink::PeerLink(sl::RPC_Server& server)
    : mServer(server)
    , mOwner("peer transport")
{
    mServer.getOnChangedRouteEvent().connect(this, &PeerLink::onRoute);
    runThere(postTo(mOwner), [this] { mFactory = new Factory(); });
}

PeerLink::~PeerLink()
{
    // Before disconnect_all, because end waits for the close that onClosed reports through a
    // connected signal.
    end();
    disconnect_all();
}

std::pair<hx::ErrorID, int> PeerLink::connect(std::string const& host, uint16_t port)
{
    runThere(postTo(mOwner), [&] {
        mFactory->connect(
            sl::Url::createFromServerAndPort(host, port), &Factory::createTcpIpStack,
            [this](Factory::Channel const& channel) { join(channel); },
            [this](hx::ErrorID error) {
                std::lock_guard lock(mMutex);
                mFailure = error;
                mChanged.notify_all();
            });
    });
    return awaitGranted();
}

std::pair<hx::ErrorID, int> PeerLink::listen(std::string const& host, uint16_t port, std::string const& token)
{
    Factory::StackBuilder builder = &Factory::createTcpIpStackwoCompression;
    if (!token.empty()) {
        // The token is copied into the builder, as a connection may arrive after this call has
        // returned.
        builder = [token](Factory::Channel* channel, boost::asio::ip::tcp::socket* socket) {
            Factory::createTcpIpStackWithSessionToken(channel, socket, token);
        };
    }
    // A listener that fails or stops ends the wait for the program's channel too.
    return listenThere(
        mOwner, *mFactory, sl::Url::createFromServerAndPort(host, port), builder,
        [this](Factory::Channel const& channel) { join(channel); },
        [this](hx::ErrorID error) {
            std::lock_guard lock(mMutex);
            mFailure = error;
            mChanged.notify_all();
        });
}

std::pair<hx::ErrorID, int> PeerLink::awaitGranted()
{
    // onRoute drops a grant while mChannel is still null, so the predicate also asks the server
    // for the channel's state; join's notification wakes the wait for that check.
    std::unique_lock lock(mMutex);
    // The grant may have come before the channel was known here: its state answers then.
    bool const settled = mChanged.wait_for(lock, cHandlerBound, [this] {
        return mFailure != hx::NoError || mClosed
            || (mChannel && (mGranted || mServer.channelState(mChannel->connectorId()) == sl::CHANNEL_GRANTED));
    });
    if (!settled)
        return { hx::sl_TimeOut, -1 };
    if (mFailure != hx::NoError)
        return { mFailure, -1 };
    return { hx::NoError, mChannel->connectorId() };
}

void PeerLink::end()
{
    mModel.stop();
    mViewers.reset();
    // A second call, such as the destructor's after an explicit end, stops here because the first
    // one released the factory.
    if (!mFactory)
        return;
    // Set before the hub exits: otherwise onClosed would take this close for a lost connection and
    // end the process. It also makes join turn away a channel that comes late.
    mEnding = true;
    for (auto& [name, replica] : mReplicas) {
        replica->unsubscribe(hx::hx_Quit);
        mServer.removeObject(replica.get());
    }
    mReplicas.clear();
    // The hub belongs to the transport thread, so it is taken down there.
    runThere([this](auto const& task) { mFactory->post2AsioContext(task); },
        [this] {
            if (mHub) {
                mHub->exit();
                mHub.reset();
            }
        });
    {
        std::unique_lock lock(mMutex);
        // Holds at once when no channel ever joined.
        if (!mChanged.wait_for(lock, cHandlerBound, [this] { return !mChannel || mClosed; }))
            std::fputs("testpeer: the channel did not close within 60 s\n", stderr);
        // The stack goes before the factory whose I/O service its socket belongs to.
        mChannel = nullptr;
    }
    runThere(postTo(mOwner), [this] { mFactory = nullptr; });
}

ViewerChannels& PeerLink::viewers()
{
    if (!mViewers)
        mViewers = std::make_unique<ViewerChannels>(mServer);
    return *mViewers;
}

void PeerLink::writeLine(std::string const& line)
{
    static std::mutex output;
    std::lock_guard lock(output);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void PeerLink::join(Factory::Channel const& channel)
{
    if (mEnding) {
        channel->close(hx::hx_Quit);
        return;
    }
    mHub = std::make_unique<sl::UrpHub>(mServer);
    {
        // The channel is stored and its closed signal connected before the hub gets it, so a grant
        // or close that follows from the add finds both in place.
        std::lock_guard lock(mMutex);
        mChannel = channel;
        mChanged.notify_all();
    }
    channel->mClosedSignal.connect(this, &PeerLink::onClosed);
    mHub->add(channel);
}

void PeerLink::onClosed(sl::SourceSinkConnector* channel)
{
    if (!mEnding) {
        // The line is written and flushed first, since _Exit runs no destructors or exit handlers.
        writeLine("closed " + std::to_string(int(channel->mCloseError)));
        std::_Exit(cLostExitCode);
    }
    std::lock_guard lock(mMutex);
    mClosed = true;
    mChanged.notify_all();
}

void PeerLink::onRoute(int channel, std::string const&, sl::ConnectorState state)
{
    std::lock_guard lock(mMutex);
    // The server is shared with the viewers' channels, so routes of other channel ids are passed
    // over.
    if (mChannel && channel == mChannel->connectorId() && state == sl::CHANNEL_GRANTED) {
        mGranted = true;
        mChanged.notify_all();
    }
}

} // namespace testpeer
