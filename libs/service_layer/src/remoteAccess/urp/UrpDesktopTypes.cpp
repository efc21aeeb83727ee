#include "remoteAccess/urp/UrpDesktopTypes.h"

namespace service {

namespace {

void replicaOf(sl::TypeInfo* type, char const* xmlName)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, xmlName);
    uint64_t const inherited = type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT);
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT,
        (inherited == ~uint64_t(0) ? 0 : inherited) | sl::IS_CLIENT | sl::IS_PROXY);
}

} // namespace

void UrpDesktopNode::reflectionSetup(sl::TypeInfo* type)
{
    replicaOf(type, "WindowNodeClient");
}

void UrpDesktopManager::reflectionSetup(sl::TypeInfo* type)
{
    replicaOf(type, "WindowManagerClient");
}

TypeInfoList const& urpDesktopTypes()
{
    return GetWindowManagerStaticTypeInfo<UrpDesktopStore>();
}

} // namespace service
