// The reflection that the window store's layers set up alike: the type keeps the traits it inherits
// and adds its layer's role under its own XML name (the remote tables are interfaces, the relaying
// layers proxies), and each event goes to every subscriber at a priority of its own.
#pragma once

#include "Reflection.h"

#include <cstdint>

namespace service::window_store_reflection {

inline void declareRole(sl::TypeInfo* type, char const* xmlName, sl::BehaviourTraitsConstants role)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, xmlName);
    uint64_t const inherited = type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT);
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, (inherited == ~uint64_t(0) ? 0 : inherited) | role);
}

inline void declareInterface(sl::TypeInfo* type, char const* xmlName)
{
    declareRole(type, xmlName, sl::IS_INTERFACE);
}

// add(name, handler, priority) enters one event of the table.
inline auto eventAdder(sl::TypeInfo* type)
{
    return [type](char const* name, auto handler, sl::PriorityLevel priority) {
        sl::reflection::addMethod(type, name, handler, sl::ALL_SUBSCRIBERS)
            ->mTransportProperties->SetPriorityLevel(priority);
    };
}

} // namespace service::window_store_reflection
