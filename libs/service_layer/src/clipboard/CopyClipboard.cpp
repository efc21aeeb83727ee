#include "clipboard/CopyClipboard.h"

#include "FullLog.h"
#include "block_device/StreamEvents.h"
#include "clipboard/ClipboardClient.h"
#include "clipboard/ClipboardServer.h"
#include "presentation/ObjectCfg.h"
#include "presentation/RPC_Server.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace service {

using block_device::BlockDeviceStreamClient;

namespace {

bool copyJobSourceReachable(sl::IExternizable const& replica)
{
    return (replica.mSubscribtionState.load() & (sl::IExternizable::SUBSCRIBING | sl::IExternizable::SYNCHRONIZED))
        != 0;
}

// Open, or closed by us with its close result still to come.
bool copyJobStreamHeld(BlockDeviceStreamClient const& stream)
{
    hx::threading::ScopedReadLock lock(&stream);
    return stream.isOpen() || stream.mOpenMode != block_device::BlockDeviceStreamRMI::cFileClosed;
}

// The results that reach a job on the thread that is sending its request, before the request's id
// is known: a home in this process without a thread of its own answers inside the call.
struct CopyJobEarlyResults {
    CopyClipboard const* job;
    std::vector<std::pair<unsigned int, hx::ErrorID>> results;

    // The result of `id` if it came, taken out; 0 otherwise.
    hx::ErrorID take(unsigned int id)
    {
        for (auto result = results.begin(); result != results.end(); ++result) {
            if (result->first == id) {
                hx::ErrorID const code = result->second;
                results.erase(result);
                return code;
            }
        }
        return hx::NoError;
    }
};

thread_local CopyJobEarlyResults* tCopyJobEarlyResults = nullptr;

} // namespace

CopyClipboard::CopyClipboard()
    : Job(cClipboardTransfer)
{
}

CopyClipboard::CopyClipboard(
    sl::RPC_Server* server, ClipboardRMI::Reference const& ref, std::string const& format, unsigned int contentId)
    : CopyClipboard()
{
    setup(server, ref, format, contentId);
}

CopyClipboard::~CopyClipboard()
{
    // Dropped by its owner during a run: neither the replica nor the stream may call it any more.
    if (mStream)
        mStream->setEventReceiver(nullptr);
    if (mRemoteSource)
        mRemoteSource->unsubscribeClipboardEvents(this);
}

hx::ErrorID CopyClipboard::start(
    sl::RPC_Server* server, ClipboardRMI::Reference const& ref, std::string const& format, unsigned int contentId)
{
    return setup(server, ref, format, contentId);
}

void CopyClipboard::cancel()
{
    mCanceled = true;
    // Acted on now, not at the source's next event: a source that never answers again would
    // keep the run, and whoever waits for it, to the end of their bound.
    readRemote(hx::NoError);
}

bool CopyClipboard::isDone() const
{
    return mState.load() == cDone;
}

bool CopyClipboard::isIdle() const
{
    return mState.load() == cIdle;
}

hx::ErrorID CopyClipboard::getLastError() const
{
    hx::threading::ScopedLock lock(this);
    return mLastError;
}

void CopyClipboard::getProgress(unsigned int& a, unsigned int& b, unsigned long& c, unsigned long& d) const
{
    hx::threading::ScopedLock lock(this);
    a = 0;
    b = mState.load() == cDone && mLastError == hx::NoError ? 1 : 0;
    c = mData.size();
    d = mTotalBytes;
}

bool CopyClipboard::isCanceled() const
{
    return mCanceled.load();
}

void CopyClipboard::setMaxBytes(uint64_t bytes)
{
    hx::threading::ScopedLock lock(this);
    mMaxBytes = bytes;
}

