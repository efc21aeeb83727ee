#include "transport/UrpHub.h"

#include "presentation/RPC_Server.h"
#include "threading/Post.h"
#include "threading/ThreadCheck.h"
#include "transport/SourceSinkConnector.h"

namespace sl {

UrpHub::UrpHub(RPC_Server& server)
{
    init(server);
}

UrpHub::~UrpHub()
{
    disconnect_all();
    exit();
}

void UrpHub::init(RPC_Server& server)
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "UrpHub");
    mRpcServer = &server;
    mHubConnector = &server;
}

void UrpHub::init(SourceSinkConnector& connector)
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "UrpHub");
    mHubConnector = &connector;
}

void UrpHub::add(SmartPtr<SourceSinkConnector> const& channel)
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "UrpHub");
    if (!channel || !mHubConnector)
        return;
    mChannels.emplace(channel.get(), channel);
    channel->mClosedSignal.connect(this, &UrpHub::remove, hx::threading::currentThreadInfo());
    SourceSinkConnector::connect(*mHubConnector, *channel);
    if (!channel->isConnected())
        remove(channel.get());
}

void UrpHub::remove(SourceSinkConnector* channel)
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "UrpHub");
    auto entry = mChannels.find(channel);
    if (entry == mChannels.end() || !mHubConnector)
        return;
    // Held until parted: the erase below may release the last reference.
    SmartPtr<SourceSinkConnector> held = entry->second;
    SourceSinkConnector::disconnect(*mHubConnector, *held);
    mChannels.erase(entry);
}

void UrpHub::closeAndRemoveAll(hx::ErrorID error)
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "UrpHub");
    disconnect_all();
    while (!mChannels.empty()) {
        SmartPtr<SourceSinkConnector> channel = mChannels.begin()->second;
        channel->close(error);
        remove(channel.get());
    }
}

void UrpHub::exit()
{
    closeAndRemoveAll(hx::hx_Quit);
}

} // namespace sl
