#include "block_device/BlockDeviceStreamServer.h"

#include "FullLog.h"
#include "Reflection.h"
#include "block_device/FileWorkerThread.h"
#include "block_device/ObjectCache.h"
#include "block_device/StreamBlock.h"
#include "deflate/CompressState.h"
#include "delegate/Task.h"
#include "threading/ThreadCheck.h"
#include "threading/ThreadObj.h"
#include "time/LayerTimer.h"
#include "time/Time.h"

#include <algorithm>
#include <cstdio>
#include <zlib.h>

namespace service::block_device {

using events::EVENT_PROPERTIES;
using hx::time::LayerTimer;

namespace {

constexpr unsigned int cBlockDeflateLevel = 1;
// The last block whose first byte a 32-bit offset reaches.
constexpr unsigned int cLastServedBlock = 0xFFFF;

SmartPtr<hx::threading::ThreadInfo> fileWorker()
{
    SmartPtr<hx::threading::ThreadObj> worker
        = sl::WorkerThread<service::filesystem::FileRMI_WorkerThread_Type>::getSingleton();
    return worker ? worker->getInfo() : SmartPtr<hx::threading::ThreadInfo>();
}

// The events go through the object's reflected methods, as a peer's would arrive, so that the
// finished-invocation signal completes the deferred closes they free.
void emitResult(sl::IExternizable& object, int transactionId, std::string result, hx::ErrorID error)
{
    object.rawInvokeWith("onIOResultEvent", transactionId, result, error);
}

void emitBlock(sl::IExternizable& object, int transactionId, int block, hx::mem::MemoryAtomList data)
{
    bool compressed = true;
    auto properties = EVENT_PROPERTIES(events::EVENT_FIRST_PART | events::EVENT_LAST_PART);
    object.rawInvokeWith("onReadBytesEvent", transactionId, block, data, compressed, properties);
}

void emitProgress(
    sl::IExternizable& object, int transactionId, unsigned long remaining, unsigned long written, bool last)
{
    std::string name = events::outputProgressEvent;
    auto properties = EVENT_PROPERTIES(last ? events::EVENT_LAST_PART : 0);
    object.rawInvokeWith("onOutputProgressEvent", transactionId, name, remaining, written, properties);
}

} // namespace

void BlockDeviceStreamServer::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER);
}

BlockDeviceStreamServer::BlockDeviceStreamServer(sl::IExternizable& parent, std::string const& hash,
    SmartPtr<BlockDeviceLCI> const& device, SHARE_PROPERTIES share, bool autoLifeCycle, std::string const& name,
    bool rootSubscribed)
    : BlockDeviceStreamRMI(parent, hash, share, autoLifeCycle, name)
    , mObserverTimer(LayerTimer::INVALID_HANDLE)
    , mDevice(device)
{
    if (rootSubscribed) {
        int32_t const channel = sl::SerializationContext::PeekCurrentChannel();
        setRootSubscribedBy(channel >= 0 ? channel : -2);
    }
    if (!hash.empty() && !isMaster() && !isSlave())
        ObjectCache::registerObj(this);
    // A slave works on its master's device.
    if (isSlave())
        mDevice = SmartPtr<BlockDeviceLCI>();
    if (mDevice)
        mDevice->registerNotify(this, hx::io::NOTIFY_CHANGED);
}

BlockDeviceStreamServer::BlockDeviceStreamServer()
    : BlockDeviceStreamRMI(fileWorker())
    , mObserverTimer(LayerTimer::INVALID_HANDLE)
{
}

BlockDeviceStreamServer::~BlockDeviceStreamServer()
{
    killObserver();
    if (mOpenMode != cFileClosed)
        closeRequest(-1);
    if (mDevice)
        mDevice->unregisterNotify(this);
    disconnect_all();
    mDevice = SmartPtr<BlockDeviceLCI>();
}

// ---- requests

bool BlockDeviceStreamServer::admit(int sequence, bool opening)
{
    {
        hx::threading::ScopedReadLock lock(this);
        if (mCancelledSequences.count(sequence) != 0)
            return false;
    }
    if (opening) {
        hx::threading::ScopedWriteLock lock(this);
        if (mOpenCount == mCloseCount)
            ++mOpenCount;
        else
            ++mReopenCount;
        mCancelledSequences.clear();
    }
    setRequestOutSequence(sequence);
    return true;
}

