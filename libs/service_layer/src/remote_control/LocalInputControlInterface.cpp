#include "remote_control/LocalInputControlInterface.h"

#include "Reflection.h"

namespace service::remote_control {

void LocalInputControlInterface::reflectionSetup(sl::TypeInfo* type)
{
    // Abstract: the registration gave it no factory; creation by name finds one that makes nothing.
    type->mCreateFunction = &CreateClass_;
    type->SetAnnotation(
        sl::TypeInfo::cDeclarationPath, "libs/service_layer/src/remote_control/LocalInputControlInterface");
    type->SetAnnotation(sl::TypeInfo::cDeclarationLine, "96");
    uint64_t const inherited = type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT);
    type->SetCustomTrait(
        sl::ISerializable::C_BEHAVIOUR_TRAIT, (inherited == ~uint64_t(0) ? 0 : inherited) | sl::IS_SYSTEM);
    SL_METHOD(type, LocalInputControlInterface, getLocalInputControlInterface, sl::PRIVATE);
}

LocalInputControlInterface::LocalInputControlInterface(std::string const& path)
    : sl::IExternizable(path)
{
}

void LocalInputControlInterface::onObjectHomeConnected()
{
    sl::IExternizable::onObjectHomeConnected();
    mSubscribtionStateChangeEvent();
}

void LocalInputControlInterface::onObjectHomeDisconnected(hx::ErrorID reason)
{
    sl::IExternizable::onObjectHomeDisconnected(reason);
    mSubscribtionStateChangeEvent();
}

} // namespace service::remote_control
