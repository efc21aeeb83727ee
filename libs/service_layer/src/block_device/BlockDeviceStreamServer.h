// service::block_device::BlockDeviceStreamServer: the home of a "FileStream" object. Peers
// subscribe and send requests; the server carries them out on a local block device and answers
// through the stream object's events, each request once: a result, the progress of a write (the
// last marked EVENT_LAST_PART), a block (deflated alone, one piece, properties 3), or an error.
// Servers of one hash share one device: the first is the master and holds it, later ones are its
// slaves and pass their requests up (BasicObjectProxy). Concurrent reads of one block, and blocks
// the master has cached, are served from one device read.
//
// While the device is read, an observer polls it for changes every 2500 ms until 180000 ms after
// the last read; a reported change, a successful truncate, the first write after reads and the
// observer's end tell every client to drop its cached blocks. Observer: idle -> watching (a read
// reached the device) -> idle (expired, with the clear-cache event; or the object ends).
// A server without a device that is no slave (made by type name) answers every request with
// hx_FileNotOpen. A request whose sequence number an abort listed is dropped unanswered until the
// next open passes.
//
// Requests other than the abort run on the object's thread (the RPC server posts them there);
// "abortRequest" runs where it arrives, cancels under the object lock and posts the rest. The
// observer's timer and expiry are touched on the object's thread alone: the layer-timer tick only
// posts. closeRequest, inspectChanges, sendResetCacheEvent and onChange post themselves there.
#pragma once

#include "block_device/BlockDeviceLCI.h"
#include "block_device/BlockDeviceStreamRMI.h"
#include "io/Path.h"
#include "time/Time.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace service::block_device {

class BlockDeviceStreamServer : public BlockDeviceStreamRMI, public hx::io::NotifyInterface {
    SL_REMOTE_REFLECTION(BlockDeviceStreamServer, BlockDeviceStreamRMI)

public:
    static constexpr uint32_t cObserverPeriodMs = 2500;
    static constexpr uint64_t cObserverLingerMs = 180000;

    // The observer's clock in milliseconds: the monotonic clock unless a test drives its own. Set
    // before the first read.
    void setClock(std::function<uint64_t()> clock) { mClock = std::move(clock); }

    // A child of `parent`, on its thread. With `rootSubscribed`, the channel of the message being
    // handled becomes a root subscriber (-2 when none is handled).
    BlockDeviceStreamServer(sl::IExternizable& parent, std::string const& hash, SmartPtr<BlockDeviceLCI> const& device,
        SHARE_PROPERTIES share, bool autoLifeCycle, std::string const& name, bool rootSubscribed);
    // For the type registry: on the "FileRMI_WorkerThread", without device.
    BlockDeviceStreamServer();
    ~BlockDeviceStreamServer() override;

    void openAsyncRequest(int sequence, AccessMode mode) override;
    void closeRequest(int sequence) override;
    void truncateRequest(int sequence, unsigned int size) override;
    void writeBytesRequest(
        int sequence, unsigned int position, hx::mem::MemoryAtomList const& data, bool compressed) override;
    void abortRequest(int sequence, std::set<int> const& sequences, bool all) override;
    void readBlockRequest(int sequence, unsigned int block) override;

    // A change report of the device.
    void onChange(hx::io::Notify kind) override;
    // With no client left, an open stream is aborted and closed.
    void onClientsChangingSubscribtion(bool hasClients) override;

    void startFileObserver();
    void stopFileObserver();
    void inspectChanges();
    void sendResetCacheEvent();
    // Layer-timer thread: posts the observer's tick to the object's thread.
    static void onTimer(void* data, unsigned long const& tick);
    void addCanceledInSequences(std::set<int> const& sequences);
    // Seeks the device from the start; on an error sends the error event for `sequence`.
    bool setStreamPosition(int sequence, unsigned int position);

    SmartPtr<BlockDeviceLCI> getDevice() const;
    bool isObserving() const;

protected:
    // The local handlers, on the root, each with the transaction id the tracker gave.
    bool open(int transactionId, AccessMode mode);
    bool close(int transactionId);
    bool truncate(int transactionId, unsigned int size);
    bool writeBytes(int transactionId, unsigned int position, hx::mem::MemoryAtomList const& data, bool compressed);
    bool abort(int transactionId, std::set<int> const& sequences, bool all);
    bool readBlock(int transactionId, unsigned int block);

private:
    // Whether the request may go on: not cancelled; an open is counted and lifts the cancels.
    bool admit(int sequence, bool opening);
    // Runs `work` on the object's thread: false when this is it; else posts it, holding the
    // object, and answers true.
    bool postToOwnThread(std::function<void(BlockDeviceStreamServer&)> const& work);
    // Debug builds: ends the process when called off the object's thread.
    void checkOwnThread(char const* entry) const;
    // A device that is open, else the error event for the transaction.
    bool deviceOpen(int transactionId);
    void observerTick();
    void killObserver();

    uint32_t mObserverTimer; // on the object's thread, under the object lock
    uint64_t mObserverExpiry = 0; // the same
    std::function<uint64_t()> mClock = &hx::time::time_ms;
    SmartPtr<BlockDeviceLCI> mDevice;
    std::set<int> mCancelledSequences; // under the object lock
};

} // namespace service::block_device
