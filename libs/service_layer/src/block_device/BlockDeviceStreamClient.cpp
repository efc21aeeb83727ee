#include "block_device/BlockDeviceStreamClient.h"

#include "Reflection.h"
#include "block_device/ObjectCache.h"
#include "presentation/RPC_Server.h"

namespace service::block_device {

namespace {

// The destructor's mark in the object's life-cycle state.
constexpr uint32_t cDestroyingMark = 0x20000;
constexpr SHARE_PROPERTIES cShareAll = SHARE_PROPERTIES(63);

int newRequestId()
{
    return int(sl::AddressLabel::CreateTransactionId());
}

} // namespace

void BlockDeviceStreamClient::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_CLIENT);
}

BlockDeviceStreamClient::BlockDeviceStreamClient(sl::IExternizable& parent, std::string const& hash)
    : BlockDeviceStreamRMI(parent, hash, cShareAll, false, sl::RPC_Server::getNewObjName())
{
    setRootSubscribtion();
    if (!hash.empty() && !isMaster() && !isSlave())
        ObjectCache::registerObj(this);
}

BlockDeviceStreamClient::BlockDeviceStreamClient()
    : BlockDeviceStreamRMI(SmartPtr<hx::threading::ThreadInfo>())
{
}

BlockDeviceStreamClient::~BlockDeviceStreamClient()
{
    addLifeCycleMark(hx::LifeCycleState(cDestroyingMark));
    callCloseRequest(newRequestId());
    disconnect_all();
    hx::threading::ScopedWriteLock lock(this);
    mPendingReads.clear();
    mFinishedReads.clear();
}

int BlockDeviceStreamClient::accessBitsOf(std::string const& mode)
{
    if (mode == StreamMode::READ)
        return cReadAccess;
    if (mode == StreamMode::WRITE)
        return cWriteAccess | cCreateIfNotExists | cTruncateUponOpening;
    if (mode == StreamMode::UPDATE)
        return cReadAccess | cWriteAccess | cCreateIfNotExists;
    if (mode == StreamMode::APPEND)
        return cWriteAccess | cCreateIfNotExists;
    return 0;
}

int BlockDeviceStreamClient::open(std::string const& mode)
{
    {
        hx::threading::ScopedReadLock lock(this);
        if (isOpen())
            return -1;
    }
    int const id = newRequestId();
    callOpen(id, AccessMode(accessBitsOf(mode)));
    return id;
}

int BlockDeviceStreamClient::read(uint32_t offset, uint32_t length)
{
    SmartPtr<PendingReadRequest> pending;
    {
        hx::threading::ScopedWriteLock lock(this);
        if (!isOpen() || !PendingReadRequest::fits(offset, length))
            return -1;
        pending = new PendingReadRequest(newRequestId(), offset, length);
        mPendingReads[pending->mRequestId] = pending;
    }
    // All at once: the master answers cached blocks and joins reads of a pending block.
    for (uint32_t block = pending->mFirstBlock; block < pending->mEndBlock; ++block)
        callReadBlockRequest(pending->mRequestId, block);
    return pending->mRequestId;
}

int BlockDeviceStreamClient::write(uint32_t position, hx::mem::MemoryAtomList const& data, bool compressed)
{
    {
        hx::threading::ScopedReadLock lock(this);
        if (!isOpen())
            return -1;
    }
    int const id = newRequestId();
    callWriteBytesRequest(id, position, data, compressed);
    return id;
}

int BlockDeviceStreamClient::truncate(uint32_t length)
{
    {
        hx::threading::ScopedReadLock lock(this);
        if (!isOpen())
            return -1;
    }
    int const id = newRequestId();
    callTruncateRequest(id, length);
    return id;
}

int BlockDeviceStreamClient::close()
{
    {
        hx::threading::ScopedReadLock lock(this);
        if (!isOpen())
            return -1;
    }
    return callCloseRequest(newRequestId());
}

int BlockDeviceStreamClient::abort()
{
    {
        hx::threading::ScopedReadLock lock(this);
        if (!isOpen())
            return -1;
    }
    callAbortRequest(this, newRequestId(), {}, true);
    return callCloseRequest(newRequestId());
}

std::pair<uint32_t, uint32_t> BlockDeviceStreamClient::getRequestProgress(int id) const
{
    hx::threading::ScopedReadLock lock(this);
    if (auto finished = mFinishedReads.find(id); finished != mFinishedReads.end()) {
        uint32_t const size = finished->second->mData.size();
        return { size, size };
    }
    if (auto pending = mPendingReads.find(id); pending != mPendingReads.end())
        return pending->second->getRequestProgress();
    return { 0, 0 };
}

std::pair<hx::mem::MemoryAtomList const*, hx::ErrorID> BlockDeviceStreamClient::getFinishedReadRequest(int id) const
{
    hx::threading::ScopedReadLock lock(this);
    auto finished = mFinishedReads.find(id);
    if (finished == mFinishedReads.end())
        return { nullptr, hx::hx_FileDoesNotExists };
    return { &finished->second->mData, finished->second->mError };
}

