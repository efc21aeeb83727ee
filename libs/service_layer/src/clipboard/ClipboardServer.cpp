#include "clipboard/ClipboardServer.h"

#include "FullLog.h"
#include "LogTiming.h"
#include "Reflection.h"
#include "SettingsPersister.h"
#include "block_device/BlockDeviceStreamClient.h"
#include "block_device/BlockDeviceStreamServer.h"
#include "clipboard/ClipboardStream.h"
#include "clipboard/CopyClipboard.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "threading/ThreadCheck.h"
#include "time/LayerTimer.h"

#include <charconv>
#include <chrono>

namespace service {

using block_device::BlockDeviceStreamServer;
using hx::time::LayerTimer;

namespace {

// The master of a served stream sits beside the slave the requester talks to.
std::string const cMasterSuffix = "_m";

// The bound of one copy from the settings; a value that is no number is the default.
uint64_t maxCopyBytesSetting()
{
    std::string const text
        = SettingsPersister::createAllUserSettings()->valueAsString(ClipboardServer::cMaxCopyBytesKey, "");
    if (text.empty())
        return CopyClipboard::cDefaultMaxBytes;
    uint64_t bytes = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    if (error == std::errc() && end == text.data() + text.size())
        return bytes;
    HX_LOG(LogWarning) << "clipboard copy limit '" << text << "' of " << ClipboardServer::cMaxCopyBytesKey
                       << " is no number; copies are bound to " << CopyClipboard::cDefaultMaxBytes << " bytes"
                       << std::endl;
    return CopyClipboard::cDefaultMaxBytes;
}

bool isPlainObjectName(std::string const& name)
{
    return !name.empty() && name.find('/') == std::string::npos && sl::AddressLabel::IsValidName(name);
}

} // namespace

void ClipboardServer::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER);
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "UrpClipboardServer");
}

// ---- construction

ClipboardServer::ClipboardServer()
    : mJobEvents(new HandleJobEvents(*this))
    , mProgressTimer(LayerTimer::INVALID_HANDLE)
{
}

ClipboardServer::ClipboardServer(std::string const& name)
    : ClipboardRMI(name)
    , mJobEvents(new HandleJobEvents(*this))
    , mProgressTimer(LayerTimer::INVALID_HANDLE)
{
    acquireSystemClipboardIfNecessary();
}

ClipboardServer::ClipboardServer(sl::RPC_Server& server, std::string const& name)
    : ClipboardServer(name)
{
    server.assignObject(this);
}

ClipboardServer::~ClipboardServer()
{
    SmartPtr<ClipboardLCI> clipboard;
    {
        hx::threading::ScopedWriteLock lock(this);
        std::swap(clipboard, mClipboard);
    }
    if (clipboard)
        clipboard->unregisterEvents(this);
    clipboard = SmartPtr<ClipboardLCI>();
    releaseRenderJob();
    disconnect_all();
}

void ClipboardServer::configure(std::string const& path, sl::BehaviourTraitsConstants behaviour, bool autoLifeCycle,
    unsigned int shutDownDelayMs, unsigned int reTryConnectDelayMs)
{
    ClipboardRMI::configure(path, behaviour, autoLifeCycle, shutDownDelayMs, reTryConnectDelayMs);
    acquireSystemClipboardIfNecessary();
}

void ClipboardServer::configureTypeRepository(sl::TypeRepository& repository)
{
    repository.SetType(BlockDeviceStreamServer::getStaticTypeInfo());
    repository.SetType(block_device::BlockDeviceStreamClient::getStaticTypeInfo());
    repository.SetType(sl::presentation::WeakReferenceData::getStaticTypeInfo());
    repository.SetType(ClipboardServer::getStaticTypeInfo());
}

void ClipboardServer::acquireSystemClipboardIfNecessary()
{
    {
        hx::threading::ScopedReadLock lock(this);
        if (!mHostsSystemClipboard || mClipboard)
            return;
    }
    // The interface's locks are taken outside ours: it calls us back holding its listener lock.
    SmartPtr<ClipboardLCI> clipboard = ClipboardLCI::create();
    {
        hx::threading::ScopedWriteLock lock(this);
        if (mClipboard)
            return;
        mClipboard = clipboard;
    }
    clipboard->registerEvents(this);
}

// ---- content

