#include "block_device/BlockDeviceStreamRMI.h"

#include "Reflection.h"
#include "block_device/ObjectCache.h"
#include "time/Time.h"

#include <algorithm>
#include <sstream>

namespace service::block_device {

using events::EVENT_PROPERTIES;

namespace {

// The last block whose first byte a 32-bit offset reaches.
constexpr unsigned int cLastBlock = 0xFFFF;

EVENT_PROPERTIES withoutCacheMark(EVENT_PROPERTIES properties)
{
    return EVENT_PROPERTIES(properties & ~events::EVENT_FROM_CACHE);
}

} // namespace

void BlockDeviceStreamRMI::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_INTERFACE);
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "FileStream");
    SL_METHOD(type, BlockDeviceStreamRMI, closeRequest, sl::HOME_CHANNEL);
    // Runs ahead of the calls queued for the working thread, so an abort overtakes what it stops.
    SL_METHOD(type, BlockDeviceStreamRMI, abortRequest, sl::HOME_CHANNEL | sl::ANY_THREAD);
    SL_METHOD(type, BlockDeviceStreamRMI, openAsyncRequest, sl::HOME_CHANNEL);
    SL_METHOD(type, BlockDeviceStreamRMI, readBlockRequest, sl::HOME_CHANNEL);
    SL_METHOD(type, BlockDeviceStreamRMI, truncateRequest, sl::HOME_CHANNEL);
    SL_METHOD(type, BlockDeviceStreamRMI, writeBytesRequest, sl::HOME_CHANNEL);
    SL_METHOD(type, BlockDeviceStreamRMI, onOutputProgressEvent, sl::ALL_SUBSCRIBERS);
    SL_METHOD(type, BlockDeviceStreamRMI, onIOErrorEvent, sl::ALL_SUBSCRIBERS);
    SL_METHOD(type, BlockDeviceStreamRMI, onIOResultEvent, sl::ALL_SUBSCRIBERS);
    SL_METHOD(type, BlockDeviceStreamRMI, onReadBytesEvent, sl::ALL_SUBSCRIBERS);
    SL_METHOD(type, BlockDeviceStreamRMI, onClearCacheEvent, sl::ALL_SUBSCRIBERS);
    SL_STATIC_PROPERTY(type, BlockDeviceStreamRMI, cChunkSize);
    SL_STATIC_PROPERTY(type, BlockDeviceStreamRMI, cFileClosed);
    SL_STATIC_PROPERTY(type, BlockDeviceStreamRMI, cReadAccess);
    SL_STATIC_PROPERTY(type, BlockDeviceStreamRMI, cWriteAccess);
    SL_STATIC_PROPERTY(type, BlockDeviceStreamRMI, cCreateIfNotExists);
    SL_STATIC_PROPERTY(type, BlockDeviceStreamRMI, cTruncateUponOpening);
}

BlockDeviceStreamRMI::BlockDeviceStreamRMI(
    sl::IExternizable& parent, std::string const& hash, SHARE_PROPERTIES, bool autoLifeCycle, std::string const& path)
    : BasicObjectProxy(parent, path, false, true)
{
    init();
    mHash = hash;
    setAutoLifeCycle(autoLifeCycle, 0);
}

BlockDeviceStreamRMI::BlockDeviceStreamRMI(SmartPtr<hx::threading::ThreadInfo> const& thread)
    : BasicObjectProxy(thread)
{
    init();
}

BlockDeviceStreamRMI::~BlockDeviceStreamRMI()
{
    disconnect_all();
    if (isSlave())
        callUnsubscribeRequest(hx::sl_RemovedLastClient);
    // While this part still stands: the master drops this object's requests through it.
    if (isMaster() || isSlave())
        ObjectCache::unregisterObj(this);
}

void BlockDeviceStreamRMI::init()
{
    mOpenMode = cFileClosed;
    mWriteMode = false;
    mLastEventFinal = false;
    mLastErrorId = hx::NoError;
    mCacheHits = 0;
    mCacheMisses = 0;
    reset();
    mInvokedEvent.connect(this, &BlockDeviceStreamRMI::onFinishInvokeEvent);
    subscribeChannelEvents(true);
}

// ---- caller side

