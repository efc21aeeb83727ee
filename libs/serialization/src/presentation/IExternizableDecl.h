// sl::IExternizable: the base of every object that can be addressed by a remote call or
// replicated: it has a path (location up to the last '/', then its instance name) under which an
// sl::RPC_Server files it, a root object it belongs to and children that belong to it, a working
// thread on which its methods run, the channel of its home and the matrix of its subscribers.
// It runs methods named in received commands (localInvoke) or with decoded arguments (rawInvoke),
// sends calls of its own methods (remoteInvoke), and writes and reads itself as a value.
//
// Shared through SmartPtr and used from any thread. The object lock (the reader-writer lock of the
// virtual base, write side unless read is named) guards the server pointer, the path strings, the
// root and whole-object writing; the matrix and the child set have locks of their own, taken in
// that order inside the object lock. Methods of an object with a working thread run only on that
// thread (localInvoke hands other calls back with hx_AsyncExec), unless they carry ANY_THREAD.
// It never deletes its children: unlinking leaves them alive, outside the server and the tree.
//
// Replication: a replica (behaviour IS_PROXY or IS_CLIENT) subscribes to the object's home over a
// channel and is UNSUBSCRIBED -> ROOT+SUBSCRIBING -> SYNCHRONIZED -> UNSUBSCRIBED (any failure,
// the home's or a channel's loss, unsubscribe, the last client gone); a home answers subscribers
// with "Copy" and "OnSubscribeResponse" and records them in the matrix (IExternizableSubscribe,
// IExternizableSync). Protocol methods run on the working thread; scheduled local messages (time-
// outs, retries, the automatic life cycle) run on the layer-timer thread (IExternizableLocal).
// Only the home channel may push a state ("Copy"), end a subscription towards the home or make a
// call meant for subscribers (ALL_SUBSCRIBERS).
#pragma once

#include "ErrorID.h"
#include "Naming.h"
#include "delegate/CallBack.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "presentation/AddressLabel.h"
#include "presentation/ArgCoder.h"
#include "presentation/ClassRegistration.h"
#include "presentation/IProperty.h"
#include "presentation/ObjectCfg.h"
#include "presentation/RequestChannels.h"
#include "presentation/SerializationContext.h"
#include "presentation/SubscribtionStateMatrix.h"
#include "threading/Lockable.h"
#include "threading/ReaderWriterLockable.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace hx {
struct Empty { };
} // namespace hx