void BlockDeviceStreamServer::openAsyncRequest(int sequence, AccessMode mode)
{
    checkOwnThread("BlockDeviceStreamServer::openAsyncRequest");
    if (admit(sequence, true))
        sequentialRequest(this, unsigned(sequence), getOpenRequestEnum(mode), &BlockDeviceStreamRMI::openAsyncRequest,
            &BlockDeviceStreamServer::open, mode);
}

void BlockDeviceStreamServer::readBlockRequest(int sequence, unsigned int block)
{
    checkOwnThread("BlockDeviceStreamServer::readBlockRequest");
    if (admit(sequence, false))
        sequentialRequest(this, unsigned(sequence), readBlockKind(block), &BlockDeviceStreamRMI::readBlockRequest,
            &BlockDeviceStreamServer::readBlock, block);
}

void BlockDeviceStreamServer::writeBytesRequest(
    int sequence, unsigned int position, hx::mem::MemoryAtomList const& data, bool compressed)
{
    checkOwnThread("BlockDeviceStreamServer::writeBytesRequest");
    if (admit(sequence, false))
        sequentialRequest(this, unsigned(sequence), cWriteOp, &BlockDeviceStreamRMI::writeBytesRequest,
            &BlockDeviceStreamServer::writeBytes, position, data, compressed);
}

void BlockDeviceStreamServer::truncateRequest(int sequence, unsigned int size)
{
    checkOwnThread("BlockDeviceStreamServer::truncateRequest");
    if (admit(sequence, false))
        sequentialRequest(this, unsigned(sequence), cTruncateOp, &BlockDeviceStreamRMI::truncateRequest,
            &BlockDeviceStreamServer::truncate, size);
}

void BlockDeviceStreamServer::closeRequest(int sequence)
{
    if (postToOwnThread([sequence](BlockDeviceStreamServer& self) { self.closeRequest(sequence); }))
        return;
    {
        hx::threading::ScopedWriteLock lock(this);
        // A close of a stream that is not open would leave the counts unable to open it again.
        if (mCloseCount < mOpenCount)
            ++mCloseCount;
    }
    setRequestOutSequence(sequence);
    sequentialRequest(
        this, unsigned(sequence), cCloseOp, &BlockDeviceStreamRMI::closeRequest, &BlockDeviceStreamServer::close);
}

void BlockDeviceStreamServer::abortRequest(int sequence, std::set<int> const& sequences, bool all)
{
    // Wherever it arrives: the requests it names that still wait in the queue are dropped there.
    {
        hx::threading::ScopedWriteLock lock(this);
        mCancelledSequences.insert(sequences.begin(), sequences.end());
        hx::smart_ptr::HoldAlive hold;
        auto* top = dynamic_cast<BlockDeviceStreamServer*>(root(hold));
        (top ? top : this)->mTracker.eraseActions(this, all ? nullptr : &sequences, nullptr);
    }
    auto handle = [sequence, sequences, all](BlockDeviceStreamServer& self) {
        self.setRequestOutSequence(sequence);
        self.sequentialRequest(&self, unsigned(sequence), cAbortOp, &BlockDeviceStreamRMI::abortRequest,
            &BlockDeviceStreamServer::abort, sequences, all);
    };
    if (!postToOwnThread(handle))
        handle(*this);
}

void BlockDeviceStreamServer::addCanceledInSequences(std::set<int> const& sequences)
{
    hx::threading::ScopedWriteLock lock(this);
    mCancelledSequences.insert(sequences.begin(), sequences.end());
}

// ---- handlers, on the root

bool BlockDeviceStreamServer::deviceOpen(int transactionId)
{
    if (mDevice && mDevice->isOpened())
        return true;
    sendIOErrorEvent(transactionId, hx::hx_FileNotOpen);
    return false;
}

bool BlockDeviceStreamServer::open(int transactionId, AccessMode mode)
{
    if (!mDevice) {
        sendIOErrorEvent(transactionId, hx::hx_FileNotOpen);
        return true;
    }
    if (tryCachedOpenAsyncRequest(transactionId, mode))
        return true;
    int held;
    {
        hx::threading::ScopedReadLock lock(this);
        held = mOpenMode & (cReadAccess | cWriteAccess);
    }
    // The device keeps the access the others already have.
    auto const wanted = AccessMode(int(mode) | held);
    if (hx::ErrorID const error = mDevice->open(wanted); error != hx::NoError) {
        sendIOErrorEvent(transactionId, error);
        return true;
    }
    emitResult(*this, transactionId, getOpenEventType(wanted), hx::NoError);
    return true;
}

