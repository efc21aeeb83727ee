#include "remote_control/PointerMouseRMI.h"

#include "PlatformInfo.h"
#include "Reflection.h"

namespace service::remote_control {

std::string const PointerMouseRMI::cDefaultName = "urpPointerMouse";

void PointerMouseRMI::reflectionSetup(sl::TypeInfo* type)
{
    // Abstract: the registration gave it no factory; creation by name finds one that makes nothing.
    type->mCreateFunction = &CreateClass_;
    type->SetAnnotation(sl::TypeInfo::cDeclarationPath, "libs/service_layer/src/remote_control/PointerMouseRMI");
    type->SetAnnotation(sl::TypeInfo::cDeclarationLine, "56");
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_INTERFACE);
    SL_METHOD(type, PointerMouseRMI, pointerMouseRequest, sl::HOME_CHANNEL);
}

PointerMouseRMI::PointerMouseRMI()
    : sl::IExternizable(cDefaultName)
{
}

void PointerMouseRMI::pointerMouse(MouseAction const& action)
{
    pointerMouseRequest(getUserDescr(), action.mModifiers, action.mPos, action.getCreationTime().ToISO8601_w_MS(true),
        action.getComment());
}

std::string PointerMouseRMI::getUserDescr() const
{
    return hx::basic_service::GetUserName() + " (" + hx::basic_service::GetHostName() + ")";
}

} // namespace service::remote_control