namespace sl {

class LocalMessage;
class Message;
class RPC_Server;
struct LifeCycleCfg;
namespace presentation {
class WeakReferenceData;
} // namespace presentation

class IExternizable : public ISerializable,
                      public virtual hx::delegate::CallBack,
                      public virtual hx::threading::ReaderWriterLockable {
    SL_REFLECTION(IExternizable, ISerializable)

public:
    using SubscribtionStateMatrix = sl::SubscribtionStateMatrix;
    using PropertyKey = SubscribtionStateMatrix::PropertyKey;
    static constexpr PropertyKey SUBSCRIBER = SubscribtionStateMatrix::SUBSCRIBER;
    static constexpr PropertyKey ROOT_SUBSCRIBER = SubscribtionStateMatrix::ROOT_SUBSCRIBER;
    static constexpr PropertyKey WEAK_ROOT_SUBSCRIBER = SubscribtionStateMatrix::WEAK_ROOT_SUBSCRIBER;
    static constexpr PropertyKey CLIENT_ROOT_SUBSCRIBER = SubscribtionStateMatrix::CLIENT_ROOT_SUBSCRIBER;

    enum SubscribtionState : uint32_t { UNSUBSCRIBED = 1, SUBSCRIBING = 2, SYNCHRONIZED = 4, ROOT = 8 };

    // Construction marks (outside the shut-down mask): which constructor ran.
    enum ConstructionMark : uint32_t {
        cMarkPath = 0x100,
        cMarkPathThreadInfo = 0x200,
        cMarkThreadInfo = 0x400,
        cMarkCopy = 0x800,
        cMarkDefault = 0x1000,
        cMarkEmptyOrThreadObj = 0x2000,
        cMarkPathThreadObj = 0x4000,
    };

    IExternizable();
    explicit IExternizable(hx::Empty const&);
    explicit IExternizable(std::string const& path);
    IExternizable(std::string const& path, SmartPtr<hx::threading::ThreadInfo> const& thread);
    explicit IExternizable(hx::threading::ThreadObj* thread);
    IExternizable(std::string const& path, hx::threading::ThreadObj* thread);
    explicit IExternizable(SmartPtr<hx::threading::ThreadInfo> const& thread);
    IExternizable(IExternizable const& other, std::string const& name, bool copySubscriptions, bool copyHomeState);
    IExternizable(IExternizable const&) = delete;
    IExternizable& operator=(IExternizable const&) = delete;
    ~IExternizable() override;

    // Writing and reading the object as a value.
    void serialize(Message& message) const override;
    ISerializable* deserialize(Message& message) override;
    ISerializable* rawDeserialize(Message& message) override;
    void rawSerialize(Message& message) const;
    void rawSerialize(Message& message, TypeInfo const* type, int depth) const;
    static IExternizable* rawDeserialize(IExternizable* target, Message& message, TypeInfo const* type);

    BehaviourTraitsConstants getWorkBehaviour() const override;
    BehaviourTraitsConstants getBehaviourTraits() const;
    void setWorkBehaviour(BehaviourTraitsConstants behaviour) { mWorkBehaviour.store(behaviour); }
    void configure(std::string const& path, BehaviourTraitsConstants behaviour, bool autoLifeCycle,
        unsigned int shutDownDelayMs, unsigned int reTryConnectDelayMs) override;
    virtual TypeInfo const* initTypeInfo() const;
    // The record of the object's most derived class, cached on first use.
    TypeInfo const* getTypeInfo() const;

    // Hooks of the subscription life; empty here.
    virtual void onObjectHomeConnected() { }
    virtual void onSubscriberConnected(int) { }
    virtual void onSubscriberDisconnected(int, hx::ErrorID) { }
    virtual void onClientsChangingSubscribtion(bool) { }
    virtual void onObjectHomeDisconnected(hx::ErrorID) { }
    virtual void Copy(IExternizable const&) { }
    virtual bool onFailedLocalInvoke(std::string const& method, Message& args);
    virtual bool onFailedRawInvoke(std::string const& method, ArgContainer const& args);
    virtual void onRPC_ServerAdded(SmartPtr<RPC_Server> server);
    virtual void onRPC_ServerRemoving();
    virtual void onAddedSinkConnector(int) { }
    virtual void onRemovedSinkConnector(int channel);

    // Role suffixes "RMI", "Server", "Proxy", "Client", "Data" in this order; without a match the
    // whole name and 1.
    static int splitObjectType(std::string& rest, std::string& suffix, std::string const& className);
    // 1 event ("On…Event"), 2 request ("…Request"), 4 response ("On…Response"), 8 other.
    static int splitFooType(std::string& prefix, std::string& body, std::string& suffix, std::string const& methodName);
    static void onFinishReflectionSetup(TypeInfo* type);

    // Paths and registration.
    bool setUrpPath(std::string const& path);
    bool setUrpPath(std::string const& location, std::string const& name);
    void setUrpPathElements(std::string const& path);
    bool registerAs(std::string const& path);
    bool registerAs(std::string const& location, std::string const& name);
    std::string getRessourcePath() const;
    std::string getUrpPath() const;
    std::string getInstanceName() const;
    std::string getLocation() const;

    // Ownership tree.
    void setRootObj(IExternizable const* root);
    IExternizable* getRootObj() const;
    void RegisterChild(IExternizable* child);
    void DeregisterChild(IExternizable* child);
    void RemoveRootObj(IExternizable const* root);
    void localUnlinkFromRoot();
    void localUnlink();
    bool isOwnedByType(std::string const& typeName) const;
    bool isOwnedByObject(std::string const& name) const;
    // This object, or one its root chain reaches.
    bool isInSubtreeOf(IExternizable const* root) const;

    SmartPtr<RPC_Server> getRpcServer() const;
    bool rpcServerIsActive() const;
    bool checkConsistency() const { return true; }
    SmartPtr<hx::threading::ThreadInfo> getWorkingThreadInfo() const;

    // Local messages to itself, due on the server's timer (absolute ms of the remote clock).
    hx::ErrorID scheduleLocalMessageEvent(uint64_t dueTimeMs, SmartPtr<LocalMessage> const& message) const;
    void onPrivateLocalMessageEvent(SmartPtr<LocalMessage> const& message);
    virtual void onLocalMessage(SmartPtr<LocalMessage> const&) { }
    SmartPtr<presentation::WeakReferenceData> createWeakReference() const;
    // An empty reference names this object.
    bool isMyself(SmartPtr<presentation::WeakReferenceData> const& ref) const;

    // Who already holds the object (writing it as a reference) and the bookkeeping of writing or
    // reading it in full.
    bool isSubscribedBy(AddressLabel const& label) const;
    bool isSynchronizedWith(AddressLabel const& label) const;
    void setAsSynchronized(AddressLabel const& label, bool isReading);
    void onSubscriberConnected(hx::StatBitArray const& channels);

    // Subscription, replica side. subscribe answers the reason stored with the state when it
    // returns: 0 while the home's answer is on its way (a refusal then arrives as the change to
    // UNSUBSCRIBED), or the refusal itself when it came back before the call returned.
    virtual hx::ErrorID subscribe(int channel, LifeCycleCfg const& settings);
    hx::ErrorID subscribe(LifeCycleCfg const& settings);
    hx::ErrorID subscribe(std::string const& path, LifeCycleCfg const& settings);
    // The object a weak reference names, through the name resolution: 100239 without a server,
    // 100133 when no route to it is known.
    hx::ErrorID subscribe(SmartPtr<presentation::WeakReferenceData> const& ref, LifeCycleCfg const& settings);
    virtual hx::ErrorID unsubscribe(hx::ErrorID reason);
    virtual void callSubscribeRequest(AddressLabel const& label, bool isClient);
    // The channel the request went over, -3 when no direct connection is possible, else < 0.
    virtual int callSubscribeRequestOverRpcServer(LifeCycleCfg const& settings);
    virtual void callUpdateSubscribeStateRequest(bool hasClient);
    virtual void callUnsubscribeRequest(hx::ErrorID reason);
    void setRootSubscribtion();
    void setSubscribeRetry(uint32_t ms) { mReTryConnectDelayMs = ms; }

    // The protocol's remote methods; requests take the sender from the thread's channel stack.
    void SubscribeRequest(bool isClient);
    void UpdateSubscribeStateRequest(bool isClient);
    virtual void OnSubscribeResponse(hx::ErrorID reason);
    void UnsubscribeRequest(hx::ErrorID reason);
    virtual void OnUnsubscribeEvent(hx::ErrorID reason);
    // Local code acting as a subscriber on a channel id of its own.
    void asyncSubscribe(int channel, bool isClient);
    void asyncUpdateSubscribeState(int channel, bool isClient);
    void asyncUnsubscribe(int channel, hx::ErrorID reason);
    void setRootSubscribedBy(int channel);
    void disconnectSubscribers();
    void SynchronizeWaitingSubscribers(hx::StatBitArray const& channels, int row);
    // Sends "Copy" with this object to the label's channels; receiveCopy reads one (only from the
    // home channel).
    void sendCopy(AddressLabel const& label);
    void receiveCopy(Message& message);

    void setSubscribtionState(uint32_t state, int channel, bool recursive, hx::ErrorID reason);
    void onObjectHomeDisconnecting(hx::ErrorID reason, bool notifyHome, bool notifySubscribers);
    // -3 drops every subscriber at once.
    void onSubscriberDisconnecting(int channel, hx::ErrorID reason, bool notifyHomeOfClients, bool notifySubscribers);
    void subscribeChannelEvents(bool wish);

    uint32_t getNumberSubscribers() const;
    uint32_t getNumberRootSubscribers() const;
    uint32_t getNumberWeakRootSubscribers() const;
    uint32_t getNumberAtLeastWeakRootSubscribers() const;
    // The channels of the subscriber row, or of the root and weak-root rows together, as one row
    // of a scratch set that `holder` keeps and gives back to the thread's context when it ends.
    hx::StatBitArray const& getSubscribers(StatBitArrayContext& holder) const;
    hx::StatBitArray const& getAtLeastWeakRootSubscribers(StatBitArrayContext& holder) const;
    bool hasClientRootSubscriber() const;
    bool hasClientRootSubscriber(int channel) const;
    bool hasOrIsClientRootSubscriber() const;

    // Clients and the automatic life cycle.
    void onClientsChangingSubscribtion(hx::ErrorID reason, bool notifyHome);
    void setAutoLifeCycle(bool on, uint32_t shutDownDelayMs);
    void evualateAutoLifeCycleMode(bool keepAliveRequest);
    int32_t setAutoLifeCyclePointer(bool force);
    void resetAutoLifeCyclePointer();
    virtual void onAnnounceResetAutoLifeCyclePointer() { }
    bool isWithinRequestContext() const;

    // Invocation. localInvoke refuses (hx_AccessDenied, logged) a call for subscribers
    // (ALL_SUBSCRIBERS) from a channel the object does not take such calls from, and an answer
    // (REPLY_CHANNEL) from a channel that is neither one of those nor one its requests went to
    // (mRequestChannels): another peer cannot answer a request in the requester's place.
    SerializationContext::MethodResult localInvoke(std::string const& method, Message& args);
    // Whether a call for subscribers may come from `channel`: only from the home channel, the one
    // channel whose state this object follows (the nearest owner's for an object without one).
    virtual bool takesSubscriberCallFrom(int32_t channel) const;
    hx::ErrorID rawInvoke(std::string const& method, ArgContainer const& args);
    // rawInvoke with these arguments in order; the container points at them.
    template <class... Args> hx::ErrorID rawInvokeWith(std::string const& method, Args&... args)
    {
        static_assert(sizeof...(Args) <= ArgContainer::cMaxArguments);
        ArgContainer container;
        ((container.mArgs[container.mCount++] = &args), ...);
        return rawInvoke(method, container);
    }
    // Sends one call of a member function of this object's class to the label's destinations.
    template <class F, class... Args> void remoteInvoke(AddressLabel const& label, F function, Args const&... args);

    int32_t mCreationChannel = -2;
    SmartPtr<RPC_Server> mRpcServer;
    mutable std::atomic<TypeInfo const*> mTypeInfo { nullptr };
    mutable std::atomic<BehaviourTraitsConstants> mBehaviourTraits { IS_UNINITIALIZED };
    mutable std::atomic<BehaviourTraitsConstants> mWorkBehaviour { IS_UNINITIALIZED };
    std::string mLocation;
    std::string mInstanceName;
    std::string mUrpPath;
    hx::threading::CreateLockableType<std::set<IExternizable*>> mChildren;
    IExternizable* mRootObj = nullptr;
    hx::delegate::signal2<IExternizable*, std::string> mInvokedEvent;
    hx::delegate::signal1<IExternizable*> mSubscribtionChangedEvent;
    std::atomic<uint32_t> mSubscribtionState { UNSUBSCRIBED };
    std::atomic<int32_t> mHomeChannel { -2 };
    std::atomic<uint64_t> mStateChangeTime { 0 };
    std::atomic<hx::ErrorID> mStateChangeReason { hx::NoError };
    mutable SubscribtionStateMatrix mSubscribtionMatrix;
    std::atomic<uint32_t> mShutDownDelayMs { 0 };
    std::atomic<uint32_t> mReTryConnectDelayMs { 0 };
    std::atomic<int32_t> mReplyChannel { -2 };
    std::atomic<bool> mAutoLifeCycle { false };
    int32_t mAutoLifeCyclePointerCount = 0;
    SmartPtr<IExternizable> mAutoLifeCyclePointer;
    std::atomic<uint32_t> mChannelEventState { 0 };
    // Noted by sendCall; a channel leaves when its connector leaves the object's server.
    RequestChannels mRequestChannels;

    static constexpr uint32_t cSubscribeTimeoutMs = 60000;

private:
    // Whether the thread handles a message from `channel`'s peer that is this object's home; logs
    // and refuses the call (hx_AccessDenied) otherwise.
    bool isFromHome(char const* method);
    bool isHomeChannel(int32_t channel) const;
    void logRefusedCall(char const* method, int32_t channel) const;
    void connectChannelEvents(RPC_Server& server);
    void disconnectChannelEvents(RPC_Server& server);
    // Runs `request` with `channel` on the thread's channel stack, on the server's work thread.
    template <class F> void asRequestFrom(int channel, F const& request);

    void init();
    void takeFreshName();
    // Sends the command, its arguments written from `args`, inside one send scope.
    void sendCall(AddressLabel& label, MethodInfo const* method, ArgContainer const& args);
    // A received object that may update the registered one: sent by its home, or inside the
    // subtree of the object the message is about.
    static bool mayUpdate(IExternizable const* registered);
};

namespace detail {

// The parameter types of a member function, as values: the arguments are written with the
// method's own types, whatever the caller passed.
template <class F> struct MethodArguments;
template <class R, class C, class... A> struct MethodArguments<R (C::*)(A...)> {
    using Values = std::tuple<std::remove_cvref_t<A>...>;
};
template <class R, class C, class... A> struct MethodArguments<R (C::*)(A...) const> {
    using Values = std::tuple<std::remove_cvref_t<A>...>;
};

} // namespace detail

template <class F, class... Args>
void IExternizable::remoteInvoke(AddressLabel const& given, F function, Args const&... args)
{
    if (!getRpcServer())
        return;
    AddressLabel label(given);
    MethodInfo const* method = nullptr;
    if (label.mMethod.empty()) {
        TypeInfo const* type = getTypeInfo();
        label.mStaticCall = false;
        label.mMethod = type ? type->GetMethodNameHelper_w_Message(FuncKey::of(function)) : std::string();
        if (label.mPath.empty())
            label.mPath = getUrpPath();
        method = type ? type->GetMethod(label.mMethod) : nullptr;
    }
    typename detail::MethodArguments<F>::Values values(args...);
    ArgContainer container;
    std::apply([&container](auto&... value) { ((container.mArgs[container.mCount++] = &value), ...); }, values);
    sendCall(label, method, container);
}

std::ostream& operator<<(std::ostream& out, IExternizable const& object);

// Strict order of object pointers: by home channel, then by path; null by address.
struct SortIExternizableForPath {
    bool operator()(IExternizable const* a, IExternizable const* b) const;
};

// The object registered under `name` on the thread's current server, held alive by `hold`; null
// for "NULL" and on a thread without a current RPC server.
IExternizable* GetObjectPtr(hx::smart_ptr::HoldAlive& hold, std::string const& name);

} // namespace sl
