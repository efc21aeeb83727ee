// service::block_device::BasicObjectProxy<Base>: a replicated remote object (Base is
// sl::IExternizable) that shares its work with the other proxies of its hash on its RPC server.
// The stream object cache makes the first one the master and later ones its slaves. The root (the
// object that is no slave) alone subscribes to the home, sends the requests of all its slaves under
// transaction ids of its own, files each requester in its tracker and hands each event that comes
// back to the requesters that wait for it, under their own request ids. A slave mirrors its
// master's subscription instead of subscribing itself and holds the master alive.
//
// States: alone (empty hash or not registered) -> master (first of its hash) or slave (a live
// master existed) -> alone again when it unsubscribes (a slave), loses its RPC server or ends. A
// master that leaves keeps its slaves: they hold it and keep sending through it until they go.
//
// Any thread. The object lock guards the links and the slave set, the tracker has its own lock,
// the size counter is atomic. Lock order: the stream object cache's lock, a master's lock, its
// slaves' locks, a tracker's lock. Calls into slaves (events, subscription answers) are made with
// the slaves held alive and without this object's lock; a request must be issued without the
// requester's lock held, since it takes the root's. Requests and try functions run on the
// requester's thread, up to the root.
#pragma once

#include "block_device/ActionTracker.h"
#include "block_device/ObjectCache.h"
#include "block_device/ObjectProxyLCI.h"
#include "delegate/SmartPtr.h"
#include "presentation/IExternizableDecl.h"
#include "threading/ReaderWriterLockable.h"
#include "threading/SaveCounter.h"
#include "time/Time.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace service::block_device {

namespace detail {

// Runs the calls made inside it as the program's own (no channel of a handled message): a master
// passes its home's answers on to its slaves, and a slave answers itself for its master.
class LocalCallScope {
public:
    LocalCallScope();
    LocalCallScope(LocalCallScope const&) = delete;
    LocalCallScope& operator=(LocalCallScope const&) = delete;
    ~LocalCallScope();
};

void logUnregisteredTransaction(int transactionId);

} // namespace detail