ClipboardContentList ClipboardServer::content() const
{
    hx::threading::ScopedWriteLock lock(this);
    return mContent;
}

bool ClipboardServer::holds(std::string const& format) const
{
    hx::threading::ScopedWriteLock lock(this);
    return containsFormat(mContent, format);
}

void ClipboardServer::replaceContent(ClipboardContentList const& content, unsigned int contentId)
{
    hx::threading::ScopedWriteLock lock(this);
    mContent = content;
    mContentId = contentId;
}

hx::ErrorID ClipboardServer::getData(hx::mem::MemoryAtomList& out, std::string const& format, unsigned int)
{
    out = hx::mem::MemoryAtomList();
    hx::ErrorID const rendered = renderData({ format });
    hx::threading::ScopedWriteLock lock(this);
    auto const entry = findFormat(std::as_const(mContent), format);
    if (entry == mContent.end())
        return hx::hx_WrongFormat;
    if (rendered == hx::NoError)
        entry->second.peek(out);
    return rendered;
}

hx::ErrorID ClipboardServer::renderData(ClipboardFormatList const& formats)
{
    if (formats.empty())
        return hx::NoError;
    Reference source;
    ClipboardFormatList offered;
    SmartPtr<ClipboardLCI> clipboard;
    bool hostsSystemClipboard;
    {
        hx::threading::ScopedWriteLock lock(this);
        source = mRefSource;
        offered = mFormats;
        clipboard = mClipboard;
        hostsSystemClipboard = mHostsSystemClipboard;
    }
    if (isMyself(source)) {
        for (std::string const& format : formats) {
            if (!containsFormat(offered, format))
                return hx::hx_WrongFormat;
            if (!hostsSystemClipboard || !clipboard || holds(format))
                continue;
            // A format the local clipboard cannot deliver is left out, not an error.
            ClipboardRawData raw;
            if (clipboard->getClipboardData(raw, format) != hx::NoError || raw.empty())
                continue;
            hx::mem::MemoryAtomList bytes(raw.ptr(), raw.size());
            hx::threading::ScopedWriteLock lock(this);
            if (!containsFormat(mContent, format))
                mContent.emplace_back(format, bytes);
        }
        return hx::NoError;
    }
    SmartPtr<sl::RPC_Server> server = getRpcServer();
    hx::smart_ptr::HoldAlive hold;
    sl::IExternizable* found = server ? server->getIExternizableInstance(hold, source) : nullptr;
    if (!found) {
        // A remote source: only what a render job copied here can be served.
        for (std::string const& format : formats)
            if (!holds(format))
                return hx::sl_CannotResolveRoute;
        return hx::NoError;
    }
    auto* local = dynamic_cast<ClipboardServer*>(found);
    for (std::string const& format : formats) {
        if (holds(format))
            continue;
        if (!local || (found->getWorkBehaviour() & sl::IS_SERVER) == 0)
            return hx::sl_CannotResolveRoute;
        // Outside our lock: the source takes its own.
        hx::mem::MemoryAtomList bytes;
        if (hx::ErrorID const error = local->getData(bytes, format); error != hx::NoError)
            return error;
        hx::threading::ScopedWriteLock lock(this);
        if (!containsFormat(mContent, format))
            mContent.emplace_back(format, bytes);
    }
    return hx::NoError;
}

// ---- requests

void ClipboardServer::checkDispatchThread([[maybe_unused]] char const* entry) const
{
    HX_CHECK_THREAD(isCurrentThread(), getOwnerThreadId(), entry);
}

void ClipboardServer::getDataAsyncRequest(unsigned int transactionId, std::string format)
{
    checkDispatchThread("ClipboardServer::getDataAsyncRequest");
    ClipboardRMI::getDataAsyncRequest(transactionId, format);
    hx::ErrorID error = renderData({ format });
    FormatData data(format, hx::mem::MemoryAtomList());
    {
        hx::threading::ScopedWriteLock lock(this);
        auto const entry = findFormat(std::as_const(mContent), format);
        if (entry == mContent.end())
            error = hx::hx_WrongFormat;
        else if (error == hx::NoError)
            entry->second.peek(data.second);
    }
    if (error == hx::NoError)
        onDataResponse(transactionId, data);
    else
        onResultResponse(transactionId, error);
}

