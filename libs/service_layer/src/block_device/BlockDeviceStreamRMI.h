// service::block_device::BlockDeviceStreamRMI, wire type "FileStream": one peer opens, reads in
// blocks of cChunkSize bytes, writes, truncates and closes a block device the other peer holds.
// It declares the remote requests (to the home) and events (to every subscriber) and holds what
// both ends share: the caller-side requests, the event handling and the close and abort logic.
// The owner side (BlockDeviceStreamServer) implements the requests; the caller side
// (BlockDeviceStreamClient) works with the events.
//
// Objects of one file and side pair up as master and slaves (BasicObjectProxy): a user holds a
// slave; the root master sends the requests of all, files each requester under a transaction id,
// keeps the block cache and hands each event back to the requesters under their own request ids.
// A transaction ends with its final event (EVENT_LAST_PART or EVENT_FINAL, an error or a result),
// so every event of a write reaches its requester. A request id stays in mRequestsOut until then.
//
// Stream states: closed (mOpenCount == mCloseCount, mOpenMode cFileClosed) -> open (callOpen) ->
// closed (callCloseRequest, at once for this object). A close goes to the home only when no other
// object of the file holds it open; otherwise it is answered locally, once the final events of the
// requester's earlier requests have come (a deferred close). An event with id -1 and "close" (the
// home is gone) resets every object of the file.
//
// Any thread. The object lock guards the members below; the tracker and the cache have their own
// locks, taken after it. A master's lock is taken before its slaves' locks; requests are issued,
// and processEvent is called, without the requester's lock held. Events arrive on the working
// thread; "abortRequest" runs on the thread that receives it.
#pragma once