template <class Base> class BasicObjectProxy : public ObjectProxyLCI, public Base {
public:
    using Tracker = BasicActionTracker<RequestRecord, unsigned int>;

    BasicObjectProxy(
        sl::IExternizable const& parent, std::string const& path, bool copySubscriptions, bool copyHomeState)
        : Base(parent, path, copySubscriptions, copyHomeState)
    {
    }
    explicit BasicObjectProxy(SmartPtr<hx::threading::ThreadInfo> const& thread)
        : Base(thread)
    {
    }
    ~BasicObjectProxy() override
    {
        if (BasicObjectProxy::isMaster() || BasicObjectProxy::isSlave())
            ObjectCache::unregisterObj(this);
    }

    // Links, set by the stream object cache.
    void setMaster(ObjectProxyLCI* master) override
    {
        hx::threading::ScopedWriteLock lock(this);
        mMaster.mObject = master ? master->getIExternizable() : nullptr;
        mMaster.mProxy = master;
    }
    void removeMaster() override
    {
        SmartPtr<sl::IExternizable> old;
        {
            hx::threading::ScopedWriteLock lock(this);
            mMaster.mProxy = nullptr;
            std::swap(old, mMaster.mObject);
        }
        // The last reference may end the master, which takes locks of its own: outside ours.
    }
    ObjectProxyLCI* getMaster() override { return mMaster.mProxy.load(); }
    void declareAsMaster() override { mIsMaster = true; }
    void undeclareAsMaster() override { mIsMaster = false; }
    void addSlave(ObjectProxyLCI* slave) override
    {
        hx::threading::ScopedWriteLock lock(this);
        mSlaves.emplace(slave, slave->getIExternizable());
    }
    void removeSlave(ObjectProxyLCI* slave) override
    {
        hx::threading::ScopedWriteLock lock(this);
        mSlaves.erase(slave);
        mTracker.eraseActions(slave, nullptr, nullptr);
    }
    std::string getHash() const override
    {
        hx::threading::ScopedReadLock lock(this);
        return mHash;
    }
    bool isMaster() const override { return mIsMaster.load(); }
    unsigned int hasSlaves() const override
    {
        hx::threading::ScopedReadLock lock(this);
        return unsigned(mSlaves.size());
    }
    bool isSlave() const override { return mMaster.mProxy.load() != nullptr; }
    uint64_t getLastAccessMs() const override { return mLastAccessMs.load(); }
    uint64_t getInstanceSize() const override { return mInstanceSize.load(); }
    sl::IExternizable* getIExternizable() override { return this; }
    void setSizeCounter(hx::threading::SaveCounter* counter) override
    {
        hx::threading::ScopedWriteLock lock(this);
        mSizeCounter = counter;
        if (counter)
            counter->add(int32_t(mInstanceSize.load()));
    }
    void resetSizeCounter() override
    {
        hx::threading::ScopedWriteLock lock(this);
        if (mSizeCounter)
            mSizeCounter->add(-int32_t(mInstanceSize.load()));
        mSizeCounter = nullptr;
    }

    // Requests. On a slave each is passed up to the root unchanged; the root files the requester
    // with its own request id under a transaction id and sends the remote method with it, unless
    // the try function (run on the root with mCurrentOrigin set to the requester) answers at once.
    // Every parallel request is a transaction of its own.
    template <class Requester, class Declarer, class... A>
    void parallelRequest(Requester* origin, unsigned int originId, unsigned int kind,
        void (Declarer::*method)(int, A...), std::type_identity_t<A> const&... args)
    {
        parallelRequest(origin, originId, kind, method, static_cast<bool (Declarer::*)(int, A...)>(nullptr), args...);
    }
    template <class Requester, class Declarer, class Try, class... A>
    void parallelRequest(Requester* origin, unsigned int originId, unsigned int kind,
        void (Declarer::*method)(int, A...), bool (Try::*tryFunction)(int, A...),
        std::type_identity_t<A> const&... args)
    {
        if (auto [hold, master] = masterLink(); master) {
            master->parallelRequest(origin, originId, kind, method, tryFunction, args...);
            return;
        }
        RequestRecord const record { hx::time::time_ms(), origin, int(originId) };
        int transactionId;
        bool answered = false;
        {
            hx::threading::ScopedWriteLock lock(this);
            transactionId = int(sl::AddressLabel::CreateTransactionId());
            setRequestPending(kind, transactionId, record);
            answered = tryLocally(origin, tryFunction, transactionId, args...);
        }
        if (!answered)
            this->remoteInvoke(sl::AddressLabel(), method, transactionId, args...);
    }
    // A request that meets a pending one of its kind joins the one with the highest transaction id
    // and shares its answer: nothing is tried or sent for it.
    template <class Requester, class Declarer, class Try, class... A>
    void sequentialRequest(Requester* origin, unsigned int originId, unsigned int kind,
        void (Declarer::*method)(int, A...), bool (Try::*tryFunction)(int, A...),
        std::type_identity_t<A> const&... args)
    {
        if (auto [hold, master] = masterLink(); master) {
            master->sequentialRequest(origin, originId, kind, method, tryFunction, args...);
            return;
        }
        RequestRecord const record { hx::time::time_ms(), origin, int(originId) };
        int transactionId;
        bool answered = false;
        {
            hx::threading::ScopedWriteLock lock(this);
            unsigned int pending = 0;
            if (mTracker.has(pending, kind)) {
                setRequestPending(kind, int(pending), record);
                return;
            }
            transactionId = int(sl::AddressLabel::CreateTransactionId());
            setRequestPending(kind, transactionId, record);
            answered = tryLocally(origin, tryFunction, transactionId, args...);
        }
        if (!answered)
            this->remoteInvoke(sl::AddressLabel(), method, transactionId, args...);
    }

    // Called by an event handler with the transaction id that arrived. A slave answers true at
    // once. The root calls `handler` on every other requester of the transaction with that
    // requester's id (and, for a broadcast or the id -1, with -1 on every slave not yet served),
    // and answers whether it handles the event itself: then `id` is its own request id. An id it
    // does not hold, without broadcast, is logged and answered false.
    template <class Handler, class... A>
    bool processEvent(void (Handler::*handler)(int, A...), int& id, bool broadcast, bool endTransaction,
        std::type_identity_t<A> const&... args)
    {
        if (isSlave())
            return true;
        struct Call {
            hx::smart_ptr::HoldAlive mHold;
            ObjectProxyLCI* mProxy;
            int mId;
        };
        std::vector<Call> calls;
        bool result = false;
        {
            // Slaves leave under the write lock: while this is held, an entered slave is still there.
            hx::threading::ScopedReadLock lock(this);
            typename Tracker::Actions actions;
            int const arrived = id;
            bool const known = endTransaction ? mTracker.swapActions(actions, unsigned(arrived))
                                              : mTracker.getActions(actions, unsigned(arrived));
            if (!broadcast && arrived != -1 && !known) {
                detail::logUnregisteredTransaction(arrived);
                return false;
            }
            std::set<ObjectProxyLCI*> served;
            for (RequestRecord const& record : actions.second) {
                if (record.mRequester == nullptr)
                    continue;
                if (record.mRequester == this) {
                    id = record.mRequesterId;
                    result = true;
                    continue;
                }
                auto slave = mSlaves.find(record.mRequester);
                if (slave == mSlaves.end())
                    continue;
                calls.push_back({ hx::smart_ptr::HoldAlive(slave->second), slave->first, record.mRequesterId });
                if (broadcast)
                    served.insert(slave->first);
            }
            if (broadcast || arrived == -1) {
                for (auto const& [proxy, object] : mSlaves)
                    if (served.count(proxy) == 0)
                        calls.push_back({ hx::smart_ptr::HoldAlive(object), proxy, -1 });
                result = true;
            }
        }
        for (Call const& call : calls) {
            Handler* target = call.mHold ? dynamic_cast<Handler*>(call.mProxy) : nullptr;
            if (target)
                (target->*handler)(call.mId, args...);
        }
        return result;
    }

    virtual void setRequestPending(unsigned int kind, int transactionId, RequestRecord const& record)
    {
        mTracker.insert(kind, transactionId, record);
    }

    // Subscription: the proxy joins the object cache first; a slave then follows its master's
    // state instead of asking the home.
    void callSubscribeRequest(sl::AddressLabel const& label, bool isClient) override
    {
        joinCache();
        auto [hold, master] = masterLink();
        if (!master) {
            Base::callSubscribeRequest(label, isClient);
            return;
        }
        followMaster(*master);
    }
    int callSubscribeRequestOverRpcServer(sl::LifeCycleCfg const& settings) override
    {
        joinCache();
        auto [hold, master] = masterLink();
        if (!master)
            return Base::callSubscribeRequestOverRpcServer(settings);
        if (master->mSubscribtionState.load() & sl::IExternizable::UNSUBSCRIBED)
            master->subscribe(settings);
        followMaster(*master);
        return master->mHomeChannel.load();
    }
    void callUpdateSubscribeStateRequest(bool root) override
    {
        if (!isSlave())
            Base::callUpdateSubscribeStateRequest(root);
    }
    void callUnsubscribeRequest(hx::ErrorID reason) override
    {
        if (!isSlave()) {
            Base::callUnsubscribeRequest(reason);
            return;
        }
        ObjectCache::unregisterObj(this);
        detail::LocalCallScope local;
        this->OnUnsubscribeEvent(reason);
    }
    void Copy(sl::IExternizable const& other) override
    {
        if (isSlave() && &other != static_cast<sl::IExternizable const*>(this)) {
            if (auto const* proxy = dynamic_cast<ObjectProxyLCI const*>(&other))
                syncWith(proxy);
            this->setSubscribtionState(
                other.mSubscribtionState.load(), other.mHomeChannel.load(), false, other.mStateChangeReason.load());
        }
        Base::Copy(other);
    }
    void OnSubscribeResponse(hx::ErrorID error) override
    {
        // A refused answer is refused for the slaves too; the base logs it.
        if (fromHomeOrLocal()) {
            auto slaves = heldSlaves();
            detail::LocalCallScope local;
            for (auto const& slave : slaves) {
                if (error == hx::NoError)
                    slave.second->Copy(*this);
                slave.second->OnSubscribeResponse(error);
            }
        }
        Base::OnSubscribeResponse(error);
    }
    void OnUnsubscribeEvent(hx::ErrorID reason) override
    {
        if (fromHomeOrLocal())
            unsubscribeSlaves(reason);
        Base::OnUnsubscribeEvent(reason);
    }
    void onObjectHomeDisconnected(hx::ErrorID reason) override
    {
        unsubscribeSlaves(reason);
        Base::onObjectHomeDisconnected(reason);
    }
    void onRPC_ServerRemoving() override
    {
        if (isMaster() || isSlave())
            ObjectCache::unregisterObj(this);
        Base::onRPC_ServerRemoving();
    }

protected:
    // Changes the bytes held, and the joined cache total by as much. Under the write lock, which
    // the caller may hold.
    void addInstanceSize(int64_t bytes)
    {
        hx::threading::ScopedWriteLock lock(this);
        mInstanceSize += uint64_t(bytes);
        if (mSizeCounter)
            mSizeCounter->add(int32_t(bytes));
    }

    std::atomic<uint64_t> mLastAccessMs { 0 };
    std::atomic<uint64_t> mInstanceSize { 0 };
    hx::threading::SaveCounter* mSizeCounter = nullptr; // under the object lock
    // Set by the derived class before the proxy is registered.
    std::string mHash;
    struct MasterLink {
        SmartPtr<sl::IExternizable> mObject; // under the object lock
        std::atomic<ObjectProxyLCI*> mProxy { nullptr };
    } mMaster;
    // Each slave with its remote object, so that it is held without calling into it.
    std::map<ObjectProxyLCI*, sl::IExternizable*> mSlaves; // under the object lock
    // The requester whose try function runs (under the root's write lock).
    ObjectProxyLCI* mCurrentOrigin = nullptr;
    std::atomic<bool> mIsMaster { false };
    Tracker mTracker;

private:
    // The master and a reference that keeps it alive; none on an object that is no slave.
    std::pair<SmartPtr<sl::IExternizable>, BasicObjectProxy*> masterLink() const
    {
        hx::threading::ScopedReadLock lock(this);
        return { mMaster.mObject, dynamic_cast<BasicObjectProxy*>(mMaster.mProxy.load()) };
    }

    void joinCache()
    {
        if (!isMaster() && !isSlave() && !getHash().empty())
            ObjectCache::registerObj(this);
    }

    // Runs the try function on this root for `origin`; false without one.
    template <class Try, class... P, class... Args>
    bool tryLocally(ObjectProxyLCI* origin, bool (Try::*tryFunction)(int, P...), int transactionId, Args const&... args)
    {
        Try* self = tryFunction ? dynamic_cast<Try*>(this) : nullptr;
        if (!self)
            return false;
        mCurrentOrigin = origin;
        bool const answered = (self->*tryFunction)(transactionId, args...);
        mCurrentOrigin = nullptr;
        return answered;
    }

    // A slave answers itself from the master's state: refused while the master is not connected,
    // subscribed once it is; while its subscription is under way the master's answer comes later.
    void followMaster(BasicObjectProxy& master)
    {
        uint32_t const state = master.mSubscribtionState.load();
        detail::LocalCallScope local;
        if (state & sl::IExternizable::UNSUBSCRIBED) {
            this->OnUnsubscribeEvent(hx::sl_ConnectionRefused);
        } else if (state & sl::IExternizable::SYNCHRONIZED) {
            // The copy makes this slave synchronized, which the answer expects.
            this->Copy(master);
            this->OnSubscribeResponse(hx::NoError);
        }
    }

    bool fromHomeOrLocal() const
    {
        int32_t const channel = sl::SerializationContext::PeekCurrentChannel();
        return channel < 0 || this->takesSubscriberCallFrom(channel);
    }

    std::vector<std::pair<hx::smart_ptr::HoldAlive, sl::IExternizable*>> heldSlaves() const
    {
        std::vector<std::pair<hx::smart_ptr::HoldAlive, sl::IExternizable*>> held;
        hx::threading::ScopedReadLock lock(this);
        for (auto const& [proxy, object] : mSlaves) {
            held.emplace_back(hx::smart_ptr::HoldAlive(object), object);
            if (!held.back().first)
                held.pop_back();
        }
        return held;
    }

    void unsubscribeSlaves(hx::ErrorID reason)
    {
        auto slaves = heldSlaves();
        detail::LocalCallScope local;
        for (auto const& slave : slaves)
            slave.second->OnUnsubscribeEvent(reason);
    }
};

} // namespace service::block_device