void ClipboardServer::setDataByReferenceRequest(
    unsigned int transactionId, ClipboardFormatList const& formats, unsigned int contentId, Reference const& ref)
{
    checkDispatchThread("ClipboardServer::setDataByReferenceRequest");
    ClipboardRMI::setDataByReferenceRequest(transactionId, formats, contentId, ref);
    SmartPtr<ClipboardLCI> clipboard;
    {
        hx::threading::ScopedReadLock lock(this);
        if (mHostsSystemClipboard)
            clipboard = mClipboard;
    }
    if (clipboard && !isMyself(ref)) {
        ClipboardFormatList marked(formats);
        marked.push_back(ClipboardFormats::VORNA_PRESERVED);
        clipboard->acquireClipboard();
        clipboard->setClipboardRef(marked);
        clipboard->releaseClipboard();
    }
    replaceContent({}, contentId);
    cancelRenderJob();
    onChangedContentEvent(formats, contentId, ref);
    onResultResponse(transactionId, hx::NoError);
}

void ClipboardServer::setDataByValueRequest(unsigned int transactionId, ClipboardContentList const& content)
{
    checkDispatchThread("ClipboardServer::setDataByValueRequest");
    ClipboardRMI::setDataByValueRequest(transactionId, content);
    SmartPtr<ClipboardLCI> clipboard;
    bool hostsSystemClipboard;
    {
        hx::threading::ScopedReadLock lock(this);
        hostsSystemClipboard = mHostsSystemClipboard;
        clipboard = mClipboard;
    }
    if (hostsSystemClipboard) {
        // The local clipboard tells of its change itself.
        if (clipboard) {
            clipboard->acquireClipboard();
            clipboard->setClipboardData(content);
            clipboard->releaseClipboard();
        }
    } else {
        unsigned int const contentId = sl::AddressLabel::CreateTransactionId();
        ClipboardFormatList formats;
        getDescrList(formats, content);
        replaceContent(content, contentId);
        onChangedContentEvent(formats, contentId, createWeakReference());
    }
    onResultResponse(transactionId, hx::NoError);
}

void ClipboardServer::clearAsyncRequest(unsigned int transactionId)
{
    checkDispatchThread("ClipboardServer::clearAsyncRequest");
    setDataByValueRequest(transactionId, {});
}

void ClipboardServer::renderDataAsyncRequest(unsigned int transactionId, ClipboardFormatList const& formats)
{
    checkDispatchThread("ClipboardServer::renderDataAsyncRequest");
    ClipboardRMI::renderDataAsyncRequest(transactionId, formats);
    if (hx::ErrorID const error = renderData(formats); error != hx::NoError) {
        onResultResponse(transactionId, error);
        return;
    }
    ClipboardSizeList sizes;
    {
        hx::threading::ScopedWriteLock lock(this);
        getSizeList(sizes, mContent);
    }
    onRenderResponse(transactionId, sizes);
}

void ClipboardServer::createStreamRequest(
    unsigned int transactionId, std::string const& path, std::string const& format, unsigned int contentId)
{
    checkDispatchThread("ClipboardServer::createStreamRequest");
    ClipboardRMI::createStreamRequest(transactionId, path, format, contentId);
    onResultResponse(transactionId, serveStream(path, format, contentId));
}

