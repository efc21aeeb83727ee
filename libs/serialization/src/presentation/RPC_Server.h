// sl::RPC_Server: the hub of the remote objects of one process. It is a source-sink connector to
// which channels (the connectors of peers) are attached; it files named remote objects in its
// object repository, reads incoming commands and runs them on the addressed object's working
// thread (onWriteEvent: a command for an object on another thread goes there with the commands
// after it), and sends the calls its objects make, leaving per thread in the order their send
// scopes began (CreateAndSendMessageContext). It owns the type repository messages are read with,
// its name resolution and its system object "RpcServerBios".
//
// States: running (from construction) -> shutting down (ShutDown: no new access, objects
// removed) -> shut down (channels detached, parts released) -> deleted (Destroy dropped mSelf and
// the last reference went). No way back.
// Every 48 ms a callback on the layer-timer thread delivers the local messages its objects
// scheduled (subscribeTimer) and, for a pinging server, sends the keep-alive ping (RPC_ServerTimer).
// Any thread may use it. Work in progress (dispatch, sending, renames) holds an access scope, which
// ShutDown waits for (25 s at most). The server lock guards the channel table and the release of
// the owned parts; no object is called while it is held. It never calls an object on a thread
// other than the object's working thread.
#pragma once

#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "presentation/AddressLabel.h"
#include "presentation/Message.h"
#include "presentation/ObjectRepository.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/TypeRepository.h"
#include "threading/CountableEvent.h"
#include "threading/Lockable.h"
#include "transport/SourceSinkConnector.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <utility>
#include <vector>

namespace sl {

class IExternizable;
class LocalMessage;
class Message;
class NameResolution;
class RPCServerBios;
namespace presentation {
class WeakReferenceData;
} // namespace presentation

enum ConnectorState { NO_CHANNEL = 0, CHANNEL_PRESENT = 1, CHANNEL_CONNECTED = 2, CHANNEL_GRANTED = 3 };

class RPC_Server : public SourceSinkConnector {
public:
    static std::string const cChannelName;
    static constexpr unsigned cShutDownWaitMs = 25000;

    // Holds the server's access count while it lives; yields no server once ShutDown has begun.
    class AccessRpcServerContext {
    public:
        explicit AccessRpcServerContext(SmartPtr<RPC_Server> const& server);
        explicit AccessRpcServerContext(RPC_Server* server);
        AccessRpcServerContext(AccessRpcServerContext const&) = delete;
        AccessRpcServerContext& operator=(AccessRpcServerContext const&) = delete;
        ~AccessRpcServerContext();

        RPC_Server* get() const { return mServer.get(); }
        explicit operator bool() const { return bool(mServer); }

        SmartPtr<RPC_Server> mServer;
        SmartPtr<hx::threading::CountableEvent> mEvent;
    };

    // One send: the caller writes one command into mMessage; the end of the scope hands the
    // package to the server, which sends it when the thread's outermost scope ends.
    class CreateAndSendMessageContext {
    public:
        CreateAndSendMessageContext(AddressLabel* label, SmartPtr<RPC_Server> const& server);
        CreateAndSendMessageContext(CreateAndSendMessageContext const&) = delete;
        CreateAndSendMessageContext& operator=(CreateAndSendMessageContext const&) = delete;
        ~CreateAndSendMessageContext();

        sl::Message* mMessage;
        AccessRpcServerContext mAccess;
        AddressLabel* mLabel;
        unsigned mSlot = 0;
    };

    // Destroys the server it holds when it goes.
    class Holder {
    public:
        explicit Holder(RPC_Server* server)
            : mServer(server)
        {
        }
        Holder(std::string const& name, SmartPtr<TypeRepository> const& types, bool root, bool ping,
            ChannelAttributes const& attributes);
        Holder(std::string const& name, bool root, bool ping);
        Holder(Holder const&) = delete;
        Holder& operator=(Holder const&) = delete;
        ~Holder() { Destroy(); }
        void Destroy();
        RPC_Server* operator->() const { return mServer; }
        RPC_Server* get() const { return mServer; }

