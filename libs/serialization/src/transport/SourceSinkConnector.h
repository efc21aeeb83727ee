// sl::SourceSinkConnector: the endpoint through which replication messages pass between an RPC
// server and the channels that carry them. Two connectors are joined with connect(a, b): each one's
// write event then delivers to the other, and each one has the other in its channel table. Joining
// and parting are queued as channel commands and carried out on the connector's work thread, so the
// table, the filters and the derived class's onAddedConnector/onRemovedConnector only change and
// run there; a connector without a work thread (or whose work thread has ended) runs them on the
// calling thread.
//
// Peers reach each other only through a shared Link that names the connector while it lives. A
// connector that begins its destruction empties its Link first (waiting for anyone following it),
// so a peer never follows a pointer to a connector that is going away; table entries and queued
// commands compare Links, never raw addresses that could be reused.
//
// Order: every request (connect, disconnect, disconnectAll) is numbered when it is queued, and a
// connector carries out its commands one at a time in queue order, on one thread at a time (a call
// that finds another thread running them leaves its commands to that run). A table entry keeps the
// number of the joining that made it; a parting removes it only when the parting is the later
// request. disconnectAll parts each peer with its own number, so a joining requested after it
// stands on both sides. So the two tables of a pair always end agreeing, as the last request says.
//
// Locks: the connector lock (recursive; table, mask, filters) and the queue lock (the command
// queue and who runs it). connect and disconnect take two queue locks in address order, so two
// threads that join or part the same pair in opposite argument order never deadlock. No connector
// lock is held while a peer is followed. Any thread may call connect, disconnect, disconnectAll,
// processPendingChannels, getConnectedClients, channelTable and followChannel;
// getConnectedClientsMask only the work thread.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/Signal.h"
#include "mem/StatBitArray.h"
#include "presentation/AddressLabel.h"
#include "presentation/SerialScatterGather.h"
#include "threading/CountableEvent.h"
#include "threading/Lockable.h"
#include "threading/Thread.h"
#include "transport/VectorIdManager.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <pthread.h>
#include <string>