hx::ErrorID ClipboardServer::serveStream(std::string const& path, std::string const& format, unsigned int contentId)
{
    // The peer names the object: only a plain name, and never one that another object holds,
    // or it could displace any object of this server.
    if (!isPlainObjectName(path)) {
        HX_LOG(LogError) << "refused a clipboard stream under '" << path << "': no plain object name" << std::endl;
        return hx::sl_ObjectInUse;
    }
    SmartPtr<sl::RPC_Server> server = getRpcServer();
    if (!server)
        return hx::sl_ServerNotFound;
    std::string const location = getLocation();
    std::string const hash = createHash(format, contentId);
    hx::smart_ptr::HoldAlive hold;
    SmartPtr<BlockDeviceStreamServer> stream;
    bool made = false;
    if (sl::IExternizable* existing = server->getIExternizableInstance(hold, location + path)) {
        auto* found = dynamic_cast<BlockDeviceStreamServer*>(existing);
        if (!found || !isOwnStream(*found) || found->getHash() != hash) {
            HX_LOG(LogError) << "refused a clipboard stream under '" << path << "': another object holds the name"
                             << std::endl;
            return hx::sl_ObjectInUse;
        }
        stream = found;
    } else {
        if (hx::ErrorID const error = renderData({ format }); error != hx::NoError)
            return error;
        stream = makeStream(hash, SmartPtr<block_device::BlockDeviceLCI>(new ClipboardStream(content(), format)), path);
        made = true;
    }
    if (!stream->isSlave()) {
        // The requester talks to a slave; the master that holds the bytes moves aside.
        if (!stream->setUrpPath(location + path + cMasterSuffix)) {
            HX_LOG(LogError) << "refused a clipboard stream under '" << path << "': another object holds '" << path
                             << cMasterSuffix << "'" << std::endl;
            if (made)
                stream->localUnlink();
            return hx::sl_ObjectInUse;
        }
        // Held until its slave holds it.
        SmartPtr<BlockDeviceStreamServer> const master = stream;
        stream = makeStream(hash, SmartPtr<block_device::BlockDeviceLCI>(), path);
    }
    int32_t const channel = sl::SerializationContext::PeekCurrentChannel();
    stream->setRootSubscribedBy(channel >= 0 ? channel : -2);
    return hx::NoError;
}

SmartPtr<BlockDeviceStreamServer> ClipboardServer::makeStream(
    std::string const& hash, SmartPtr<block_device::BlockDeviceLCI> const& device, std::string const& name)
{
    SmartPtr<BlockDeviceStreamServer> stream(
        new BlockDeviceStreamServer(*this, hash, device, block_device::SHARE_PROPERTIES(1), true, name, false));
    hx::threading::ScopedWriteLock lock(this);
    mStreams.insert(stream->getSerialNumber());
    return stream;
}

bool ClipboardServer::isOwnStream(BlockDeviceStreamServer const& stream) const
{
    hx::threading::ScopedReadLock lock(this);
    return mStreams.count(stream.getSerialNumber()) != 0;
}

// ---- the local clipboard

void ClipboardServer::onClipboardChanged(
    SmartPtr<ClipboardLCI> const&, ClipboardFormatList const& formats, unsigned int)
{
    if (containsFormat(formats, ClipboardFormats::VORNA_PRESERVED)) {
        // Written by us: the content stays the one announced, only its bytes are gone.
        {
            hx::threading::ScopedWriteLock lock(this);
            mContent.clear();
        }
        cancelRenderJob();
        return;
    }
    unsigned int const contentId = sl::AddressLabel::CreateTransactionId();
    replaceContent({}, contentId);
    cancelRenderJob();
    onChangedContentEvent(formats, contentId, createWeakReference());
}

void ClipboardServer::onClipboardRendering(SmartPtr<ClipboardLCI> const&, ClipboardFormatList const& formats, bool all)
{
    if (all) {
        setClipboardData(content());
        return;
    }
    if (formats.empty())
        return;
    std::lock_guard rendering(mRenderMutex);
    unsigned int available = 0;
    for (std::string const& format : formats) {
        if (holds(format) || holds(ClipboardFormats::VORNA_PRESERVED)) {
            ++available;
            continue;
        }
        initRenderJob();
        if (renderByJob(format))
            ++available;
    }
    if (available != 0)
        setClipboardData(content());
}

void ClipboardServer::onClipboardReleased(SmartPtr<ClipboardLCI> const&)
{
}

// ---- the render job

bool ClipboardServer::renderByJob(std::string const& format)
{
    SmartPtr<CopyClipboard> job;
    Reference source;
    unsigned int contentId;
    {
        hx::threading::ScopedWriteLock lock(this);
        job = mRenderJob;
        source = mRefSource;
        contentId = mContentId;
    }
    // A job still busy with an earlier format is not restarted: the wait is for that copy.
    if (job->isIdle() || job->isDone()) {
        {
            std::lock_guard guard(mJobEndMutex);
            mJobRunning = true;
        }
        SmartPtr<sl::RPC_Server> server = getRpcServer();
        job->start(server.get(), source, format, contentId);
    }
    // Without our lock: the job's end takes it to store the bytes.
    std::unique_lock guard(mJobEndMutex);
    return mJobEnded.wait_for(guard, std::chrono::milliseconds(cRenderWaitMs), [this] { return !mJobRunning; });
}