    private:
        RPC_Server* mServer;
    };

    struct Statistics {
        std::atomic<uint64_t> mExecutedCommands { 0 };
        std::atomic<uint64_t> mFailedCommands { 0 };
        // Failed commands that the object refused to take from the channel they came from.
        std::atomic<uint64_t> mRefusedCommands { 0 };
        std::atomic<uint64_t> mBytesReceived { 0 };
        std::atomic<uint64_t> mBytesSent { 0 };
        std::atomic<uint64_t> mMessagesSent { 0 };
        std::atomic<uint64_t> mSentToSubscribers { 0 };
        std::atomic<uint64_t> mSentToHome { 0 };
        std::atomic<uint64_t> mSentToReply { 0 };
        std::atomic<uint64_t> mSentOther { 0 };
    };

    // The caller gets no reference: the server holds itself until Destroy.
    static RPC_Server* Create(std::string const& name, bool root, bool ping, bool third,
        SmartPtr<TypeRepository> const& types, ChannelAttributes attributes);
    RPC_Server(std::string const& name, SmartPtr<TypeRepository> const& types, bool root, bool ping, bool third,
        ChannelAttributes const& attributes);
    RPC_Server(std::string const& name, bool root, bool ping, bool third);
    ~RPC_Server() override;

    // Moves to the connector's work thread when called elsewhere; the event, when given, is
    // released once the server is shut down there.
    static void Destroy(RPC_Server* server);
    static void Destroy(RPC_Server* server, SmartPtr<hx::threading::CountableEvent>& done);
    static void asyncDestroy(RPC_Server* server);
    void ShutDown();

    bool assignObject(IExternizable* object);
    bool removeObject(std::string const& path);
    bool removeObject(IExternizable* object);
    bool renameObject(IExternizable* object, std::string const& newPath);
    static std::string getNewObjName();
    // The object under `path`, made from the type repository when none is there (RPC_ServerCreate.cpp).
    // The object comes back with sl_WrongBehaviour or sl_WrongType too, when it lacks the role or type.
    std::pair<hx::ErrorID, IExternizable*> createRawPtr(hx::smart_ptr::HoldAlive& hold, std::string const& path,
        std::string const& typeName, BehaviourTraitsConstants behaviour, bool autoLifeCycle,
        LifeCycleCfg const& settings);
    // createRawPtr, then a subscription of an unsubscribed object to its home with settings {0, 0};
    // the subscription's error replaces a creation error of 0. That error is what the object knows
    // when the call returns (IExternizable::subscribe): a refusal that comes back before is
    // answered here, a later one only changes the object's state.
    std::pair<hx::ErrorID, IExternizable*> createAndSubscribeRawPtr(hx::smart_ptr::HoldAlive& hold,
        std::string const& path, std::string const& typeName, BehaviourTraitsConstants behaviour, bool autoLifeCycle,
        LifeCycleCfg const& settings);
    // The counted forms: the object for the codes a caller may go on with (0, sl_WrongState,
    // sl_InsufficientRights, sl_ServerNotFound: a subscription that can still complete), else
    // nothing; the code goes to `error` when given.
    SmartPtr<IExternizable> Create(hx::ErrorID* error, std::string const& path, std::string const& typeName,
        BehaviourTraitsConstants behaviour, LifeCycleCfg const& settings);
    SmartPtr<IExternizable> CreateAndSubscribe(hx::ErrorID* error, std::string const& path, std::string const& typeName,
        BehaviourTraitsConstants behaviour, LifeCycleCfg const& settings);
    SmartPtr<IExternizable> EvualuateCreateRawResult(
        hx::ErrorID* error, std::pair<hx::ErrorID, IExternizable*> const& result) const;
    // Look-ups by path in the object repository; "NULL" is an entry without object.
    IExternizable* getIExternizableInstance(hx::smart_ptr::HoldAlive& hold, std::string const& path) const;
    bool hasObject(std::string const& path) const;
    std::string getXmlTypeOfObject(std::string const& path) const;
    // Sends the object's subscription toward its home through the name resolution: the channel it
    // went to, or a negative value when no route is known.
    int subscribe(IExternizable const* object, LifeCycleCfg const& settings);
    // Weak-reference forms (RPC_ServerCreateWeak.cpp): the object a weak reference names, at the
    // path the name resolution resolves it to, with the behaviour it reports and the type the
    // reference names; 100251 for an empty reference. The counted forms answer the object for 0,
    // 100003, 100005 and 100239 only, and write the code through `error` when it is not null.
    std::pair<hx::ErrorID, IExternizable*> createRawPtr(hx::smart_ptr::HoldAlive& hold,
        SmartPtr<presentation::WeakReferenceData> const& ref, LifeCycleCfg const& settings);
    // Then subscribed to its home with settings {0, 0}.
    std::pair<hx::ErrorID, IExternizable*> createAndSubscribeRawPtr(hx::smart_ptr::HoldAlive& hold,
        SmartPtr<presentation::WeakReferenceData> const& ref, LifeCycleCfg const& settings);
    SmartPtr<IExternizable> Create(
        hx::ErrorID* error, SmartPtr<presentation::WeakReferenceData> const& ref, LifeCycleCfg const& settings);
    SmartPtr<IExternizable> CreateAndSubscribe(
        hx::ErrorID* error, SmartPtr<presentation::WeakReferenceData> const& ref, LifeCycleCfg const& settings);
    IExternizable* getIExternizableInstance(
        hx::smart_ptr::HoldAlive& hold, SmartPtr<presentation::WeakReferenceData> const& ref) const;
    bool hasObject(SmartPtr<presentation::WeakReferenceData> const& ref) const;

