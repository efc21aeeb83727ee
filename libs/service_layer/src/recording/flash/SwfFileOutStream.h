// flash::SwfFileOutStream: the end of the chain, the SWF file itself. Its output buffer holds the
// bytes not yet handed over; Flush hands whole 128 KiB units (all when forced) to the recorder's
// worker thread "RecorderRMI_WorkerThread", which appends them to the file. InsertContent patches
// a range: in memory where it is not handed over yet, in the file (seek, write, seek back) where
// it is. File operations run on the worker thread in posting order, so an insert posted after a
// write sees the written bytes; buffers handed over are never touched again by the posting side.
//
// Offsets are absolute file offsets, 32 bits as the format's length field: files stay below 4 GiB.
// A failed disk write is logged by the file, and the first one becomes the stream's status
// (hx_CouldNotWriteFile), which Close and WaitForPendingOperations make visible to the caller.
// Driven by one thread at a time; Close waits for the disk, running the caller's own queue
// meanwhile, so a Close on the worker thread itself completes.
#pragma once

#include "recording/flash/SwfStreamInterface.h"

#include "delegate/CallBack.h"
#include "delegate/Signal.h"
#include "io/File.h"
#include "threading/CountableEvent.h"
#include "threading/Thread.h"

#include <atomic>
#include <string>

namespace flash {

class SwfFileOutStream : public SwfStreamInterface, public hx::delegate::CallBack {
public:
    using SharedBuffer = SmartPtr<hx::smart_ptr::CreatePtrType<hx::mem::MemoryAtomList>>;

    // Bytes handed to the worker thread at a time by an unforced flush.
    static constexpr uint32_t cWriteUnit = 131072;

    // Takes the worker thread; without one (the serialization library is not initialised) the
    // file operations run on the calling thread.
    SwfFileOutStream();
    ~SwfFileOutStream() override;

    using SwfStreamInterface::Create;
    // Opens the file for writing ("wb"): 0, or hx_CouldNotCreateFile (also the status).
    hx::ErrorID Create(std::string const& path, int level);
    void Flush(bool force) override;
    // Hands everything over, closes the file and waits for every file operation.
    void Close() override;
    // Bytes handed over plus the output buffer: the offset of the file's next byte.
    uint32_t GetOutputOffset() const override;
    // Takes the bytes; the list is left empty.
    void InsertContent(uint32_t offset, hx::mem::MemoryAtomList& bytes) override;
    // Waits until no file operation is pending (each single wait bounded by `timeoutMs`); the status.
    hx::ErrorID WaitForPendingOperations(unsigned timeoutMs);
    // The first disk failure of the writes that have run so far, on the worker thread: 0 or
    // hx_CouldNotWriteFile.
    hx::ErrorID diskStatus() const { return hx::ErrorID(mDiskStatus.load()); }

    // The slots that run on the worker thread.
    void AsyncWrite(SmartPtr<hx::io::File> file, SharedBuffer buffer);
    void AsyncInsert(SmartPtr<hx::io::File> file, unsigned long position, SharedBuffer buffer);
    void AsyncClose(SmartPtr<hx::io::File> file);

    bool isOpen() const { return mOpen; }
    uint32_t written() const { return mWritten; }
    SmartPtr<hx::threading::ThreadInfo> const& workerThread() const { return mWorker; }

private:
    void post(hx::mem::MemoryAtomList& bytes);
    // Keeps the first disk failure for the caller.
    void noteDiskFailure();
    void takeDiskStatus();

    SmartPtr<hx::io::File> mFile;
    bool mOpen = false;
    uint32_t mWritten = 0;
    SmartPtr<hx::threading::CountableEvent> mCompletion;
    hx::delegate::signal2<SmartPtr<hx::io::File>, SharedBuffer> mWriteSignal;
    hx::delegate::signal3<SmartPtr<hx::io::File>, unsigned long, SharedBuffer> mInsertSignal;
    hx::delegate::signal1<SmartPtr<hx::io::File>> mCloseSignal;
    SmartPtr<hx::threading::ThreadInfo> mWorker;
    // Set on the worker thread, read after the wait for the pending operations.
    std::atomic<int32_t> mDiskStatus { hx::NoError };
};

} // namespace flash