bool BlockDeviceStreamServer::close(int transactionId)
{
    if (!mDevice) {
        sendIOErrorEvent(transactionId, hx::hx_FileNotOpen);
        return true;
    }
    if (scheduleCloseRequest(transactionId))
        return true;
    mDevice->close();
    emitResult(*this, transactionId, events::closeEvent, hx::NoError);
    return true;
}

bool BlockDeviceStreamServer::abort(int transactionId, std::set<int> const&, bool)
{
    if (!mDevice) {
        sendIOErrorEvent(transactionId, hx::hx_FileNotOpen);
        return true;
    }
    emitResult(*this, transactionId, events::cancelEvent, hx::hx_UserCanceldAction);
    return true;
}

bool BlockDeviceStreamServer::readBlock(int transactionId, unsigned int block)
{
    if (!deviceOpen(transactionId))
        return true;
    if (block > cLastServedBlock) {
        sendIOErrorEvent(transactionId, hx::hx_WrongParameter);
        return true;
    }
    if (tryCachedReadBlockRequest(transactionId, block))
        return true;
    if (mWriteMode) {
        mDevice->flush();
        mWriteMode = false;
    }
    if (setStreamPosition(transactionId, block * cChunkSize)) {
        hx::mem::MemoryAtomList data;
        mDevice->read(data, cChunkSize);
        if (data.size() > cChunkSize)
            data.pop_back(data.size() - cChunkSize);
        hx::CompressState& state = hx::CompressStateSingleton::get();
        if (state.initializeCompressionStates(cBlockDeflateLevel) != Z_OK
            || data.compress(state.mStream.get(), Z_FINISH) != hx::NoError)
            sendIOErrorEvent(transactionId, hx::dl_CompressionError);
        else
            emitBlock(*this, transactionId, int(block), data);
    }
    startFileObserver();
    return true;
}

bool BlockDeviceStreamServer::writeBytes(
    int transactionId, unsigned int position, hx::mem::MemoryAtomList const& data, bool compressed)
{
    if (!deviceOpen(transactionId))
        return true;
    if (!mWriteMode) {
        sendResetCacheEvent();
        mDevice->flush();
        mWriteMode = true;
    }
    if (!setStreamPosition(transactionId, position))
        return true;
    hx::mem::MemoryAtomList bytes(data);
    if (compressed && inflateStream(bytes, hx::mem::MemoryAtomList::gInflateLimit.load()) != hx::NoError) {
        sendIOErrorEvent(transactionId, hx::sl_DataContentError);
        return true;
    }
    unsigned long remaining = bytes.size();
    unsigned long written = 0;
    do {
        hx::mem::MemoryAtomList piece;
        bytes.pop_front(piece, unsigned(std::min<unsigned long>(remaining, cChunkSize)));
        unsigned int const wanted = piece.size();
        unsigned int const done = std::min(mDevice->write(piece), wanted);
        written += done;
        remaining -= done;
        if (done < wanted) {
            emitProgress(*this, transactionId, remaining, written, false);
            sendIOErrorEvent(transactionId, hx::hx_CouldNotWriteFile);
            return true;
        }
        emitProgress(*this, transactionId, remaining, written, remaining == 0);
    } while (remaining > 0);
    return true;
}

bool BlockDeviceStreamServer::truncate(int transactionId, unsigned int size)
{
    if (!deviceOpen(transactionId))
        return true;
    if (!setStreamPosition(transactionId, size))
        return true;
    if (hx::ErrorID const error = mDevice->truncate(); error != hx::NoError) {
        HX_LOG(LogError) << "failed at truncate due to: " << error << std::endl;
        sendIOErrorEvent(transactionId, error);
        return true;
    }
    sendResetCacheEvent();
    emitResult(*this, transactionId, events::truncateEvent, hx::NoError);
    return true;
}

bool BlockDeviceStreamServer::setStreamPosition(int sequence, unsigned int position)
{
    hx::ErrorID const error = mDevice ? mDevice->seek(int(position), hx::io::SEEK_FROM_BEGIN) : hx::hx_FileNotOpen;
    if (error == hx::NoError)
        return true;
    sendIOErrorEvent(sequence, error);
    return false;
}

// ---- last client, changes and the observer