    std::shared_ptr<ObjectRepository> getObjectRepository() const;
    SmartPtr<TypeRepository> const& getTypeRepository() const { return mTypeRepository; }
    SmartPtr<NameResolution> getNameResolution() const;
    SmartPtr<RPCServerBios> getServerBios() const;

    // The name resolution's network address, which changes when a peer refuses the name.
    std::string getNetworkAddress() const;
    std::string getName() const;
    bool isRootServer() const;
    // Routes to root servers are learnt by the name resolution's channel registration; until a
    // route is known each of these is "".
    std::string getRootRpcServerNetworkAddress() const;
    std::string getRootRpcServerName() const;
    std::string retrievePath2NearestRootNode(std::string const& name) const;

    std::string channelName(int id) const;
    int channelId(std::string const& name) const;
    ConnectorState channelState(int id) const;
    ConnectorState channelState(std::string const& name) const;
    bool isConnected(int id) const;
    std::vector<int> connectedChannels() const;
    SmartPtr<hx::threading::ThreadInfo> workThread() const { return mWorkThread; }
    uint64_t getPendingBytes(int id, PriorityLevel level) const;
    void logProfile(int id, PriorityLevel level) const;

    hx::delegate::signal1<int>& getAddedSinkConnectorEvent() { return mAddedSinkConnectorEvent; }
    hx::delegate::signal1<int>& getRemovedSinkConnectorEvent() { return mRemovedSinkConnectorEvent; }
    hx::delegate::signal3<int, std::string const&, ConnectorState>& getOnChangedRouteEvent()
    {
        return mOnChangedRouteEvent;
    }

    bool equals(RPC_Server const& other) const;

    // Connector operations.
    uint64_t getPendingBytes(PriorityLevel) const override { return 0; }
    void logProfile(PriorityLevel) override { }
    bool isConnected() const override;
    void onAddedConnector(int id) override;
    void onRemovedConnector(int id, std::string const& name) override;
    void onWriteEvent(SmartPtr<SerialScatterGather>& package) override;
    void onOnChangedRouteEvent(int id, bool complete);