void BlockDeviceStreamRMI::callOpen(int id, AccessMode mode)
{
    StreamOperationConstants const kind = getOpenRequestEnum(mode);
    bool join = false;
    {
        hx::threading::ScopedWriteLock lock(this);
        if (!isSlave())
            return;
        if (mOpenCount == mCloseCount)
            ++mOpenCount;
        else
            ++mReopenCount;
        hx::smart_ptr::HoldAlive hold;
        BlockDeviceStreamRMI* top = root(hold);
        unsigned int open = 0;
        unsigned int close = 0;
        unsigned int abort = 0;
        bool const openPending = top->mTracker.has(open, kind);
        bool const closePending = top->mTracker.has(close, cCloseOp);
        bool const abortPending = top->mTracker.has(abort, cAbortOp);
        // An open that joined one asked before a close or an abort would share its stale answer.
        join = (!closePending && !abortPending)
            || (openPending && (!closePending || open >= close) && (!abortPending || open >= abort));
    }
    resetPendingCloseRequest();
    setRequestOutSequence(id);
    if (join)
        sequentialRequest(this, unsigned(id), kind, &BlockDeviceStreamRMI::openAsyncRequest,
            &BlockDeviceStreamRMI::tryCachedOpenAsyncRequest, mode);
    else
        parallelRequest(this, unsigned(id), kind, &BlockDeviceStreamRMI::openAsyncRequest, mode);
}

void BlockDeviceStreamRMI::callReadBlockRequest(int id, unsigned int block)
{
    if (!isSlave())
        return;
    setRequestOutSequence(id);
    sequentialRequest(this, unsigned(id), readBlockKind(block), &BlockDeviceStreamRMI::readBlockRequest,
        &BlockDeviceStreamRMI::tryCachedReadBlockRequest, block);
}

void BlockDeviceStreamRMI::callWriteBytesRequest(
    int id, unsigned int position, hx::mem::MemoryAtomList const& data, bool compressed)
{
    if (!isSlave())
        return;
    setRequestOutSequence(id);
    parallelRequest(this, unsigned(id), cWriteOp, &BlockDeviceStreamRMI::writeBytesRequest, position, data, compressed);
}

void BlockDeviceStreamRMI::callTruncateRequest(int id, unsigned int length)
{
    if (!isSlave())
        return;
    setRequestOutSequence(id);
    parallelRequest(this, unsigned(id), cTruncateOp, &BlockDeviceStreamRMI::truncateRequest, length);
}

int BlockDeviceStreamRMI::callCloseRequest(int id)
{
    {
        hx::threading::ScopedWriteLock lock(this);
        if (mCloseCount >= mOpenCount)
            return -1;
        mPendingCloseWaitId = mRequestsOut.empty() ? -1 : *mRequestsOut.rbegin();
        mPendingCloseTransactionId = -1;
        mPendingCloseOwnId = id;
        ++mCloseCount;
    }
    setRequestOutSequence(id);
    parallelRequest(
        this, unsigned(id), cCloseOp, &BlockDeviceStreamRMI::closeRequest, &BlockDeviceStreamRMI::scheduleCloseRequest);
    return id;
}

void BlockDeviceStreamRMI::callAbortRequest(BlockDeviceStreamRMI*, int id, std::set<int> const& ids, bool all)
{
    std::set<int> orphans;
    {
        hx::smart_ptr::HoldAlive hold;
        root(hold)->mTracker.eraseActions(this, all ? nullptr : &ids, &orphans);
    }
    {
        hx::threading::ScopedWriteLock lock(this);
        if (all) {
            mRequestsOut.clear();
        } else {
            for (int aborted : ids)
                mRequestsOut.erase(aborted);
        }
        // An aborted close is never answered: nothing waits for it any more.
        if (mPendingCloseWaitId != -1 && (all || ids.count(mPendingCloseOwnId) != 0)) {
            mPendingCloseWaitId = -1;
            mPendingCloseTransactionId = -1;
        }
    }
    setRequestOutSequence(id);
    // The home learns the transactions by number, never "all": other requesters of this side may
    // still wait for the rest of its work.
    parallelRequest(this, unsigned(id), cAbortOp, &BlockDeviceStreamRMI::abortRequest,
        &BlockDeviceStreamRMI::tryHandleAbortRequest, orphans, false);
}

// ---- try functions, on the root