hx::ErrorID CopyClipboard::setup(
    sl::RPC_Server* server, ClipboardRMI::Reference const& ref, std::string const& format, unsigned int contentId)
{
    hx::smart_ptr::HoldAlive self(this);
    SmartPtr<BlockDeviceStreamClient> lastStream;
    {
        hx::threading::ScopedLock lock(this);
        if (mState.load() != cIdle && mState.load() != cDone)
            return hx::sl_WrongState;
        mState = cStarted;
        // Reset before the source is looked up, so that a run that finds none reports nothing of
        // the last one.
        mIsLocal = false;
        mCanceled = false;
        mData = hx::mem::MemoryAtomList();
        mFormat = format;
        mSourceContentId = contentId;
        mLastError = hx::NoError;
        mEndOfData = false;
        mNextOffset = 0;
        mTotalBytes = 0;
        mRunLimit = mMaxBytes;
        mLocalSource = nullptr;
        mRemoteSource = nullptr;
        mPendingReads.clear();
        mPendingTransactions.clear();
        lastStream = std::move(mStream);
        mStream = nullptr;
    }
    lastStream = nullptr;

    // A peer's reference may name any type: only a clipboard is made and subscribed for it.
    if (ref && ref->mType != ClipboardRMI::getStaticTypeInfo()->mXmlName) {
        finalize(hx::sl_WrongType);
        return hx::sl_WrongType;
    }
    hx::smart_ptr::HoldAlive sourceAlive;
    auto [error, object] = server ? server->createAndSubscribeRawPtr(sourceAlive, ref, sl::LifeCycleCfg())
                                  : std::pair<hx::ErrorID, sl::IExternizable*>(hx::sl_ServerNotFound, nullptr);
    if (!object) {
        finalize(error);
        return error;
    }
    bool const local = (object->getWorkBehaviour() & sl::IS_SERVER) != 0;
    auto* localSource = local ? dynamic_cast<ClipboardServer*>(object) : nullptr;
    auto* remoteSource = local ? nullptr : dynamic_cast<ClipboardClient*>(object);
    // A peer's reference may name any object.
    if (!localSource && !remoteSource) {
        finalize(hx::sl_WrongType);
        return hx::sl_WrongType;
    }
    {
        hx::threading::ScopedLock lock(this);
        mIsLocal = local;
        mLocalSource = localSource;
        mRemoteSource = remoteSource;
        mSourceAlive = sourceAlive;
    }

    if (localSource) {
        hx::mem::MemoryAtomList bytes;
        hx::ErrorID code = localSource->getData(bytes, format, contentId);
        {
            hx::threading::ScopedLock lock(this);
            if (code == hx::NoError && bytes.size() > mRunLimit)
                code = hx::hx_OutOfRessource;
            if (code == hx::NoError)
                mData = bytes;
        }
        finalize(code);
        return hx::NoError;
    }

    remoteSource->subscribeClipboardEvents(this);
    if (!copyJobSourceReachable(*remoteSource)) {
        finalize(hx::sl_ConnectionClosed);
        return hx::sl_ConnectionClosed;
    }
    readRemote(hx::NoError);
    return hx::NoError;
}

void CopyClipboard::recordError(hx::ErrorID code)
{
    hx::threading::ScopedLock lock(this);
    int const state = mState.load();
    if (code != hx::NoError && mLastError == hx::NoError
        && (state == cStarted || state == cReading || state == cAborting))
        mLastError = code;
}

