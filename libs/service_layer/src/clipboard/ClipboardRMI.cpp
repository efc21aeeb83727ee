#include "clipboard/ClipboardRMI.h"

#include "FullLog.h"
#include "Reflection.h"
#include "presentation/AddressLabel.h"
#include "presentation/SerializationContext.h"

#include <cstdio>
#include <vector>

namespace service {

std::string const ClipboardRMI::cSystemClipboardName = "SystemClipboard";
std::string const ClipboardRMI::cDragAndDropClipboardName = "DragAndDropClipboard";

namespace {

bool clipboardHasRole(ClipboardRMI const& clipboard, sl::BehaviourTraitsConstants role)
{
    return (clipboard.getWorkBehaviour() & role) != 0;
}

// Every caller-side operation starts from a clean result, so that the result read afterwards is
// the one of its own request.
unsigned int startCallerTransaction(ClipboardRMI& clipboard)
{
    {
        hx::threading::ScopedWriteLock lock(&clipboard);
        clipboard.mLastResult = hx::NoError;
    }
    return sl::AddressLabel::CreateTransactionId();
}

} // namespace

void ClipboardRMI::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_INTERFACE);
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "UrpClipboardRMI");
    SL_METHOD(type, ClipboardRMI, getDataAsyncRequest, sl::HOME_CHANNEL);
    SL_METHOD(type, ClipboardRMI, setDataByReferenceRequest, sl::HOME_CHANNEL);
    SL_METHOD(type, ClipboardRMI, setDataByValueRequest, sl::HOME_CHANNEL);
    SL_METHOD(type, ClipboardRMI, clearAsyncRequest, sl::HOME_CHANNEL);
    SL_METHOD(type, ClipboardRMI, createStreamRequest, sl::HOME_CHANNEL);
    SL_METHOD(type, ClipboardRMI, renderDataAsyncRequest, sl::HOME_CHANNEL);
    SL_METHOD(type, ClipboardRMI, onDataResponse, sl::REPLY_CHANNEL);
    SL_METHOD(type, ClipboardRMI, onRenderResponse, sl::REPLY_CHANNEL);
    SL_METHOD(type, ClipboardRMI, onResultResponse, sl::REPLY_CHANNEL);
    SL_METHOD(type, ClipboardRMI, onDataProgressEvent, sl::ALL_SUBSCRIBERS);
    SL_METHOD(type, ClipboardRMI, onChangedContentEvent, sl::ALL_SUBSCRIBERS);
    SL_PROPERTY(type, ClipboardRMI, mHostsSystemClipboard);
    SL_PROPERTY(type, ClipboardRMI, mFormats);
    SL_PROPERTY(type, ClipboardRMI, mRefSource);
    SL_PROPERTY(type, ClipboardRMI, mProgress);
    SL_PROPERTY(type, ClipboardRMI, mTotal);
    SL_STATIC_PROPERTY(type, ClipboardRMI, cSystemClipboardName);
    SL_STATIC_PROPERTY(type, ClipboardRMI, cDragAndDropClipboardName);
    type->AddEnumProperty(ClipboardFormats::BITMAP_FORMAT, "BITMAP_FORMAT", nullptr);
    type->AddEnumProperty(ClipboardFormats::FILE_LIST_FORMAT, "FILE_LIST_FORMAT", nullptr);
    type->AddEnumProperty(ClipboardFormats::HTML_FORMAT, "HTML_FORMAT", nullptr);
    type->AddEnumProperty(ClipboardFormats::RICH_TEXT_FORMAT, "RICH_TEXT_FORMAT", nullptr);
    type->AddEnumProperty(ClipboardFormats::TEXT_FORMAT, "TEXT_FORMAT", nullptr);
    type->AddEnumProperty(ClipboardFormats::URL_FORMAT, "URL_FORMAT", nullptr);
}

ClipboardRMI::ClipboardRMI() = default;

ClipboardRMI::ClipboardRMI(std::string const& path)
    : sl::IExternizable(path)
{
    verifyIfNeedClipboardOwnership(path);
}

ClipboardRMI::~ClipboardRMI()
{
    disconnect_all();
}

void ClipboardRMI::configure(std::string const& path, sl::BehaviourTraitsConstants behaviour, bool autoLifeCycle,
    unsigned int shutDownDelayMs, unsigned int reTryConnectDelayMs)
{
    sl::IExternizable::configure(path, behaviour, autoLifeCycle, shutDownDelayMs, reTryConnectDelayMs);
    verifyIfNeedClipboardOwnership(getUrpPath());
}

void ClipboardRMI::verifyIfNeedClipboardOwnership(std::string const& path)
{
    std::string location;
    std::string name;
    sl::AddressLabel::SplitPath(location, name, path);
    hx::threading::ScopedWriteLock lock(this);
    mHostsSystemClipboard = name == cSystemClipboardName;
}