bool BlockDeviceStreamRMI::tryCachedOpenAsyncRequest(int transactionId, AccessMode mode)
{
    int const access = cReadAccess | cWriteAccess;
    int current;
    {
        hx::threading::ScopedReadLock lock(this);
        current = mOpenMode & access;
    }
    if (current == 0)
        return false;
    if (mode & cTruncateUponOpening) {
        sendIOErrorEvent(transactionId, hx::sl_ObjectInUse);
        return true;
    }
    if ((int(mode) & access & ~current) != 0)
        return false;
    std::string result = getOpenEventType(AccessMode(current));
    hx::ErrorID error = hx::NoError;
    rawInvokeWith("onIOResultEvent", transactionId, result, error);
    return true;
}

bool BlockDeviceStreamRMI::tryCachedReadBlockRequest(int transactionId, unsigned int block)
{
    hx::mem::MemoryAtomList data;
    bool compressed = false;
    {
        hx::threading::ScopedWriteLock lock(this);
        hx::threading::ScopedLock cacheLock(mCache);
        SmartPtr<DataChunk> chunk = mCache.find(block);
        // A block not yet complete is filled by a transaction that this read would have joined;
        // without one it is stale.
        if (!chunk || !chunk->mComplete) {
            ++mCacheMisses;
            return false;
        }
        mCache.touch(block);
        data = chunk->mData;
        compressed = chunk->mCompressed;
        ++mCacheHits;
    }
    int blockNumber = int(block);
    auto properties = EVENT_PROPERTIES(events::EVENT_FIRST_PART | events::EVENT_LAST_PART | events::EVENT_FROM_CACHE);
    rawInvokeWith("onReadBytesEvent", transactionId, blockNumber, data, compressed, properties);
    return true;
}

bool BlockDeviceStreamRMI::scheduleCloseRequest(int transactionId)
{
    auto* requester = dynamic_cast<BlockDeviceStreamRMI*>(mCurrentOrigin);
    if (!requester)
        return false;
    bool othersOpen = requester != this && isOpen();
    for (auto const& [hold, slave] : heldStreamSlaves())
        othersOpen = othersOpen || (slave != requester && slave->isOpen());
    {
        hx::threading::ScopedWriteLock lock(requester);
        bool const deferred
            = othersOpen && requester->mPendingCloseWaitId != -1 && requester->waitsFor(requester->mPendingCloseWaitId);
        requester->mPendingCloseWaitId = deferred ? requester->mPendingCloseWaitId : -1;
        requester->mPendingCloseTransactionId = deferred ? transactionId : -1;
        if (!othersOpen)
            return false;
        if (deferred)
            return true;
    }
    deliverLocalClose(transactionId);
    return true;
}

bool BlockDeviceStreamRMI::tryHandleAbortRequest(int transactionId, std::set<int> const& transactions, bool)
{
    if (!transactions.empty())
        return false;
    std::string result = events::cancelEvent;
    hx::ErrorID error = hx::hx_UserCanceldAction;
    rawInvokeWith("onIOResultEvent", transactionId, result, error);
    return true;
}

// ---- deferred closes

void BlockDeviceStreamRMI::deliverLocalClose(int transactionId)
{
    hx::threading::ScopedWriteLock lock(this);
    mAnsweringCloseLocally = true;
    std::string result = events::closeEvent;
    hx::ErrorID error = hx::NoError;
    rawInvokeWith("onIOResultEvent", transactionId, result, error);
    mAnsweringCloseLocally = false;
}

bool BlockDeviceStreamRMI::waitsFor(int waitId) const
{
    for (int id : mRequestsOut) {
        if (unsigned(id) > unsigned(waitId))
            return false;
        if (id != mPendingCloseOwnId)
            return true;
    }
    return false;
}

void BlockDeviceStreamRMI::tryPendingClose()
{
    int transactionId;
    {
        hx::threading::ScopedWriteLock lock(this);
        // Without a transaction the close is still on its way to the root, which decides then.
        if (mPendingCloseWaitId == -1 || mPendingCloseTransactionId == -1 || waitsFor(mPendingCloseWaitId))
            return;
        transactionId = mPendingCloseTransactionId;
        mPendingCloseWaitId = -1;
        mPendingCloseTransactionId = -1;
    }
    hx::smart_ptr::HoldAlive hold;
    root(hold)->deliverLocalClose(transactionId);
}