void CopyClipboard::readRemote(hx::ErrorID code)
{
    hx::smart_ptr::HoldAlive self(this);
    recordError(code);
    // One thread runs the step. Whoever comes meanwhile leaves a count behind, and the runner
    // goes round once more for it: its event may bring the block or the close that ends the run.
    if (mBusy.fetch_add(1) != 0)
        return;
    for (;;) {
        SmartPtr<BlockDeviceStreamClient> stream;
        ClipboardClient* remote = nullptr;
        std::string format;
        unsigned int contentId = 0;
        bool openIt = false;
        {
            hx::threading::ScopedLock lock(this);
            openIt = mLastError == hx::NoError && mState.load() == cStarted && mRemoteSource;
            remote = mRemoteSource;
            format = mFormat;
            contentId = mSourceContentId;
        }

        if (openIt) {
            hx::ErrorID noStream = hx::NoError;
            hx::ErrorID early = hx::NoError;
            {
                // The replica tells its listeners under this lock, so a response from another
                // thread waits until its id is recorded; one on this thread is kept aside.
                hx::threading::ScopedWriteLock replicaLock(remote);
                CopyJobEarlyResults earlyResults { this, {} };
                CopyJobEarlyResults* const outer = std::exchange(tCopyJobEarlyResults, &earlyResults);
                auto created = remote->createStream(format, contentId);
                stream = created.first;
                if (stream) {
                    {
                        hx::threading::ScopedLock lock(this);
                        mStream = stream;
                        if (created.second != ClipboardRMI::cNoTransaction)
                            mPendingTransactions.insert(created.second);
                    }
                    early = earlyResults.take(created.second);
                    stream->setEventReceiver(this);
                    unsigned int const render = remote->renderDataAsync(ClipboardFormatList { format });
                    {
                        hx::threading::ScopedLock lock(this);
                        mPendingTransactions.insert(render);
                    }
                    if (early == hx::NoError)
                        early = earlyResults.take(render);
                } else {
                    noStream = remote->mLastResult != hx::NoError ? remote->mLastResult : hx::hx_CouldNotReadFile;
                }
                tCopyJobEarlyResults = outer;
            }
            recordError(early);
            if (stream) {
                // A stream the source refused to make is not opened: nothing would answer.
                if (getLastError() == hx::NoError)
                    stream->open(block_device::StreamMode::READ);
                hx::threading::ScopedLock lock(this);
                if (mState.load() == cStarted && mLastError == hx::NoError)
                    mState = cReading;
            } else {
                finalize(noStream);
            }
        }

        bool abortIt = false;
        {
            hx::threading::ScopedLock lock(this);
            stream = mStream;
            abortIt = mLastError == hx::NoError && mState.load() == cReading && mCanceled.load() && stream;
            if (abortIt)
                mState = cAborting;
        }
        if (abortIt) {
            stream->abort();
            // The stream's server answers the abort with this code too; a stream that could not be
            // aborted must not end the run as a success.
            recordError(hx::hx_UserCanceldAction);
        }

        for (;;) {
            {
                hx::threading::ScopedLock lock(this);
                if (mLastError != hx::NoError || mState.load() != cReading)
                    break;
            }
            savePendingData();
            for (;;) {
                uint64_t offset = 0;
                {
                    hx::threading::ScopedLock lock(this);
                    if (mEndOfData || mLastError != hx::NoError || mPendingReads.size() >= cReadsAhead)
                        break;
                    offset = mNextOffset;
                }
                // The stream takes 32-bit offsets; it refuses a range it cannot reach.
                int const id = offset <= UINT32_MAX ? stream->read(uint32_t(offset), cBlockSize) : -1;
                if (id == -1) {
                    recordError(hx::hx_CouldNotReadFile);
                    break;
                }
                hx::threading::ScopedLock lock(this);
                mPendingReads.push_back(id);
                mNextOffset += cBlockSize;
            }
            savePendingData();
            hx::threading::ScopedLock lock(this);
            if (mState.load() != cReading || !mPendingReads.empty() || mEndOfData || mLastError != hx::NoError)
                break;
        }

        bool finishIt = false;
        hx::ErrorID result = hx::NoError;
        {
            hx::threading::ScopedLock lock(this);
            int const state = mState.load();
            finishIt = (state == cStarted || state == cReading || state == cAborting)
                && (mPendingReads.empty() || mEndOfData || mLastError != hx::NoError);
            stream = mStream;
            result = mLastError;
        }
        if (finishIt) {
            if (stream && copyJobStreamHeld(*stream))
                stream->close();
            // Otherwise the stream's close result comes back here; a cancelled run waits for no
            // answer of the source.
            if (!stream || !copyJobStreamHeld(*stream) || mCanceled.load())
                finalize(result);
        }

        int alone = 1;
        if (mBusy.compare_exchange_strong(alone, 0))
            return;
        mBusy = 1;
    }
}

void CopyClipboard::savePendingData()
{
    for (;;) {
        SmartPtr<BlockDeviceStreamClient> stream;
        int id = -1;
        {
            hx::threading::ScopedLock lock(this);
            if (mPendingReads.empty() || !mStream || mLastError != hx::NoError)
                return;
            stream = mStream;
            id = mPendingReads.front();
        }
        hx::mem::MemoryAtomList block;
        hx::ErrorID error = hx::NoError;
        {
            hx::threading::ScopedReadLock streamLock(stream.get());
            auto const finished = stream->getFinishedReadRequest(id);
            if (!finished.first)
                return;
            block = *finished.first;
            error = finished.second;
        }
        stream->removeFinishedReadRequest(id);
        hx::threading::ScopedLock lock(this);
        mPendingReads.pop_front();
        if (error != hx::NoError) {
            // A read that failed has no bytes, which must not pass for the end of the data.
            recordError(error);
            return;
        }
        if (block.size() < cBlockSize)
            mEndOfData = true;
        if (mData.size() + uint64_t(block.size()) > mRunLimit) {
            recordError(hx::hx_OutOfRessource);
            return;
        }
        mData.push_back(block);
    }
}