    // Send order (per thread).
    unsigned onBeginSerialization();
    void onEndSerialization(
        SmartPtr<SerialScatterGather>* out, unsigned slot, AddressLabel const* label, sl::Message const* message);

    // Local messages: due time on the remote clock; messages due at one time keep their order.
    // Any thread; the timer maps have their own lock, under which no object is called.
    void subscribeTimer(uint64_t dueMs, IExternizable* object, SmartPtr<LocalMessage> const& message);
    void releaseTimers(IExternizable const* object);
    // Only the object's local messages of that id: its other timers (subscription time-outs,
    // retries, the automatic life cycle) stay.
    void releaseTimers(IExternizable const* object, uint32_t messageId);
    static void OnTimerEvent(void* server, unsigned long const& tick);
    // One tick: the ping when due, then every due message, each outside the timer lock.
    void handleTimerEvent();
    void clearStatistic();
    uint64_t lastTimerEventMs() const { return mLastTimerEventMs.load(); }

    static constexpr unsigned cTimerPeriodMs = 48;
    static constexpr unsigned cPingPeriodMs = 2500;

    Statistics mStatistics;
    // How long ShutDown waits for open access scopes and for the repository to empty.
    unsigned mShutDownWaitMs = cShutDownWaitMs;

    friend std::ostream& operator<<(std::ostream& out, RPC_Server const& server);

private:
    using SerializeReorderer = std::deque<std::pair<AddressLabel, SmartPtr<SerialScatterGather>>>;
    using TimerMap = std::multimap<uint64_t, std::pair<IExternizable*, SmartPtr<LocalMessage>>>;

    void startTimer();
    void stopTimer();
    void sendPing();

    // Where a message handed to another thread is read on: the first command that has not run
    // and the bytes of the appendix that were unread when it began.
    struct ResumePoint {
        size_t mCommand = 0;
        uint32_t mUnreadBinary = 0;
    };

    SmartPtr<hx::threading::CountableEvent> accessEvent() const;
    // Runs the message's commands from `from` on; the ones before it ran on another thread.
    void dispatchFrom(SmartPtr<SerialScatterGather>& package, ResumePoint const& from);
    // False when the message went to another thread from `here` on and must not be read further here.
    bool dispatchCommand(SmartPtr<SerialScatterGather>& package, sl::Message& message,
        sl::Message::ReadCommand& command, std::string const& path, ResumePoint const& here);
    // A call of a type's static method, by the type named by the path or its last segment.
    void dispatchStaticCommand(sl::Message& message, sl::Message::ReadCommand const& command, std::string const& path);
    void reportInvokeError(std::string const& path, std::string const& method, hx::ErrorID error);

    hx::delegate::signal1<int> mAddedSinkConnectorEvent;
    hx::delegate::signal1<int> mRemovedSinkConnectorEvent;
    hx::delegate::signal3<int, std::string const&, ConnectorState> mOnChangedRouteEvent;
    mutable std::mutex mAccessMutex;
    SmartPtr<hx::threading::CountableEvent> mAccessEvent;
    std::shared_ptr<ObjectRepository> mObjectRepository;
    SmartPtr<TypeRepository> mTypeRepository;
    SmartPtr<NameResolution> mNameResolution;
    SmartPtr<RPCServerBios> mServerBios;
    std::string mNetworkAddress;
    bool mIsPinging;
    SmartPtr<RPC_Server> mSelf;
    std::mutex mTimerMutex;
    TimerMap mTimers;
    std::multimap<IExternizable const*, TimerMap::iterator> mTimersByObject;
    uint32_t mTimerId = 0xFFFFFFFFu;
    uint64_t mLastPingMs = 0;
    std::atomic<uint64_t> mLastTimerEventMs { 0 };
    hx::threading::CreateLockableType<std::map<pthread_t, SerializeReorderer>> mSerializeReorderers;
};

std::ostream& operator<<(std::ostream& out, RPC_Server const& server);

} // namespace sl