void BlockDeviceStreamRMI::resetPendingCloseRequest()
{
    int transactionId;
    {
        hx::threading::ScopedWriteLock lock(this);
        if (mPendingCloseWaitId == -1)
            return;
        transactionId = mPendingCloseTransactionId;
        mPendingCloseWaitId = -1;
        mPendingCloseTransactionId = -1;
    }
    if (transactionId == -1)
        return;
    hx::smart_ptr::HoldAlive hold;
    root(hold)->deliverLocalClose(transactionId);
}

void BlockDeviceStreamRMI::onFinishInvokeEvent(sl::IExternizable*, std::string)
{
    if (!mTryPendingClose.exchange(false))
        return;
    for (auto const& [hold, slave] : heldStreamSlaves())
        slave->tryPendingClose();
    tryPendingClose();
}

void BlockDeviceStreamRMI::markTryPendingClose()
{
    hx::smart_ptr::HoldAlive hold;
    root(hold)->mTryPendingClose = true;
}

// ---- events

void BlockDeviceStreamRMI::acceptEvent(
    int arrived, int own, StreamOperationConstants kind, bool final, hx::ErrorID error)
{
    hx::threading::ScopedWriteLock lock(this);
    if (arrived != -1) {
        mApprovedInId = arrived;
        mApprovedOwnId = own;
    }
    mLastEventKind = kind;
    mLastErrorId = error;
    if (own != -1) {
        mLastEventId = own;
        mLastEventFinal = final;
        if (final)
            mRequestsOut.erase(own);
    }
}

bool BlockDeviceStreamRMI::passesEventsOn() const
{
    return (getWorkBehaviour() & (sl::IS_SERVER | sl::IS_PROXY)) != 0;
}

void BlockDeviceStreamRMI::onIOErrorEvent(
    int id, std::string const& eventName, std::string const& message, int code, EVENT_PROPERTIES properties)
{
    int own = id;
    bool const accepted
        = processEvent(&BlockDeviceStreamRMI::onIOErrorEvent, own, false, true, eventName, message, code, properties);
    if (accepted) {
        {
            hx::threading::ScopedWriteLock lock(this);
            mLastErrorText = message;
        }
        acceptEvent(id, own, cIOErrorEventOp, true, hx::ErrorID(code));
        if (passesEventsOn())
            remoteInvoke(
                sl::AddressLabel(), &BlockDeviceStreamRMI::onIOErrorEvent, own, eventName, message, code, properties);
    }
    markTryPendingClose();
}

void BlockDeviceStreamRMI::onIOResultEvent(int id, std::string const& result, hx::ErrorID error)
{
    int own = id;
    bool const accepted = processEvent(&BlockDeviceStreamRMI::onIOResultEvent, own, false, true, result, error);
    handleIOResult(id, own, accepted, result, error);
}

void BlockDeviceStreamRMI::handleIOResult(
    int arrived, int own, bool accepted, std::string const& result, hx::ErrorID error)
{
    if (!accepted && !isMaster())
        return;
    {
        hx::threading::ScopedWriteLock lock(this);
        if (accepted)
            acceptEvent(arrived, own, cIOResultEventOp, true, error);
        int mode = -1;
        if (result == events::openRdEvent)
            mode = cReadAccess;
        else if (result == events::openWrEvent)
            mode = cWriteAccess;
        else if (result == events::openRdWrEvent)
            mode = cReadAccess | cWriteAccess;
        else if (result == events::closeEvent && !mAnsweringCloseLocally)
            mode = cFileClosed;
        if (result == events::closeEvent && own == -1 && accepted)
            reset();
        // A master keeps the access of every open it has seen.
        if (mode > 0 && isMaster())
            mode |= mOpenMode & (cReadAccess | cWriteAccess);
        if (mode >= 0)
            mOpenMode = mode;
        if (accepted)
            mLastResult = result;
    }
    if (!accepted)
        return;
    if (passesEventsOn())
        remoteInvoke(sl::AddressLabel(), &BlockDeviceStreamRMI::onIOResultEvent, own, result, error);
    markTryPendingClose();
}