void CopyClipboard::finalize(hx::ErrorID code)
{
    hx::smart_ptr::HoldAlive self(this);
    SmartPtr<BlockDeviceStreamClient> stream;
    ClipboardClient* remote = nullptr;
    hx::smart_ptr::HoldAlive source;
    hx::smart_ptr::HoldAlive listenerAlive;
    IJobEvent* listener = nullptr;
    {
        hx::threading::ScopedLock lock(this);
        int const state = mState.load();
        // Ended already, or by another thread that is telling the listener now.
        if (state == cIdle || state == cFinishing || state == cDone)
            return;
        mState = cFinishing;
        hx::ErrorID const result = code != hx::NoError ? code : mLastError;
        if (result != hx::NoError)
            mData = hx::mem::MemoryAtomList();
        if (mLastError == hx::NoError)
            mLastError = result;
        stream = mStream;
        remote = mRemoteSource;
        mLocalSource = nullptr;
        mRemoteSource = nullptr;
        mPendingReads.clear();
        mPendingTransactions.clear();
        source = mSourceAlive;
        mSourceAlive.clear();
        if (mLastError == hx::hx_OutOfRessource)
            HX_LOG(LogError) << "clipboard copy of \"" << mFormat << "\" passed its limit of " << mRunLimit << " bytes"
                             << std::endl;
        else if (mLastError != hx::NoError && mLastError != hx::hx_UserCanceldAction)
            HX_LOG(LogWarning) << "clipboard copy of \"" << mFormat << "\" failed: " << mLastError << std::endl;
        listenerAlive.set(mListener);
        listener = listenerAlive ? mListener : nullptr;
    }
    if (stream)
        stream->setEventReceiver(nullptr);
    if (remote)
        remote->unsubscribeClipboardEvents(this);
    source.clear();
    if (listener)
        listener->onJobIOResultEvent(SmartPtr<Job>(this), getLastError());
    mState = cDone;
}

void CopyClipboard::onResultResponse(unsigned int transactionId, hx::ErrorID error)
{
    {
        hx::threading::ScopedLock lock(this);
        if (mPendingTransactions.erase(transactionId) == 0) {
            if (tCopyJobEarlyResults && tCopyJobEarlyResults->job == this)
                tCopyJobEarlyResults->results.emplace_back(transactionId, error);
            return;
        }
    }
    readRemote(error);
}

void CopyClipboard::onRenderResponse(unsigned int, ClipboardSizeList const& sizes)
{
    bool passed = false;
    {
        hx::threading::ScopedLock lock(this);
        int const state = mState.load();
        if (state != cStarted && state != cReading && state != cAborting)
            return;
        auto const listed
            = std::find_if(sizes.begin(), sizes.end(), [&](auto const& entry) { return entry.first == mFormat; });
        if (listed == sizes.end())
            return;
        mTotalBytes = listed->second;
        mRunLimit = std::min<uint64_t>(mRunLimit, listed->second);
        passed = mData.size() > mRunLimit;
    }
    if (passed)
        readRemote(hx::hx_OutOfRessource);
}

void CopyClipboard::onFileStreamIOErrorEvent(
    int, std::string const&, std::string const&, int code, events::EVENT_PROPERTIES)
{
    readRemote(hx::ErrorID(code));
}

void CopyClipboard::onFileStreamIOResultEvent(int, std::string const& event, hx::ErrorID code)
{
    if (event == events::cancelEvent)
        recordError(code);
    else if (event == events::closeEvent)
        readRemote(code);
}

void CopyClipboard::onReadBytesEvent(int, int, hx::mem::MemoryAtomList const&, bool, events::EVENT_PROPERTIES)
{
    readRemote(hx::NoError);
}

} // namespace service