void BlockDeviceStreamServer::onClientsChangingSubscribtion(bool hasClients)
{
    if (hasClients || !isOpen())
        return;
    abortRequest(int(sl::AddressLabel::CreateTransactionId()), {}, true);
    closeRequest(int(sl::AddressLabel::CreateTransactionId()));
}

void BlockDeviceStreamServer::onChange(hx::io::Notify)
{
    sendResetCacheEvent();
}

void BlockDeviceStreamServer::sendResetCacheEvent()
{
    if (postToOwnThread([](BlockDeviceStreamServer& self) { self.sendResetCacheEvent(); }))
        return;
    onClearCacheEvent();
}

void BlockDeviceStreamServer::inspectChanges()
{
    if (postToOwnThread([](BlockDeviceStreamServer& self) { self.inspectChanges(); }))
        return;
    if (mDevice)
        mDevice->inspectChanges();
}

void BlockDeviceStreamServer::startFileObserver()
{
    if (postToOwnThread([](BlockDeviceStreamServer& self) { self.startFileObserver(); }))
        return;
    hx::threading::ScopedWriteLock lock(this);
    mObserverExpiry = mClock() + cObserverLingerMs;
    if (mObserverTimer != LayerTimer::INVALID_HANDLE)
        return;
    char name[256];
    std::snprintf(name, sizeof name, "%s (Line %d), ObjId: %u, this: %p",
        "void service::block_device::BlockDeviceStreamServer::startFileObserver()", 558, unsigned(getSerialNumber()),
        static_cast<void*>(this));
    mObserverTimer = LayerTimer::get().SetTimer(LayerTimer::QP_NORMAL, 0, &BlockDeviceStreamServer::onTimer, this,
        int(LayerTimer::getTicksFromPeriodMs(cObserverPeriodMs)), nullptr, name);
}

void BlockDeviceStreamServer::stopFileObserver()
{
    if (postToOwnThread([](BlockDeviceStreamServer& self) { self.stopFileObserver(); }))
        return;
    {
        hx::threading::ScopedWriteLock lock(this);
        if (mObserverTimer == LayerTimer::INVALID_HANDLE)
            return;
        LayerTimer::get().KillTimer(mObserverTimer);
    }
    sendResetCacheEvent();
}

void BlockDeviceStreamServer::killObserver()
{
    hx::threading::ScopedWriteLock lock(this);
    if (mObserverTimer != LayerTimer::INVALID_HANDLE)
        LayerTimer::get().KillTimer(mObserverTimer);
}

void BlockDeviceStreamServer::onTimer(void* data, unsigned long const&)
{
    SmartPtr<BlockDeviceStreamServer> self
        = SmartPtr<BlockDeviceStreamServer>::tryFrom(static_cast<BlockDeviceStreamServer*>(data));
    if (!self)
        return;
    // Only a post: the handle and the expiry belong to the object's thread.
    hx::threading::ThreadObj* owner = self->getOwnerThreadObj();
    std::function<void()> tick = [self]() { self->observerTick(); };
    if (owner)
        owner->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(tick)));
}

void BlockDeviceStreamServer::observerTick()
{
    checkOwnThread("BlockDeviceStreamServer::observerTick");
    inspectChanges();
    bool expired;
    {
        hx::threading::ScopedReadLock lock(this);
        expired = mObserverTimer != LayerTimer::INVALID_HANDLE && mObserverExpiry < mClock();
    }
    if (expired)
        stopFileObserver();
}

bool BlockDeviceStreamServer::isObserving() const
{
    hx::threading::ScopedReadLock lock(this);
    return mObserverTimer != LayerTimer::INVALID_HANDLE;
}

SmartPtr<BlockDeviceLCI> BlockDeviceStreamServer::getDevice() const
{
    hx::threading::ScopedReadLock lock(this);
    return mDevice;
}

void BlockDeviceStreamServer::checkOwnThread([[maybe_unused]] char const* entry) const
{
    HX_CHECK_THREAD(isCurrentThread(), getOwnerThreadId(), entry);
}

bool BlockDeviceStreamServer::postToOwnThread(std::function<void(BlockDeviceStreamServer&)> const& work)
{
    if (isCurrentThread())
        return false;
    SmartPtr<BlockDeviceStreamServer> self = SmartPtr<BlockDeviceStreamServer>::tryFrom(this);
    hx::threading::ThreadObj* owner = getOwnerThreadObj();
    if (!self || !owner)
        return true;
    std::function<void()> run = [self, work]() { work(*self); };
    owner->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(run)));
    return true;
}

} // namespace service::block_device