void BlockDeviceStreamRMI::onOutputProgressEvent(
    int id, std::string const& eventName, unsigned long remaining, unsigned long written, EVENT_PROPERTIES properties)
{
    bool const final = events::isFinalEvent(properties);
    int own = id;
    bool const accepted = processEvent(&BlockDeviceStreamRMI::onOutputProgressEvent, own, false, final, eventName,
        remaining, written, withoutCacheMark(properties));
    if (accepted) {
        {
            hx::threading::ScopedWriteLock lock(this);
            mLastResult = eventName;
        }
        acceptEvent(id, own, cOutputProgressEventOp, final, hx::NoError);
        if (passesEventsOn())
            remoteInvoke(sl::AddressLabel(), &BlockDeviceStreamRMI::onOutputProgressEvent, own, eventName, remaining,
                written, properties);
    }
    markTryPendingClose();
}

void BlockDeviceStreamRMI::onReadBytesEvent(
    int id, int block, hx::mem::MemoryAtomList const& data, bool compressed, EVENT_PROPERTIES properties)
{
    if (isMaster()) {
        hx::threading::ScopedWriteLock lock(this);
        if (properties & events::EVENT_FROM_CACHE) {
            mCache.touch(uint32_t(block));
        } else {
            hx::threading::ScopedLock cacheLock(mCache);
            uint64_t const before = mCache.totalBytes();
            mCache.append(uint32_t(block), data, compressed, (properties & events::EVENT_FIRST_PART) != 0,
                (properties & events::EVENT_LAST_PART) != 0);
            // A block sent afresh, or refused, gives back what it held.
            addInstanceSize(int64_t(mCache.totalBytes()) - int64_t(before));
        }
        mLastAccessMs = hx::time::time_ms();
    }
    bool const final = events::isFinalEvent(properties);
    int own = id;
    bool const accepted = processEvent(&BlockDeviceStreamRMI::onReadBytesEvent, own, false, final, block, data,
        compressed, withoutCacheMark(properties));
    if (accepted) {
        {
            hx::threading::ScopedWriteLock lock(this);
            mLastResult = (properties & events::EVENT_LAST_PART) ? events::completedEvent : events::progressEvent;
        }
        acceptEvent(id, own, cReadBytesEventOp, final, hx::NoError);
        if (passesEventsOn())
            remoteInvoke(
                sl::AddressLabel(), &BlockDeviceStreamRMI::onReadBytesEvent, own, block, data, compressed, properties);
    }
    markTryPendingClose();
}

void BlockDeviceStreamRMI::onClearCacheEvent()
{
    {
        hx::threading::ScopedWriteLock lock(this);
        if (isMaster())
            addInstanceSize(-int64_t(mCache.clear()));
        mLastEventKind = cClearCacheEventOp;
        mLastErrorId = hx::NoError;
    }
    if (passesEventsOn())
        remoteInvoke(sl::AddressLabel(), &BlockDeviceStreamRMI::onClearCacheEvent);
    for (auto const& [hold, slave] : heldStreamSlaves())
        slave->onClearCacheEvent();
    markTryPendingClose();
}

// ---- subscription and the proxy links

hx::ErrorID BlockDeviceStreamRMI::subscribe(int channel, sl::LifeCycleCfg const& settings)
{
    if (!isMaster() && !isSlave() && !getHash().empty())
        ObjectCache::registerObj(this);
    if (isSlave()) {
        hx::smart_ptr::HoldAlive hold;
        BlockDeviceStreamRMI* top = root(hold);
        if (top != this && (top->mSubscribtionState.load() & sl::IExternizable::UNSUBSCRIBED))
            top->subscribe(channel, settings);
    }
    return BasicObjectProxy::subscribe(channel, settings);
}

void BlockDeviceStreamRMI::onClientsChangingSubscribtion(bool hasClients)
{
    BasicObjectProxy::onClientsChangingSubscribtion(hasClients);
    if (hasClients || !isOpen())
        return;
    callAbortRequest(this, int(sl::AddressLabel::CreateTransactionId()), {}, true);
    callCloseRequest(int(sl::AddressLabel::CreateTransactionId()));
}

void BlockDeviceStreamRMI::onObjectHomeDisconnected(hx::ErrorID reason)
{
    hx::smart_ptr::HoldAlive self(this);
    if (!isSlave())
        onIOResultEvent(-1, events::closeEvent, reason);
    BasicObjectProxy::onObjectHomeDisconnected(reason);
}