namespace sl {

struct ChannelAttributes {
    ConnectorBehaviour behaviour = ConnectorBehaviour(0);
    std::string name;
    SmartPtr<hx::threading::ThreadInfo> workThread;
};

// Process-wide: 10 ids at first, a released id comes back after 2000 ms.
extern VectorIdManager gConnectorIdManager;

class SourceSinkConnector : public hx::delegate::CallBack,
                            public hx::threading::Lockable,
                            public virtual hx::smart_ptr::Obj {
public:
    using Message = SmartPtr<SerialScatterGather>;
    using BitSet = hx::smart_ptr::CreatePtrType<hx::StatBitArray>;
    struct Link;

    struct ConnectorProperties {
        int mId;
        std::shared_ptr<Link> mPeer;
        std::string mName;
        // Kept here so filters are built without following the peer.
        ConnectorBehaviour mBehaviour;
        // The number of the latest joining request that added or renewed this entry.
        uint64_t mRequest;
    };
    enum ChannelCommand : int32_t {
        AddChannel = 0,
        RemoveChannel = 1,
        RemoveAllChannels = 2,
    };
    struct PendingChannel {
        int32_t mCommand;
        std::shared_ptr<Link> mPeer; // empty for RemoveAllChannels
        uint64_t mRequest; // the number of the request it carries out
    };

    // The write event: its slots are the onWriteEventProxy of the joined connectors.
    class WriteEventType : private hx::delegate::signal1<Message const&> {
    public:
        void connect(SourceSinkConnector* peer);
        void disconnect(SourceSinkConnector* peer);
        void disconnect_all() { hx::delegate::signal1<Message const&>::disconnect_all(); }
        // Hands the message to every joined connector that passes the label's filter and is one of
        // its destinations, at once on this thread or posted to the peer's work thread as a task of
        // its own: a delivery that runs its thread's queue must not hold back the others (each task
        // counted on `delivered` when it is not empty). Every connector gets the same message, whose
        // copies share its bytes. Answers the number of connectors it was handed to.
        unsigned operator()(AddressLabel const& label, Message const& message,
            SmartPtr<hx::threading::CountableEvent>& delivered) const;
        uint32_t GetNumberConnectedSlots() const
        {
            return hx::delegate::signal1<Message const&>::GetNumberConnectedSlots();
        }
    };

    explicit SourceSinkConnector(ChannelAttributes const& attributes);
    ~SourceSinkConnector() override;
    SourceSinkConnector(SourceSinkConnector const&) = delete;
    SourceSinkConnector& operator=(SourceSinkConnector const&) = delete;

    virtual void close(hx::ErrorID reason);
    virtual uint64_t getPendingBytes(PriorityLevel level) const = 0;
    virtual void logProfile(PriorityLevel level) = 0;
    virtual bool isConnected() const;
    virtual bool isClosed() const;
    // On the work thread: a channel with this id was added / removed.
    virtual void onAddedConnector(int id) = 0;
    virtual void onRemovedConnector(int id, std::string const& name) = 0;
    // On the work thread: a message arrived from a joined connector (a copy of its own).
    virtual void onWriteEvent(Message& message) = 0;

    static void connect(SourceSinkConnector& a, SourceSinkConnector& b);
    static void disconnect(SourceSinkConnector& a, SourceSinkConnector& b);
    void disconnectAll();
    void processPendingChannels();
    bool isProcessingChannelCommands() const;

    WriteEventType& getWriteEvent() { return mWriteEvent; }
    unsigned getConnectedClients(ConnectorBehaviour filter);
    hx::StatBitArray& getConnectedClientsMask(ConnectorBehaviour filter);
    int getNumberConnections() const { return static_cast<int>(mWriteEvent.GetNumberConnectedSlots()); }
    void setWorkThread(SmartPtr<hx::threading::ThreadInfo> const& thread);

    void onWriteEventProxy(Message const& message);

    static bool passFilter(ConnectorBehaviour filter, SourceSinkConnector const& connector);
    static void addToFilter(ConnectorBehaviour filter, hx::StatBitArray& bits, SourceSinkConnector const& connector);
    static void adjustMaskSize(hx::StatBitArray& bits, int bitCount);

    int connectorId() const { return mConnectorId; }
    ConnectorBehaviour behaviour() const { return mBehaviour; }
    std::string const& name() const { return mName; }

    hx::delegate::signal1<SourceSinkConnector*> mClosedSignal;
    hx::ErrorID mCloseError = hx::NoError;
    static SmartPtr<hx::threading::CountableEvent> gEmptyEvent;

protected:
    // First step of the destruction, for the most derived destructor to call before its own part
    // goes: no slot of this connector runs any more and no peer can reach it. Idempotent.
    void shutDownConnector();
    // A copy of the channel table, taken under the connector lock.
    std::map<int, ConnectorProperties> channelTable() const;
    // Calls use(peer) while channel `id` is in the table and its connector lives (no connector
    // lock held meanwhile); false otherwise.
    bool followChannel(int id, std::function<void(SourceSinkConnector&)> const& use) const;

    SmartPtr<hx::threading::ThreadInfo> mWorkThread;
    int const mConnectorId;

private:
    void addSink(std::shared_ptr<Link> const& peer, uint64_t request);
    void removeSink(std::shared_ptr<Link> const& peer, uint64_t request);
    void removeAllSinks(uint64_t request);
    void runCommands();
    void runCommand(PendingChannel const& command);
    void createFilter(ConnectorBehaviour filter);
    void addToFilters(SourceSinkConnector const& connector);
    void removeFromFilters(int id);
    bool onWorkThread() const;
    bool queueIdle() const;
    static void queuePairCommands(SourceSinkConnector& a, SourceSinkConnector& b, ChannelCommand command);

    ConnectorBehaviour const mBehaviour;
    std::string const mName;
    WriteEventType mWriteEvent;
    std::shared_ptr<Link> mLink;
    std::map<int, ConnectorProperties> mChannels;
    hx::StatBitArray mConnectedMask { hx::Point { 0, 1 } };
    std::map<ConnectorBehaviour, SmartPtr<BitSet>> mFilters;
    hx::threading::CreateLockableType<std::deque<PendingChannel>> mQueue;
    // Under the queue lock: whether a thread is carrying out the commands, and which.
    bool mRunning = false;
    pthread_t mRunner {};
    SmartPtr<hx::threading::CountableEvent> mPendingTasks;
};

} // namespace sl