// ---- request bookkeeping

template <class F> void ClipboardRMI::deliverToListeners(F const& deliver)
{
    hx::threading::ScopedWriteLock lock(this);
    // A listener may subscribe or unsubscribe from its callback: that counts from the next delivery.
    std::set<IClipboardEvent*> const listeners = mListeners;
    for (IClipboardEvent* listener : listeners)
        deliver(*listener);
}

unsigned int ClipboardRMI::translateForeward(unsigned int transactionId)
{
    if (transactionId == cNoTransaction)
        return cNoTransaction;
    hx::threading::ScopedWriteLock lock(this);
    // A proxy's subscribers draw their ids independently: relayed under one id they could collide.
    unsigned int const outgoing
        = clipboardHasRole(*this, sl::IS_PROXY) ? sl::AddressLabel::CreateTransactionId() : transactionId;
    mRequests[outgoing] = new RequestInfo(sl::SerializationContext::PeekCurrentChannel(), transactionId);
    return outgoing;
}

int ClipboardRMI::translateBackward(unsigned int& requesterId, unsigned int transactionId)
{
    {
        hx::threading::ScopedWriteLock lock(this);
        auto const found = mRequests.find(transactionId);
        if (found != mRequests.end()) {
            requesterId = found->second->mRequesterId;
            int const channel = found->second->mChannel;
            mRequests.erase(found);
            return channel;
        }
    }
    HX_LOG(LogError) << "received an unregistered  transactionId: " << transactionId << std::endl;
    return -2;
}

void ClipboardRMI::onObjectHomeDisconnected(hx::ErrorID reason)
{
    // Only a client's requests end with its home; a proxy's requesters hear from their own homes.
    if (!clipboardHasRole(*this, sl::IS_CLIENT))
        return;
    std::vector<unsigned int> outstanding;
    {
        hx::threading::ScopedWriteLock lock(this);
        for (auto const& request : mRequests)
            outstanding.push_back(request.first);
    }
    for (unsigned int id : outstanding)
        onResultResponse(id, reason);
}

// ---- requests: recorded, then sent to the home unless this is the home

void ClipboardRMI::getDataAsyncRequest(unsigned int transactionId, std::string format)
{
    unsigned int const outgoing = translateForeward(transactionId);
    if (!clipboardHasRole(*this, sl::IS_SERVER))
        remoteInvoke(sl::AddressLabel(), &ClipboardRMI::getDataAsyncRequest, outgoing, format);
}

void ClipboardRMI::setDataByReferenceRequest(
    unsigned int transactionId, ClipboardFormatList const& formats, unsigned int contentId, Reference const& ref)
{
    unsigned int const outgoing = translateForeward(transactionId);
    if (!clipboardHasRole(*this, sl::IS_SERVER))
        remoteInvoke(sl::AddressLabel(), &ClipboardRMI::setDataByReferenceRequest, outgoing, formats, contentId, ref);
}

void ClipboardRMI::setDataByValueRequest(unsigned int transactionId, ClipboardContentList const& content)
{
    unsigned int const outgoing = translateForeward(transactionId);
    if (!clipboardHasRole(*this, sl::IS_SERVER))
        remoteInvoke(sl::AddressLabel(), &ClipboardRMI::setDataByValueRequest, outgoing, content);
}

void ClipboardRMI::clearAsyncRequest(unsigned int transactionId)
{
    unsigned int const outgoing = translateForeward(transactionId);
    if (!clipboardHasRole(*this, sl::IS_SERVER))
        remoteInvoke(sl::AddressLabel(), &ClipboardRMI::clearAsyncRequest, outgoing);
}

void ClipboardRMI::createStreamRequest(
    unsigned int transactionId, std::string const& path, std::string const& format, unsigned int contentId)
{
    unsigned int const outgoing = translateForeward(transactionId);
    if (!clipboardHasRole(*this, sl::IS_SERVER))
        remoteInvoke(sl::AddressLabel(), &ClipboardRMI::createStreamRequest, outgoing, path, format, contentId);
}

void ClipboardRMI::renderDataAsyncRequest(unsigned int transactionId, ClipboardFormatList const& formats)
{
    unsigned int const outgoing = translateForeward(transactionId);
    if (!clipboardHasRole(*this, sl::IS_SERVER))
        remoteInvoke(sl::AddressLabel(), &ClipboardRMI::renderDataAsyncRequest, outgoing, formats);
}

// ---- responses: back to the requester's channel under its id; a client keeps them