void ClipboardServer::initRenderJob()
{
    SmartPtr<CopyClipboard> created;
    {
        hx::threading::ScopedWriteLock lock(this);
        if (!mRenderJob) {
            mRenderJob = new CopyClipboard();
            created = mRenderJob;
        }
        if (mProgressTimer == LayerTimer::INVALID_HANDLE)
            mProgressTimer = LayerTimer::get().SetTimer(LayerTimer::QP_NORMAL, 0, &ClipboardServer::onTimer, this,
                int(LayerTimer::getTicksFromPeriodMs(cProgressPeriodMs)), nullptr,
                MakeMSVCLikeFuncAndLine("void service::ClipboardServer::initRenderJob()", 417));
    }
    if (created) {
        created->setMaxBytes(maxCopyBytesSetting());
        created->setListener(mJobEvents.get());
    }
}

void ClipboardServer::releaseRenderJob()
{
    uint32_t timer;
    SmartPtr<CopyClipboard> job;
    {
        hx::threading::ScopedWriteLock lock(this);
        timer = mProgressTimer;
        mProgressTimer = LayerTimer::INVALID_HANDLE;
        std::swap(job, mRenderJob);
    }
    // Outside our lock: a tick that runs meanwhile waits for it, and the kill for the tick.
    if (timer != LayerTimer::INVALID_HANDLE)
        LayerTimer::get().KillTimer(timer);
    if (job) {
        job->setListener(nullptr);
        job->cancel();
    }
    mJobEvents->detach();
}

void ClipboardServer::cancelRenderJob()
{
    SmartPtr<CopyClipboard> job;
    {
        hx::threading::ScopedReadLock lock(this);
        job = mRenderJob;
    }
    if (job)
        job->cancel();
}

void ClipboardServer::onJobIOResultEvent(SmartPtr<Job> const& job, hx::ErrorID)
{
    // The job has logged its own failure; a failed copy adds nothing.
    auto* copy = dynamic_cast<CopyClipboard*>(job.get());
    if (copy && copy->getLastError() == hx::NoError) {
        hx::threading::ScopedWriteLock lock(this);
        // A copy of content that has changed since is dropped.
        if (copy->contentId() == mContentId && !containsFormat(mContent, copy->format()))
            mContent.emplace_back(copy->format(), copy->data());
    }
    {
        std::lock_guard guard(mJobEndMutex);
        mJobRunning = false;
    }
    mJobEnded.notify_all();
    fireProgressEvent();
}

void ClipboardServer::fireProgressEvent()
{
    std::lock_guard guard(mProgressMutex);
    SmartPtr<CopyClipboard> job;
    unsigned int reported;
    unsigned int reportedTotal;
    {
        hx::threading::ScopedReadLock lock(this);
        job = mRenderJob;
        reported = mProgress;
        reportedTotal = mTotal;
    }
    unsigned int progress = 0;
    unsigned int total = 0;
    if (job && !job->isDone()) {
        unsigned int parts = 0;
        unsigned int allParts = 0;
        unsigned long bytes = 0;
        unsigned long allBytes = 0;
        job->getProgress(parts, allParts, bytes, allBytes);
        progress = unsigned(bytes);
        total = unsigned(allBytes);
    }
    if (progress != reported || total != reportedTotal)
        onDataProgressEvent(progress, total);
}

void ClipboardServer::onTimer(void* context, unsigned long const&)
{
    // A server whose last reference is gone is on its way out: its end kills this timer.
    SmartPtr<ClipboardServer> self = SmartPtr<ClipboardServer>::tryFrom(static_cast<ClipboardServer*>(context));
    if (self)
        self->fireProgressEvent();
}

void ClipboardServer::HandleJobEvents::onJobIOResultEvent(SmartPtr<Job> const& job, hx::ErrorID code)
{
    SmartPtr<ClipboardServer> server;
    {
        std::lock_guard guard(mMutex);
        if (mServer)
            server = SmartPtr<ClipboardServer>::tryFrom(mServer);
    }
    // Dropped outside the mutex: the last reference ends the server, which detaches.
    if (server)
        server->onJobIOResultEvent(job, code);
}

void ClipboardServer::HandleJobEvents::detach()
{
    std::lock_guard guard(mMutex);
    mServer = nullptr;
}

} // namespace service