void BlockDeviceStreamRMI::removeSlave(ObjectProxyLCI* slave)
{
    std::set<int> orphans;
    {
        hx::threading::ScopedWriteLock lock(this);
        mTracker.eraseActions(slave, nullptr, &orphans);
        mSlaves.erase(slave);
    }
    // The owner side does its work at once; a caller's home stops what nobody waits for now.
    if (orphans.empty() || (getWorkBehaviour() & sl::IS_SERVER))
        return;
    parallelRequest(
        this, sl::AddressLabel::CreateTransactionId(), cAbortOp, &BlockDeviceStreamRMI::abortRequest, orphans, false);
}

void BlockDeviceStreamRMI::freeContent(unsigned int bytes)
{
    hx::threading::ScopedWriteLock lock(this);
    addInstanceSize(-int64_t(mCache.freeContent(bytes)));
}

// ---- helpers

BlockDeviceStreamRMI::StreamOperationConstants BlockDeviceStreamRMI::getOpenRequestEnum(AccessMode mode)
{
    bool const read = (mode & cReadAccess) != 0;
    bool const write = (mode & cWriteAccess) != 0;
    if (read && write)
        return cOpenReadWriteOp;
    return write ? cOpenWriteOp : cOpenReadOp;
}

unsigned int BlockDeviceStreamRMI::readBlockKind(unsigned int block)
{
    return cReadBlockOp + std::min(block, cLastBlock + 1);
}

std::string const& BlockDeviceStreamRMI::getOpenEventType(AccessMode mode)
{
    bool const read = (mode & cReadAccess) != 0;
    bool const write = (mode & cWriteAccess) != 0;
    if (read && write)
        return events::openRdWrEvent;
    if (write)
        return events::openWrEvent;
    return read ? events::openRdEvent : events::closeEvent;
}

void BlockDeviceStreamRMI::sendIOErrorEvent(int id, hx::ErrorID error)
{
    std::ostringstream text;
    text << error;
    std::string eventName = events::ioErrorEvent;
    std::string message = text.str();
    int code = int(error);
    EVENT_PROPERTIES properties = EVENT_PROPERTIES(0);
    rawInvokeWith("onIOErrorEvent", id, eventName, message, code, properties);
}

int BlockDeviceStreamRMI::setRequestOutSequence(int id)
{
    hx::threading::ScopedWriteLock lock(this);
    if (id != -1)
        mRequestsOut.insert(id);
    return id;
}

void BlockDeviceStreamRMI::reset()
{
    hx::threading::ScopedWriteLock lock(this);
    if (!isSlave())
        mTracker.clear();
    mLastErrorText.clear();
    mLastResult.clear();
    mRequestsOut.clear();
    mLastEventId = -1;
    mApprovedInId = -1;
    mApprovedOwnId = -1;
    mPendingCloseWaitId = -1;
    mPendingCloseTransactionId = -1;
    mPendingCloseOwnId = -1;
    mOpenCount = 0;
    mCloseCount = 0;
    mReopenCount = 0;
    mTryPendingClose = false;
}

bool BlockDeviceStreamRMI::isOpen() const
{
    hx::threading::ScopedReadLock lock(this);
    return mCloseCount < mOpenCount;
}

BlockDeviceStreamRMI* BlockDeviceStreamRMI::root(hx::smart_ptr::HoldAlive& hold)
{
    BlockDeviceStreamRMI* top = this;
    while (top->isSlave()) {
        auto* master = dynamic_cast<BlockDeviceStreamRMI*>(top->getMaster());
        hx::smart_ptr::HoldAlive next(master ? master->getIExternizable() : nullptr);
        if (!next)
            break;
        hold = next;
        top = master;
    }
    return top;
}

std::vector<std::pair<hx::smart_ptr::HoldAlive, BlockDeviceStreamRMI*>> BlockDeviceStreamRMI::heldStreamSlaves() const
{
    std::vector<std::pair<hx::smart_ptr::HoldAlive, BlockDeviceStreamRMI*>> held;
    hx::threading::ScopedReadLock lock(this);
    for (auto const& [proxy, object] : mSlaves) {
        hx::smart_ptr::HoldAlive hold(object);
        auto* slave = hold ? dynamic_cast<BlockDeviceStreamRMI*>(proxy) : nullptr;
        if (slave)
            held.emplace_back(hold, slave);
    }
    return held;
}

} // namespace service::block_device
