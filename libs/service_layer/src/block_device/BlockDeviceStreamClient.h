// service::block_device::BlockDeviceStreamClient: the caller's handle on a file the other peer
// holds, a replica of its "FileStream" object. It opens the file by a mode name, reads byte ranges
// that it joins from blocks, writes, truncates, aborts and closes; each call answers a request id
// at once (-1: refused, nothing sent) and the outcome comes later as events under that id.
// Finished reads stay until the user removes them; every event also goes to one receiver.
// Clients of one hash on an RPC server pair up in the stream object cache: the first is the
// master, which subscribes and talks to the home; a user works with a later one, a slave.
//
// A read is pending from read() until the last piece of its last block, an error event for it, or
// a "close" that ends it; then it is finished. Only blocks of its range count, each once; a block
// beyond its bounds ends it with sl_DataContentError and no data (BlockDeviceStreamRead.h).
//
// Any thread. The object lock guards the reads and the receiver; the receiver is called with no
// lock held and held alive meanwhile. Events arrive on the thread the stream handles them on.
#pragma once

#include "block_device/BlockDeviceStreamRMI.h"
#include "block_device/BlockDeviceStreamRead.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace service::block_device {

class BlockDeviceStreamClient : public BlockDeviceStreamRMI {
    SL_REMOTE_REFLECTION(BlockDeviceStreamClient, BlockDeviceStreamRMI)

public:
    using PendingReadRequest = BlockDeviceStreamPendingRead;
    using FinishedReadRequest = BlockDeviceStreamFinishedRead;

    // The one receiver of a client's events, under the user's request ids.
    class IStreamEvent : public virtual hx::smart_ptr::Obj {
    public:
        virtual void onFileStreamIOErrorEvent(
            int, std::string const&, std::string const&, int, events::EVENT_PROPERTIES)
        {
        }
        virtual void onFileStreamIOResultEvent(int, std::string const&, hx::ErrorID) { }
        // The properties as they came: a block from a cache carries EVENT_FROM_CACHE.
        virtual void onReadBytesEvent(int, int, hx::mem::MemoryAtomList const&, bool, events::EVENT_PROPERTIES) { }
        ~IStreamEvent() override = default;
    };

    // A child of `parent`, joined with the clients of `hash` (none when empty).
    BlockDeviceStreamClient(sl::IExternizable& parent, std::string const& hash);
    // For the type registry: no thread, no parent, no hash.
    BlockDeviceStreamClient();
    ~BlockDeviceStreamClient() override;

    // The access bits of a StreamMode name; 0 for any other text.
    static int accessBitsOf(std::string const& mode);

    // Requests: a new id, or -1 when the stream is in the wrong state (any but open refuse a closed
    // stream; open refuses an open one).
    int open(std::string const& mode);
    // Also -1 for an empty range or one ending past 4294901760.
    int read(uint32_t offset, uint32_t length);
    int write(uint32_t position, hx::mem::MemoryAtomList const& data, bool compressed);
    int truncate(uint32_t length);
    int close();
    // Aborts every request, then closes: the id of the close.
    int abort();

    // (bytes done, bytes in all) of a read; (0, 0) for an id neither pending nor finished.
    std::pair<uint32_t, uint32_t> getRequestProgress(int id) const;
    // The data and error of a finished read, the data valid until it is removed; (null,
    // hx_FileDoesNotExists) when the read has not finished.
    std::pair<hx::mem::MemoryAtomList const*, hx::ErrorID> getFinishedReadRequest(int id) const;
    void removeFinishedReadRequest(int id);
    // Null clears it. The user clears it before letting the client go.
    void setEventReceiver(IStreamEvent* receiver);

    void onReadBytesEvent(int id, int block, hx::mem::MemoryAtomList const& data, bool compressed,
        events::EVENT_PROPERTIES properties) override;
    void onIOResultEvent(int id, std::string const& result, hx::ErrorID error) override;
    void onIOErrorEvent(int id, std::string const& eventName, std::string const& message, int code,
        events::EVENT_PROPERTIES properties) override;

private:
    using PendingReads = std::map<int, SmartPtr<PendingReadRequest>>;

    // Runs the stream object's handler of an event that arrived under `arrived`, and answers
    // whether it accepted the event for this object; `own` becomes the event's request id.
    template <class Handler> bool acceptedBy(int arrived, int& own, Handler const& handler);
    // Ends a pending read: its data when every block came and `error` is 0, else none (a read
    // ended early without error ends with sl_ConnectionClosed). Under the write lock.
    void finishRead(PendingReads::iterator read, hx::ErrorID error);
    hx::smart_ptr::HoldAlive heldReceiver(IStreamEvent*& receiver) const;

    PendingReads mPendingReads;
    std::map<int, SmartPtr<FinishedReadRequest>> mFinishedReads;
    IStreamEvent* mEventReceiver = nullptr;
};

} // namespace service::block_device
