// sl::SourceSinkConnector: the endpoint through which replication messages pass between an RPC
// server and the channels that carry them. Every connector has a connector id (unique among the
// living connectors of the process), kind bits (sl::ConnectorBehaviour) by which senders filter,
// a name, and a work thread on which its channel table changes and messages for it are delivered.
// connect(a, b) joins two connectors: each one's write event then delivers to the other and each
// has the other in its channel table; disconnect parts them. Joining and parting are queued and
// carried out on the connector's work thread (at once on the calling thread when it has none).
//
// Peers are found in the table by plain pointer, but a delivery takes a counted reference first
// (refused for a peer that is going away), and parting removes the slots on both sides at once,
// before any command is queued. Locks: a queue lock, then the connector lock (recursive); the
// write event has a lock of its own and calls nothing under the connector lock.
#pragma once

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "presentation/AddressLabel.h"
#include "presentation/Serial.h"
#include "threading/CountableEvent.h"
#include "threading/Lockable.h"
#include "threading/Thread.h"

#include <cstdint>
#include <deque>
#include <map>
#include <shared_mutex>
#include <string>
#include <vector>

namespace sl {

class SerialScatterGather;

struct ChannelAttributes {
    ConnectorBehaviour mBehaviour = ConnectorBehaviour(1);
    std::string mName;
    SmartPtr<hx::threading::ThreadInfo> mWorkThread;
};

class SourceSinkConnector : public hx::delegate::CallBack,
                            public hx::threading::Lockable,
                            public virtual hx::smart_ptr::Obj {
public:
    struct ConnectorProperties {
        int32_t mId;
        SourceSinkConnector* mConnector;
        std::string mName;
    };

    // Delivers a package to the joined connectors that a label names.
    class WriteEventType {
    public:
        // The number of connectors the package was handed to.
        unsigned operator()(AddressLabel const& label, SmartPtr<SerialScatterGather> const& package,
            SmartPtr<hx::threading::CountableEvent>& delivered) const;
        void connect(SourceSinkConnector* peer);
        void disconnect(SourceSinkConnector* peer);
        void disconnect_all();
        int size() const;

    private:
        mutable std::shared_mutex mMutex;
        std::vector<SourceSinkConnector*> mPeers;
    };

    explicit SourceSinkConnector(ChannelAttributes const& attributes);
    SourceSinkConnector(SourceSinkConnector const&) = delete;
    SourceSinkConnector& operator=(SourceSinkConnector const&) = delete;
    ~SourceSinkConnector() override;

    virtual void close(hx::ErrorID) { }
    virtual uint64_t getPendingBytes(PriorityLevel) const = 0;
    virtual void logProfile(PriorityLevel) = 0;
    virtual bool isConnected() const { return false; }
    virtual bool isClosed() const { return false; }
    virtual void onAddedConnector(int id) = 0;
    virtual void onRemovedConnector(int id, std::string const& name) = 0;
    virtual void onWriteEvent(SmartPtr<SerialScatterGather>& package) = 0;

    static void connect(SourceSinkConnector& a, SourceSinkConnector& b);
    static void disconnect(SourceSinkConnector& a, SourceSinkConnector& b);
    void disconnectAll();
    void processPendingChannels();
    bool isProcessingChannelCommands() const;
    WriteEventType& getWriteEvent() { return mWriteEvent; }
    // Channels whose behaviour passes the filter.
    unsigned getConnectedClients(ConnectorBehaviour filter) const;
    void setWorkThread(SmartPtr<hx::threading::ThreadInfo> const& thread);
    static bool passFilter(ConnectorBehaviour filter, SourceSinkConnector const& connector);

    void onWriteEventProxy(SmartPtr<SerialScatterGather> const& package);

    int32_t getConnectorId() const { return mConnectorId; }
    ConnectorBehaviour getBehaviour() const { return mBehaviour; }
    std::string const& getName() const { return mName; }
    SmartPtr<hx::threading::ThreadInfo> getWorkThread() const;

    static SmartPtr<hx::threading::CountableEvent> gEmptyEvent;

    hx::delegate::signal1<SourceSinkConnector*> mClosedSignal;
    hx::ErrorID mCloseError = hx::NoError;

protected:
    ConnectorBehaviour mBehaviour;
    std::string mName;
    int32_t mConnectorId;
    WriteEventType mWriteEvent;
    std::map<int32_t, ConnectorProperties> mChannels;
    std::vector<bool> mConnectedMask;

private:
    // An add command holds its peer (its id and name are read when it runs); a remove command
    // only compares the pointer with the table's entries.
    struct PendingChannel {
        int mCommand;
        SourceSinkConnector* mPeer;
        SmartPtr<SourceSinkConnector> mHold;
    };

    void addSink(SourceSinkConnector& peer);
    void removeSink(SourceSinkConnector* peer);
    void queue(PendingChannel command);

    SmartPtr<hx::threading::ThreadInfo> mWorkThread;
    hx::threading::CreateLockableType<std::deque<PendingChannel>> mPending;
    SmartPtr<hx::threading::CountableEvent> mPendingTasks;
};

// Ids handed out from a free list, 0 first; released ids are reused only after a delay.
class VectorIdManager : public hx::threading::Lockable {
public:
    VectorIdManager(int count, unsigned delayMs);
    int AllocateId();
    void ReleaseId(int id);

private:
    int mNextId;
    unsigned mDelayMs;
    std::vector<int> mFree;
    std::deque<std::pair<uint64_t, int>> mReleased;
};

} // namespace sl
