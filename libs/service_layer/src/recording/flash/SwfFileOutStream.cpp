/*
 * Collects the chain's bytes in memory and passes them to a worker thread that writes, patches and
 * closes the file. Create connects three signals to the worker, Flush and InsertContent post
 * through them, and Close posts the rest, waits and disconnects. mWritten separates the two sides:
 * file offsets below it belong to the worker, those from it on are still in mOutput or pending.
 * mCompletion goes with each posted call and tells the waiting side when none is left.
 */
#include "recording/flash/SwfFileOutStream.h"

#include "recording/flash/RecorderWorkerThread.h"

#include "FullLog.h"
#include "threading/ThreadObj.h"

#include <algorithm>

namespace flash {

namespace {

SmartPtr<hx::threading::ThreadInfo> recorderWorker()
{
    SmartPtr<hx::threading::ThreadObj> worker
        = sl::WorkerThread<service::recording::RecorderRMI_WorkerThread_Type>::getSingleton();
    return worker ? worker->getInfo() : SmartPtr<hx::threading::ThreadInfo>();
}

SwfFileOutStream::SharedBuffer share(hx::mem::MemoryAtomList& bytes)
{
    SwfFileOutStream::SharedBuffer buffer(new hx::smart_ptr::CreatePtrType<hx::mem::MemoryAtomList>());
    buffer->push_back(bytes);
    return buffer;
}

} // namespace

SwfFileOutStream::SwfFileOutStream()
    : mCompletion(new hx::threading::CountableEvent(1))
    , mWorker(recorderWorker())
{
}

SwfFileOutStream::~SwfFileOutStream()
{
    // Nothing is handed over here, so bytes still buffered reach the file only if Close ran
    // before.
    disconnect_all();
}

hx::ErrorID SwfFileOutStream::Create(std::string const& path, int level)
{
    SwfStreamInterface::Create(level);
    mFile = new hx::io::File(path, "wb");
    if (!mFile->isOpen()) {
        // mOpen stays false on this path, so later Flush and Close calls post nothing and the
        // bytes stay in memory.
        mFile = SmartPtr<hx::io::File>();
        mStatus = hx::hx_CouldNotCreateFile;
        return mStatus;
    }
    mWriteSignal.connect(this, &SwfFileOutStream::AsyncWrite, mWorker);
    mInsertSignal.connect(this, &SwfFileOutStream::AsyncInsert, mWorker);
    mCloseSignal.connect(this, &SwfFileOutStream::AsyncClose, mWorker);
    mOpen = true;
    mWritten = 0;
    return hx::NoError;
}

void SwfFileOutStream::post(hx::mem::MemoryAtomList& bytes)
{
    // Counted before share, which takes the bytes out of the list.
    mWritten += bytes.size();
    mWriteSignal(mFile, share(bytes), mCompletion);
}

void SwfFileOutStream::Flush(bool force)
{
    SwfStreamInterface::Flush(force);
    if (!mOpen)
        return;
    // Rounds down to whole units: of 300000 bytes an unforced flush hands over 262144 and keeps
    // 37856.
    uint32_t const n = force ? mOutput.size() : mOutput.size() / cWriteUnit * cWriteUnit;
    if (n == 0)
        return;
    hx::mem::MemoryAtomList unit;
    mOutput.pop_front(unit, n);
    post(unit);
}

void SwfFileOutStream::Close()
{
    SwfStreamInterface::Close();
    if (!mOpen)
        return;
    post(mOutput);
    mCloseSignal(mFile, mCompletion);
    mOpen = false;
    // The wait comes before the disconnects and the release of mFile, so the posted write and
    // close have run and their failures are in mDiskStatus when the status is taken.
    WaitForPendingOperations(hx::threading::cInfinite);
    mWriteSignal.disconnect(this);
    mInsertSignal.disconnect(this);
    mCloseSignal.disconnect(this);
    mFile = SmartPtr<hx::io::File>();
}

uint32_t SwfFileOutStream::GetOutputOffset() const
{
    return mOutput.size() + mWritten;
}

void SwfFileOutStream::InsertContent(uint32_t offset, hx::mem::MemoryAtomList& bytes)
{
    // Summed in 64 bits, so a range that ends near 4 GiB does not wrap round.
    uint64_t const end = uint64_t(offset) + bytes.size();
    if (end > mWritten) {
        // The part not yet handed over is patched in memory; the pending bytes join the output
        // buffer first, so that buffer positions are file offsets less what was handed over.
        SwfStreamInterface::Flush(true);
        // Example: with mWritten 1000, four bytes at offset 998 end at 1002, so the last two are
        // patched in memory at position 0 and the first two go to the worker for offset 998. The
        // flush before this is the base class's on purpose: the override would post the bytes and
        // move mWritten.
        uint32_t const inMemory = uint32_t(std::min<uint64_t>(bytes.size(), end - mWritten));
        hx::mem::MemoryAtomList tail;
        bytes.pop_back(tail, inMemory);
        uint32_t const at = offset > mWritten ? offset - mWritten : 0;
        SwfStreamInterface::InsertContent(at, tail);
    }
    if (bytes.empty() || !mOpen)
        return;
    mInsertSignal(mFile, offset, share(bytes), mCompletion);
}

hx::ErrorID SwfFileOutStream::WaitForPendingOperations(unsigned timeoutMs)
{
    while (mCompletion->ticks() > 0) {
        // Leaving the loop here can leave operations pending; the status then covers only those
        // that have already run.
        if (hx::threading::WaitForObjectEx(mCompletion, timeoutMs) == 2)
            break;
    }
    takeDiskStatus();
    return mStatus;
}

void SwfFileOutStream::noteDiskFailure()
{
    int32_t expected = hx::NoError;
    // Swaps only while the value is still NoError, so a later failure cannot replace the first.
    mDiskStatus.compare_exchange_strong(expected, hx::hx_CouldNotWriteFile);
}

void SwfFileOutStream::takeDiskStatus()
{
    // An earlier status, such as hx_CouldNotCreateFile, takes precedence over a disk failure.
    if (mStatus == hx::NoError)
        mStatus = hx::ErrorID(mDiskStatus.load());
}

void SwfFileOutStream::AsyncWrite(SmartPtr<hx::io::File> file, SharedBuffer buffer)
{
    if (file->Write(*buffer) != buffer->size())
        noteDiskFailure();
}

void SwfFileOutStream::AsyncInsert(SmartPtr<hx::io::File> file, unsigned long position, SharedBuffer buffer)
{
    // The file logs failed writes and flushes itself, not failed seeks.
    if (!file->Seek(long(position), hx::io::SEEK_FROM_BEGIN)) {
        HX_LOG(LogError) << "could not patch the file '" << file->getName() << "' at " << position << ": "
                         << hx::lastError << std::endl;
        noteDiskFailure();
        return;
    }
    // The result is kept until after the seek back, because AsyncWrite writes at the current
    // position: even after a failed patch the next block has to land at the end of the file.
    bool const written = file->Write(*buffer) == buffer->size();
    if (!file->Seek(0, hx::io::SEEK_FROM_END)) {
        HX_LOG(LogError) << "could not return to the end of the file '" << file->getName() << "': " << hx::lastError
                         << std::endl;
        noteDiskFailure();
        return;
    }
    if (!written || !file->Flush())
        noteDiskFailure();
}

void SwfFileOutStream::AsyncClose(SmartPtr<hx::io::File> file)
{
    if (!file->Close())
        noteDiskFailure();
}

} // namespace flash