#include "ErrorID.h"
#include "block_device/BasicObjectProxy.h"
#include "block_device/BlockDeviceStreamCache.h"
#include "block_device/StreamEvents.h"
#include "io/File.h"
#include "mem/MemoryAtomList.h"

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace service::block_device {

// Passed by the creators of a stream; it changes nothing.
enum SHARE_PROPERTIES : uint32_t {};

class BlockDeviceStreamRMI : public BasicObjectProxy<sl::IExternizable> {
    SL_REMOTE_REFLECTION(BlockDeviceStreamRMI, sl::IExternizable)

public:
    using Cache = BlockDeviceStreamCache;
    using DataChunk = BlockDeviceStreamDataChunk;
    using AccessMode = hx::io::File::AccessMode;

    // The kinds under which a master files transactions, and the kinds of handled events.
    enum StreamOperationConstants : uint32_t {
        cOpenReadOp = 0,
        cOpenWriteOp = 1,
        cOpenReadWriteOp = 2,
        cCloseOp = 3,
        cTruncateOp = 5,
        cWriteOp = 6,
        cAbortOp = 7,
        cIOErrorEventOp = 8,
        cIOResultEventOp = 9,
        cOutputProgressEventOp = 10,
        cClearCacheEventOp = 11,
        cReadBytesEventOp = 12,
        // Plus the block number.
        cReadBlockOp = 0x10000000,
    };

    static constexpr unsigned int cChunkSize = 65536;
    static constexpr int cFileClosed = 0;
    static constexpr int cReadAccess = 1;
    static constexpr int cWriteAccess = 2;
    static constexpr int cCreateIfNotExists = 4;
    static constexpr int cTruncateUponOpening = 8;

    // Request ids order as unsigned numbers: they grow and -1 is none.
    struct UnsignedOrder {
        bool operator()(int a, int b) const { return unsigned(a) < unsigned(b); }
    };

    // A child of `parent` under `path`, on the parent's server and thread; `hash` names the file.
    BlockDeviceStreamRMI(sl::IExternizable& parent, std::string const& hash, SHARE_PROPERTIES share, bool autoLifeCycle,
        std::string const& path);
    explicit BlockDeviceStreamRMI(SmartPtr<hx::threading::ThreadInfo> const& thread);
    ~BlockDeviceStreamRMI() override;

    // Caller side. Each takes the caller's own request id, under which the request's events come
    // back. Open, read, write and truncate do nothing on an object without a master.
    void callOpen(int id, AccessMode mode);
    void callReadBlockRequest(int id, unsigned int block);
    void callWriteBytesRequest(int id, unsigned int position, hx::mem::MemoryAtomList const& data, bool compressed);
    void callTruncateRequest(int id, unsigned int length);
    // `id`, or -1 (nothing sent) when the stream is not open.
    int callCloseRequest(int id);
    // Drops this object's requests with the given ids, or all; the home stops what no other
    // requester waits for. Answered "cancel" with hx_UserCanceldAction under `id`.
    void callAbortRequest(BlockDeviceStreamRMI* ignored, int id, std::set<int> const& ids, bool all);

    // Remote requests, each with the transaction id first; the owner side implements them.
    virtual void openAsyncRequest(int, AccessMode) { }
    virtual void closeRequest(int) { }
    virtual void abortRequest(int, std::set<int> const&, bool) { }
    virtual void readBlockRequest(int, unsigned int) { }
    virtual void truncateRequest(int, unsigned int) { }
    virtual void writeBytesRequest(int, unsigned int, hx::mem::MemoryAtomList const&, bool) { }

    // Events. Derived classes call these first, then compare the arriving id with mApprovedInId
    // to learn whether the event was accepted for them and under which own id (mApprovedOwnId).
    virtual void onIOErrorEvent(int id, std::string const& eventName, std::string const& message, int code,
        events::EVENT_PROPERTIES properties);
    virtual void onIOResultEvent(int id, std::string const& result, hx::ErrorID error);
    virtual void onOutputProgressEvent(int id, std::string const& eventName, unsigned long remaining,
        unsigned long written, events::EVENT_PROPERTIES properties);
    virtual void onClearCacheEvent();
    virtual void onReadBytesEvent(
        int id, int block, hx::mem::MemoryAtomList const& data, bool compressed, events::EVENT_PROPERTIES properties);

    // A slave has its master subscribe to the home first, then follows it. A slave that
    // unsubscribes leaves its master (BasicObjectProxy), which stays for the others.
    using BasicObjectProxy::subscribe;
    hx::ErrorID subscribe(int channel, sl::LifeCycleCfg const& settings) override;
    // With no client left, an open stream is aborted and closed.
    void onClientsChangingSubscribtion(bool hasClients) override;
    void onObjectHomeDisconnected(hx::ErrorID reason) override;
    void syncWith(ObjectProxyLCI const*) override { }
    void removeSlave(ObjectProxyLCI* slave) override;
    void freeContent(unsigned int bytes) override;

    static StreamOperationConstants getOpenRequestEnum(AccessMode mode);
    // The kind of a read of `block`. Blocks past the last a 32-bit offset reaches share one kind,
    // so that no block number can reach the kinds of other operations.
    static unsigned int readBlockKind(unsigned int block);
    // "open4readwrite", "open4write", "open4read", or "close" for neither access bit.
    static std::string const& getOpenEventType(AccessMode mode);
    // The error event for `id` on this object alone, through its reflected method table.
    void sendIOErrorEvent(int id, hx::ErrorID error);
    // Adds `id` (unless -1) to mRequestsOut; answers `id`.
    int setRequestOutSequence(int id);
    // Answers an open from the state the stream already has; true when answered.
    bool tryCachedOpenAsyncRequest(int transactionId, AccessMode mode);
    // Answers a read of a block cached complete; true when answered.
    bool tryCachedReadBlockRequest(int transactionId, unsigned int block);
    // Back to the closed state; mOpenMode is the caller's.
    void reset();
    // mOpenCount above mCloseCount.
    bool isOpen() const;

    Cache mCache; // only a master fills it
    int mOpenMode = cFileClosed;
    unsigned int mCloseCount = 0;
    unsigned int mOpenCount = 0;
    unsigned int mReopenCount = 0;
    // The highest own id outstanding when the last close was asked, and the transaction of a
    // deferred close; -1 when none.
    int mPendingCloseWaitId = -1;
    int mPendingCloseTransactionId = -1;
    bool mWriteMode = false; // the owner side's
    std::set<int, UnsignedOrder> mRequestsOut;
    int mLastEventId = -1;
    // The id of the last event accepted for this object as it arrived, and the own id it became.
    int mApprovedInId = -1;
    int mApprovedOwnId = -1;
    bool mLastEventFinal = false;
    // Set on the root by every handled event: deferred closes may be due.
    std::atomic<bool> mTryPendingClose { false };
    StreamOperationConstants mLastEventKind = cOpenReadOp;
    unsigned int mCacheHits = 0;
    unsigned int mCacheMisses = 0;
    hx::ErrorID mLastErrorId = hx::NoError;
    std::string mLastErrorText;
    std::string mLastResult;

protected:
    // Try function of a close, on the root for the requester in mCurrentOrigin: answers it locally
    // (at once or deferred) while another object of the file holds the stream open.
    bool scheduleCloseRequest(int transactionId);
    // Try function of an abort: with nothing to drop at the home, answers "cancel" at once.
    bool tryHandleAbortRequest(int transactionId, std::set<int> const& transactions, bool all);
    // Completes a deferred close once no request it waits for is outstanding.
    void tryPendingClose();
    // Completes a deferred close at once.
    void resetPendingCloseRequest();
    // After each reflected method this object ran: deferred closes may be due.
    void onFinishInvokeEvent(sl::IExternizable* object, std::string method);
    // The object that sends for this one: itself when it is no slave.
    BlockDeviceStreamRMI* root(hx::smart_ptr::HoldAlive& hold);

private:
    void init();
    // Common steps of an accepted event: the approved ids, the last event's kind and error, and
    // the own id leaving mRequestsOut with the final event.
    void acceptEvent(int arrived, int own, StreamOperationConstants kind, bool final, hx::ErrorID error);
    // Passes an event on to the subscribers of a home or relaying proxy.
    bool passesEventsOn() const;
    void markTryPendingClose();
    // The result handling after processEvent.
    void handleIOResult(int arrived, int own, bool accepted, std::string const& result, hx::ErrorID error);
    // Delivers "close" under transaction `transactionId` from this root, leaving its open mode.
    void deliverLocalClose(int transactionId);
    // Whether an own id not above `waitId`, other than the close's own, is still outstanding.
    bool waitsFor(int waitId) const;
    // Holds each slave alive; the slaves going meanwhile are left out.
    std::vector<std::pair<hx::smart_ptr::HoldAlive, BlockDeviceStreamRMI*>> heldStreamSlaves() const;

    // The own id of the last close asked; peers' ids need not grow, so the close never waits for
    // itself.
    int mPendingCloseOwnId = -1;
    // The root answers a close locally: its open mode stays, the file being open for others.
    bool mAnsweringCloseLocally = false;
};

} // namespace service::block_device
