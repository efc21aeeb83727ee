#include "Reflection.h"
#include "depreciated/messaging/SharedPropertyClientProxy.h"
#include "depreciated/messaging/SharedPropertyRMI.h"
#include "presentation/RPC_Server.h"

namespace service::messaging {

using Record = SharedPropertyRMI::PersistedSharedProperty;

void Record::reflectionSetup(sl::TypeInfo* type)
{
    SL_PROPERTY(type, Record, mContent);
    SL_PROPERTY(type, Record, mIsStayingAliveAfterDisconnect);
}

Record::PersistedSharedProperty() = default;

Record::PersistedSharedProperty(sl::IPersistable const& object)
{
    leach(object);
}

Record::~PersistedSharedProperty()
{
    disconnect_all();
}

void Record::leach(sl::IPersistable const& object)
{
    sl::ObjectCfg::leach(object);
    auto const* shared = dynamic_cast<SharedPropertyRMI const*>(&object);
    if (!shared)
        return;
    hx::threading::ScopedReadLock lock(shared);
    mContent = shared->mSlots;
    mIsStayingAliveAfterDisconnect = shared->mStayAliveAfterDisconnect;
}

sl::IPersistable* Record::apply(sl::RPC_Server* server, hx::smart_ptr::HoldAlive& hold, hx::ErrorID& error)
{
    sl::IPersistable* made = sl::ObjectCfg::apply(server, hold, error);
    auto* object = dynamic_cast<SharedPropertyRMI*>(made);
    if (!object)
        return made;
    object->configureLifeTimeRequest(mIsStayingAliveAfterDisconnect);
    if (object->getWorkBehaviour() & sl::IS_CLIENT) {
        object->mSubscribtionChangedEvent.connect(this, &Record::onSharedPropertyConnected);
        object->subscribe(server->getRootRpcServerNetworkAddress() + mUrpName, mLifeCycle);
        if (object->mSubscribtionState.load() & sl::IExternizable::SYNCHRONIZED)
            fillInMissingSlots(*object);
    } else {
        object->setSlotsLocal(mContent);
    }
    object->publishWeakReference();
    return object;
}

void Record::onSharedPropertyConnected(sl::IExternizable* object)
{
    auto* shared = dynamic_cast<SharedPropertyRMI*>(object);
    if (shared && (shared->mSubscribtionState.load() & sl::IExternizable::SYNCHRONIZED))
        fillInMissingSlots(*shared);
}

void Record::fillInMissingSlots(SharedPropertyRMI& object) const
{
    // A slot the home already holds keeps the home's content.
    bool any = false;
    for (auto const& [name, entry] : mContent) {
        if (object.getSlotContentType(name) != DataFormat::EMPTY)
            continue;
        object.setSlotBase(name, entry.first, entry.second);
        any = true;
    }
    if (auto* proxy = dynamic_cast<SharedPropertyClientProxy*>(&object); proxy && any)
        proxy->syncWithServer();
}

SmartPtr<sl::ObjectCfg> SharedPropertyRMI::getConfiguration() const
{
    return SmartPtr<sl::ObjectCfg>(new PersistedSharedProperty(*this));
}

} // namespace service::messaging
