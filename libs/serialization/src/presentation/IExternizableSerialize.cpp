/*
 * Writes objects into messages and reads them back. serialize gives the object a name, then writes
 * either a reference or the full state, depending on whether the destination has it.
 * rawDeserialize reads the properties base class first and, when a name arrives that it cannot
 * register, may carry on with the object registered there in place of the one it was given.
 * mayUpdate guards that switch, and refusals are left in the current method's result.
 */
#include "presentation/IExternizableDecl.h"

#include "FullLog.h"
#include "presentation/Message.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerializationContext.h"

namespace sl {

namespace {

void refuseSerialize(hx::ErrorID error)
{
    // localInvoke returns this record as the result of the call.
    SerializationContext::GetCurrentMethod().second.mResult = error;
}

} // namespace

void IExternizable::serialize(Message& message) const
{
    auto* self = const_cast<IExternizable*>(this);
    // A write lock although the method is const, because registering can give the object a name.
    hx::threading::ScopedWriteLock lock(this);
    if (!mInstanceName.empty()) {
        if (!mRpcServer)
            self->registerAs(mInstanceName);
    } else {
        // A nameless object gets a fresh name, since a later reference can only point to it by
        // name.
        self->registerAs(RPC_Server::getNewObjName());
    }
    TypeInfo const* type = getTypeInfo();
    // A destination that holds the object already gets a reference to it.
    if (AddressLabel const* label = message.mAddressLabel) {
        if (isSynchronizedWith(*label)) {
            Message::WriteReference reference(message, type->GetXmlName_c_str(), mInstanceName.c_str());
            return;
        }
        // Marked before the state is written, so that properties leading back here find the object
        // known and write a reference.
        self->setAsSynchronized(*label, false);
    }
    Message::WriteComplexType complex(message, type->GetXmlName_c_str());
    CurrentObjectContext current(this);
    rawSerialize(message, type, 0);
}

// Writes the full state each time and neither registers the object nor marks a channel.
void IExternizable::rawSerialize(Message& message) const
{
    TypeInfo const* type = getTypeInfo();
    Message::WriteComplexType complex(message, type->GetXmlName_c_str());
    CurrentObjectContext current(this);
    rawSerialize(message, type, 0);
}

void IExternizable::rawSerialize(Message& message, TypeInfo const* type, int) const
{
    reflection::serializeProperties(message, this, type);
}

ISerializable* IExternizable::deserialize(Message& message)
{
    Message::ReadComplexType complex(message);
    // May be another object than this one, so the mark below goes on the result.
    IExternizable* result = rawDeserialize(this, message, getTypeInfo());
    if (result) {
        // An object received inside a call counts as held by the channel that sent it.
        AddressLabel label(SerializationContext::PeekCurrentChannel());
        if (MethodInfo const* method = SerializationContext::GetCurrentMethod().first) {
            label.mModifier = method->mAttributes;
            result->setAsSynchronized(label, true);
        }
    }
    return result;
}

ISerializable* IExternizable::rawDeserialize(Message& message)
{
    Message::ReadComplexType complex(message);
    return rawDeserialize(this, message, getTypeInfo());
}

bool IExternizable::mayUpdate(IExternizable const* registered)
{
    int32_t channel = SerializationContext::PeekCurrentChannel();
    // A value read inside this process (no channel) is our own.
    if (channel < 0)
        return true;
    if (registered->mHomeChannel.load() == channel)
        return true;
    SerializationContext* context = SerializationContext::GetSerializationContext();
    IExternizable const* about = context->mInvokedObjects.empty() ? nullptr : context->mInvokedObjects.back();
    // A call on A may update objects below A, but by this route neither A itself nor an object
    // outside its tree.
    return about && registered != about && registered->isInSubtreeOf(about);
}

// For a type C on B on A the properties are read in the order A, B, C. Each level goes on with the
// object its base level returned, and null ends the whole read.
IExternizable* IExternizable::rawDeserialize(IExternizable* target, Message& message, TypeInfo const* type)
{
    IExternizable* current = target;
    if (type->mBaseClass) {
        current = rawDeserialize(target, message, type->mBaseClass);
        if (!current)
            return nullptr;
    }
    if (!current->getTypeInfo()->isBaseOf(target->getTypeInfo()->mXmlName)) {
        refuseSerialize(hx::sl_WrongType);
        return nullptr;
    }
    CurrentObjectContext scope(current);
    std::string const oldName = current->getInstanceName();
    reflection::deserializeOwnProperties(current, message, type);
    std::string const newName = current->getInstanceName();
    if (newName == oldName)
        return current;
    {
        hx::threading::ScopedWriteLock lock(current);
        // The old name goes back first, so that registerAs makes the change itself.
        current->mInstanceName = oldName;
    }
    IExternizable const* parent = SerializationContext::GetCurrentParent(current);
    std::string const location = parent ? parent->getLocation() : std::string();
    // Names and locations from a peer are checked before anything is looked up or made.
    if (!AddressLabel::IsValidName(newName) || !AddressLabel::IsValidLocation(location)) {
        refuseSerialize(hx::sl_WrongType);
        return nullptr;
    }
    if (current->registerAs(location, newName))
        return current;
    SmartPtr<RPC_Server> server = SerializationContext::GetCurrentRPC_Server();
    if (!server)
        return current;
    std::shared_ptr<ObjectRepository> repository = server->getObjectRepository();
    hx::smart_ptr::HoldAlive hold;
    IExternizable* registered
        = repository ? repository->getIExternizableInstance(hold, current->getUrpPath()) : nullptr;
    if (!registered)
        return current;
    // Any peer could otherwise overwrite any object by sending one under its name.
    if (!mayUpdate(registered)) {
        HX_LOG(LogError) << "refused update of '" << registered->getUrpPath() << "' from channel "
                         << SerializationContext::PeekCurrentChannel() << std::endl;
        refuseSerialize(hx::hx_AccessDenied);
        return nullptr;
    }
    // The derived levels still to be read fill the registered object.
    return registered;
}

} // namespace sl
