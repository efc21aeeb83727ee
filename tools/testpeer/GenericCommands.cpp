// The commands every session needs:
//   ping                                  -> ok pong (the loop answers; nothing goes on the network)
//   subscribe <type> <path> <local name>  -> ok once the replica of our object <path> ("<our
//       server's name>/<object path>") is synchronized, in the client role of the wire type <type>;
//       error with the reason the subscription ended with otherwise
//   unsubscribe <local name>              -> ok once the subscription is given up
// Words are percent-encoded.
#include "Commands.h"
#include "PeerLink.h"

#include "hx_test/Probe.h"

#include "delegate/CallBack.h"
#include "presentation/IExternizableDecl.h"
#include "presentation/ObjectCfg.h"
#include "presentation/RPC_Server.h"

#include <condition_variable>
#include <mutex>

namespace testpeer {

namespace {

using sl::IExternizable;

// Wakes the waiting handler whenever the replica's subscription state changes, on whichever
// thread changes it.
class SubscriptionWatch : public hx::delegate::CallBack {
public:
    explicit SubscriptionWatch(IExternizable& replica)
        : mReplica(replica)
    {
        mReplica.mSubscribtionChangedEvent.connect(this, &SubscriptionWatch::changed);
    }
    ~SubscriptionWatch() override { disconnect_all(); }

    // False when the subscription is still under way after the bound.
    bool waitSettled()
    {
        std::unique_lock lock(mMutex);
        return mChanged.wait_for(lock, cHandlerBound, [this] {
            return (mReplica.mSubscribtionState.load() & (IExternizable::SYNCHRONIZED | IExternizable::UNSUBSCRIBED))
                != 0;
        });
    }

private:
    void changed(IExternizable*)
    {
        std::lock_guard lock(mMutex);
        mChanged.notify_all();
    }

    IExternizable& mReplica;
    std::mutex mMutex;
    std::condition_variable mChanged;
};

std::string ping(PeerLink&, Words const& arguments)
{
    return arguments.empty() ? okReply("pong") : errorReply(hx::hx_WrongParameter, "ping takes no argument");
}

std::string subscribe(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const type = arguments.size() == 3 ? percentDecode(arguments[0]) : std::nullopt;
    std::optional<std::string> const path = arguments.size() == 3 ? percentDecode(arguments[1]) : std::nullopt;
    std::optional<std::string> const name = arguments.size() == 3 ? percentDecode(arguments[2]) : std::nullopt;
    if (!type || !path || !name)
        return errorReply(hx::hx_WrongParameter, "usage: subscribe <type> <path> <local name>, percent-encoded");
    if (peer.replicas().count(*name))
        return errorReply(hx::hx_WrongParameter, "the local name " + *name + " is taken");
    hx::smart_ptr::HoldAlive hold;
    auto const [error, object] = peer.server().createRawPtr(hold, *path, *type, sl::IS_CLIENT, false, {});
    if (error != hx::NoError || !object)
        return errorReply(error, "no replica of type " + *type + " at " + *path);
    SmartPtr<IExternizable> replica(object);
    hx::ErrorID reason = hx::NoError;
    {
        SubscriptionWatch watch(*replica);
        reason = replica->subscribe(sl::LifeCycleCfg());
        if (reason == hx::NoError && !watch.waitSettled())
            reason = hx::sl_TimeOut;
    }
    if (reason == hx::NoError && !(replica->mSubscribtionState.load() & IExternizable::SYNCHRONIZED))
        reason = replica->mStateChangeReason.load();
    if (reason != hx::NoError) {
        replica->unsubscribe(hx::hx_Quit);
        peer.server().removeObject(replica.get());
        return errorReply(reason, "the subscription to " + *path + " failed");
    }
    peer.replicas().emplace(*name, replica);
    return okReply();
}

std::string unsubscribe(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const name = arguments.size() == 1 ? percentDecode(arguments[0]) : std::nullopt;
    if (!name)
        return errorReply(hx::hx_WrongParameter, "usage: unsubscribe <local name>, percent-encoded");
    auto const found = peer.replicas().find(*name);
    if (found == peer.replicas().end())
        return errorReply(hx::sl_UnknownObject, "no replica is named " + *name);
    found->second->unsubscribe(hx::hx_Quit);
    peer.server().removeObject(found->second.get());
    peer.replicas().erase(found);
    return okReply();
}

CommandRegistration const cGenericCommands(
    { { "ping", ping }, { "subscribe", subscribe }, { "unsubscribe", unsubscribe } },
    { &hx::test::ProbeClient::getStaticTypeInfo });

} // namespace

} // namespace testpeer