void BlockDeviceStreamClient::removeFinishedReadRequest(int id)
{
    hx::threading::ScopedWriteLock lock(this);
    mFinishedReads.erase(id);
}

void BlockDeviceStreamClient::setEventReceiver(IStreamEvent* receiver)
{
    hx::threading::ScopedWriteLock lock(this);
    mEventReceiver = receiver;
}

template <class Handler> bool BlockDeviceStreamClient::acceptedBy(int arrived, int& own, Handler const& handler)
{
    // Another thread's event for this object (a block answered from the master's cache on the
    // reader's thread) would overwrite the answer between the handler and the look at it: the lock
    // is held across, unless the handler calls into slaves, which must not run under it.
    hx::threading::ScopedWriteLock across(hasSlaves() != 0 ? nullptr : this);
    {
        hx::threading::ScopedWriteLock lock(this);
        // Not the arriving id, so an event the handler refuses is not taken for the last accepted.
        mApprovedInId = arrived == -1 ? 0 : -1;
    }
    handler();
    hx::threading::ScopedWriteLock lock(this);
    if (mApprovedInId != arrived)
        return false;
    own = mApprovedOwnId;
    return true;
}

void BlockDeviceStreamClient::onReadBytesEvent(
    int id, int block, hx::mem::MemoryAtomList const& data, bool compressed, events::EVENT_PROPERTIES properties)
{
    int own = -1;
    if (!acceptedBy(id, own, [&] { BlockDeviceStreamRMI::onReadBytesEvent(id, block, data, compressed, properties); }))
        return;
    IStreamEvent* receiver = nullptr;
    hx::smart_ptr::HoldAlive hold;
    {
        hx::threading::ScopedWriteLock lock(this);
        if (auto read = mPendingReads.find(own); read != mPendingReads.end()) {
            hx::ErrorID const error = read->second->append(uint32_t(block), data, compressed,
                (properties & events::EVENT_FIRST_PART) != 0, (properties & events::EVENT_LAST_PART) != 0);
            if (error != hx::NoError || read->second->complete())
                finishRead(read, error);
        }
        hold = heldReceiver(receiver);
    }
    if (hold)
        receiver->onReadBytesEvent(own, block, data, compressed, properties);
}

void BlockDeviceStreamClient::onIOResultEvent(int id, std::string const& result, hx::ErrorID error)
{
    int own = -1;
    if (!acceptedBy(id, own, [&] { BlockDeviceStreamRMI::onIOResultEvent(id, result, error); }))
        return;
    IStreamEvent* receiver = nullptr;
    hx::smart_ptr::HoldAlive hold;
    {
        hx::threading::ScopedWriteLock lock(this);
        if (result == events::closeEvent) {
            // A close that succeeds ends the reads asked before it; one that fails ends them all.
            for (auto read = mPendingReads.begin(); read != mPendingReads.end();) {
                auto const next = std::next(read);
                if (error != hx::NoError)
                    finishRead(read, error);
                else if (read->first <= own)
                    finishRead(read, hx::sl_ConnectionClosed);
                read = next;
            }
        }
        hold = heldReceiver(receiver);
    }
    if (hold)
        receiver->onFileStreamIOResultEvent(own, result, error);
}

void BlockDeviceStreamClient::onIOErrorEvent(
    int id, std::string const& eventName, std::string const& message, int code, events::EVENT_PROPERTIES properties)
{
    int own = -1;
    if (!acceptedBy(id, own, [&] { BlockDeviceStreamRMI::onIOErrorEvent(id, eventName, message, code, properties); }))
        return;
    IStreamEvent* receiver = nullptr;
    hx::smart_ptr::HoldAlive hold;
    {
        hx::threading::ScopedWriteLock lock(this);
        if (auto read = mPendingReads.find(own); read != mPendingReads.end())
            finishRead(read, hx::ErrorID(code));
        hold = heldReceiver(receiver);
    }
    if (hold)
        receiver->onFileStreamIOErrorEvent(own, eventName, message, code, properties);
}

void BlockDeviceStreamClient::finishRead(PendingReads::iterator read, hx::ErrorID error)
{
    SmartPtr<PendingReadRequest> const pending = read->second;
    mPendingReads.erase(read);
    hx::mem::MemoryAtomList data;
    if (error == hx::NoError && !pending->complete())
        error = hx::sl_ConnectionClosed;
    if (error == hx::NoError)
        error = pending->move(data);
    mFinishedReads[pending->mRequestId] = new FinishedReadRequest(std::move(data), error);
}

hx::smart_ptr::HoldAlive BlockDeviceStreamClient::heldReceiver(IStreamEvent*& receiver) const
{
    hx::smart_ptr::HoldAlive hold(mEventReceiver);
    receiver = hold ? mEventReceiver : nullptr;
    return hold;
}

} // namespace service::block_device
