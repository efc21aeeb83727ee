// Missing destinations: the answers to commands the dispatch could not deliver, and what such an
// answer does to the subscription of the object that made the call.
#include "presentation/NameResolution.h"

#include "FullLog.h"
#include "presentation/ObjectRepository.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerializationContext.h"
#include "threading/ThreadObj.h"

namespace sl {

namespace {

// Every answer of the name resolution leaves only on connectors of the behaviours it serves.
ConnectorBehaviour const cMissingDestinationFilter = ConnectorBehaviour(-25);

bool inMatrix(IExternizable const& object, int32_t channel)
{
    SubscribtionStateMatrix const& matrix = object.mSubscribtionMatrix;
    hx::threading::ScopedLock lock(matrix);
    if (channel < 0 || channel >= matrix.size().x)
        return false;
    for (int row = 0; row < matrix.size().y; ++row)
        if (matrix.get(unsigned(channel), unsigned(row)))
            return true;
    return false;
}

// The call must run on the object's working thread: the dispatch reads the message again there.
// True when this thread must not make it.
bool handBackToWorkingThread(IExternizable const& object)
{
    hx::threading::ThreadObj* owner = object.getOwnerThreadObj();
    if (!owner || object.isCurrentThread())
        return false;
    // Only a received command has a record to hand back; a local call has no message to read again.
    if (SerializationContext::GetSerializationContext()->mMethods.empty()) {
        HX_LOG(LogError) << "missing destination of '" << object.getUrpPath()
                         << "' not handled: called outside its working thread" << std::endl;
        return true;
    }
    SerializationContext::GetCurrentMethod().second = { hx::hx_AsyncExec, owner };
    return true;
}

} // namespace

void NameResolution::answer(
    std::string const& objectPath, std::string const& typePath, std::string const& methodName, hx::ErrorID error)
{
    std::string path = objectPath;
    if (!objectPath.empty()) {
        if (SmartPtr<RPC_Server> server = getRpcServer())
            path = server->getNetworkAddress() + objectPath;
    }
    remoteInvoke(AddressLabel(SerializationContext::PeekCurrentChannel(), cMissingDestinationFilter),
        &NameResolution::OnMissingDestinationResponse, path, typePath, methodName, error);
}

void NameResolution::HandleMissingObject(std::string const& objectPath, std::string const& methodName)
{
    std::string prefix;
    std::string body;
    std::string suffix;
    if (splitFooType(prefix, body, suffix, methodName) == 2)
        answer(objectPath, std::string(), methodName, hx::sl_UnknownObject);
}

void NameResolution::HandleMissingType(std::string const& path, std::string const& methodName)
{
    answer(std::string(), path, methodName, hx::sl_UnknownType);
}

void NameResolution::HandleMethodInvokeError(
    std::string const& objectPath, std::string const& methodName, hx::ErrorID error)
{
    answer(objectPath, std::string(), methodName, error);
}

void NameResolution::OnMissingDestinationResponse(
    std::string const& objectPath, std::string const&, std::string const& methodName, hx::ErrorID error)
{
    switch (error) {
    case hx::sl_UnknownObject:
        break;
    case hx::sl_UnknownType:
    case hx::sl_UnknownServerType:
    case hx::sl_UnknownProxyType:
    case hx::sl_UnknownMethod:
    case hx::sl_ObjectIsFinishing:
    case hx::sl_WrongType:
        return;
    default:
        HX_LOG(LogError) << "received unknown error id: " << error << std::endl;
        return;
    }
    std::shared_ptr<ObjectRepository> objects = repository();
    if (!objects)
        return;
    hx::smart_ptr::HoldAlive hold;
    // Looked up as the dispatch looks up a command's object: our own prefix cut, else the first
    // segment (the answering server's name) cut.
    IExternizable* object
        = objects->getIExternizableInstance(hold, AddressLabel::CutPrefixPathSegment(getNetworkAddress(), objectPath));
    if (!object)
        object = objects->getIExternizableInstance(hold, AddressLabel::CutPrefixPathSegment(objectPath));
    TypeInfo const* type = object ? object->getTypeInfo() : nullptr;
    MethodInfo const* method = type ? type->GetMethod(methodName) : nullptr;
    if (!method)
        return;
    if (handBackToWorkingThread(*object))
        return;
    int32_t const channel = SerializationContext::PeekCurrentChannel();
    if (method->mAttributes & (ALL_SUBSCRIBERS | REPLY_CHANNEL)) {
        // The call went to subscribers or a reply channel: only one of those may say it found nothing.
        if (channel < 0 || (!inMatrix(*object, channel) && channel != object->mReplyChannel.load())) {
            HX_LOG(LogError) << "ignored a missing destination of '" << methodName << "' on '" << object->getUrpPath()
                             << "' from channel " << channel << ", which it did not call" << std::endl;
            return;
        }
        object->UnsubscribeRequest(hx::sl_UnknownObject);
    } else if ((method->mAttributes & HOME_CHANNEL) && (object->mSubscribtionState.load() & IExternizable::ROOT)) {
        if (channel < 0 || channel != object->mHomeChannel.load()) {
            HX_LOG(LogError) << "ignored a missing destination of '" << methodName << "' on '" << object->getUrpPath()
                             << "' from channel " << channel << ", which is not its home" << std::endl;
            return;
        }
        object->OnUnsubscribeEvent(hx::sl_UnknownObject);
    }
}

} // namespace sl