void ClipboardRMI::onResultResponse(unsigned int transactionId, hx::ErrorID error)
{
    {
        hx::threading::ScopedWriteLock lock(this);
        mLastResult = error;
    }
    unsigned int requesterId = transactionId;
    int const channel = translateBackward(requesterId, transactionId);
    if (channel >= 0 && !clipboardHasRole(*this, sl::IS_CLIENT))
        remoteInvoke(sl::AddressLabel(channel), &ClipboardRMI::onResultResponse, requesterId, error);
    deliverToListeners([&](IClipboardEvent& listener) { listener.onResultResponse(transactionId, error); });
}

void ClipboardRMI::onDataResponse(unsigned int transactionId, FormatData const& data)
{
    unsigned int requesterId = transactionId;
    int const channel = translateBackward(requesterId, transactionId);
    if (channel >= 0 && !clipboardHasRole(*this, sl::IS_CLIENT))
        remoteInvoke(sl::AddressLabel(channel), &ClipboardRMI::onDataResponse, requesterId, data);
    deliverToListeners([&](IClipboardEvent& listener) { listener.onDataResponse(transactionId, data); });
}

void ClipboardRMI::onRenderResponse(unsigned int transactionId, ClipboardSizeList const& sizes)
{
    unsigned int requesterId = transactionId;
    int const channel = translateBackward(requesterId, transactionId);
    if (channel >= 0 && !clipboardHasRole(*this, sl::IS_CLIENT))
        remoteInvoke(sl::AddressLabel(channel), &ClipboardRMI::onRenderResponse, requesterId, sizes);
    deliverToListeners([&](IClipboardEvent& listener) { listener.onRenderResponse(transactionId, sizes); });
}

// ---- events: stored, then on to every subscriber unless this is a client

void ClipboardRMI::onDataProgressEvent(unsigned int progress, unsigned int total)
{
    {
        hx::threading::ScopedWriteLock lock(this);
        mProgress = progress;
        mTotal = total;
    }
    if (!clipboardHasRole(*this, sl::IS_CLIENT))
        remoteInvoke(sl::AddressLabel(), &ClipboardRMI::onDataProgressEvent, progress, total);
    deliverToListeners([&](IClipboardEvent& listener) { listener.onDataProgressEvent(progress, total); });
}

void ClipboardRMI::onChangedContentEvent(
    ClipboardFormatList const& formats, unsigned int contentId, Reference const& ref)
{
    {
        hx::threading::ScopedWriteLock lock(this);
        mFormats = formats;
        mContentId = contentId;
        mRefSource = ref;
    }
    if (!clipboardHasRole(*this, sl::IS_CLIENT))
        remoteInvoke(sl::AddressLabel(), &ClipboardRMI::onChangedContentEvent, formats, contentId, ref);
    deliverToListeners([&](IClipboardEvent& listener) { listener.onChangedContentEvent(formats, contentId, ref); });
}

// ---- caller side

unsigned int ClipboardRMI::setClipboardData(ClipboardContentList const& content)
{
    unsigned int const id = startCallerTransaction(*this);
    setDataByValueRequest(id, content);
    return id;
}

unsigned int ClipboardRMI::setClipboardRef(
    ClipboardFormatList const& formats, unsigned int contentId, Reference const& ref)
{
    unsigned int const id = startCallerTransaction(*this);
    setDataByReferenceRequest(id, formats, contentId, ref);
    return id;
}

unsigned int ClipboardRMI::clearAsync()
{
    unsigned int const id = startCallerTransaction(*this);
    clearAsyncRequest(id);
    return id;
}

unsigned int ClipboardRMI::renderDataAsync(ClipboardFormatList const& formats)
{
    unsigned int const id = startCallerTransaction(*this);
    renderDataAsyncRequest(id, formats);
    return id;
}

unsigned int ClipboardRMI::getClipboardDataAsync(std::string const& format)
{
    unsigned int const id = startCallerTransaction(*this);
    getDataAsyncRequest(id, format);
    return id;
}

void ClipboardRMI::getClipboardFormats(ClipboardFormatList& formats, Reference& ref) const
{
    hx::threading::ScopedReadLock lock(this);
    formats = mFormats;
    ref = mRefSource;
}

std::string ClipboardRMI::createHash(std::string const& format, unsigned int contentId) const
{
    char hex[9];
    std::snprintf(hex, sizeof(hex), "%x", contentId);
    std::string hash = format + "-$" + hex + "@" + getLocation();
    if (hash.size() > cMaxHashLength)
        hash.resize(cMaxHashLength);
    return hash;
}

void ClipboardRMI::subscribeClipboardEvents(IClipboardEvent* listener)
{
    hx::threading::ScopedWriteLock lock(this);
    mListeners.insert(listener);
}

void ClipboardRMI::unsubscribeClipboardEvents(IClipboardEvent* listener)
{
    hx::threading::ScopedWriteLock lock(this);
    mListeners.erase(listener);
}

} // namespace service
