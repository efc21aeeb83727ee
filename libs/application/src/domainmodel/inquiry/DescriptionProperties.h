// The type descriptions through which the two kept user descriptions travel inside other values:
// as a class ("anonymous") written and read by the description itself, an absent one written as a
// null reference, and behind SmartPtr (the generic smart-pointer form) where reading makes a fresh
// description and lets the pointer take what the read gives back. In JSON an empty pointer is
// written as nothing and a description is always read whole.
//
// Declared here so that every use of the properties sees them; any thread.
#pragma once

#include "Reflection.h"

namespace application::dm {
class LastingUserDescription;
class OwnerOfInquiryDescription;
} // namespace application::dm

#define HX_DESCRIPTION_PROPERTY(T)                                                                                     \
    template <> TypeInfo const* RpcProperty<T, 0>::getStaticTypeInfo();                                                \
    template <> void RpcProperty<T, 0>::serialize(Message& message, void* value);                                      \
    template <> void* RpcProperty<T, 0>::deserialize(void* value, Message& message);

namespace sl {
HX_DESCRIPTION_PROPERTY(application::dm::LastingUserDescription)
HX_DESCRIPTION_PROPERTY(application::dm::OwnerOfInquiryDescription)
} // namespace sl
