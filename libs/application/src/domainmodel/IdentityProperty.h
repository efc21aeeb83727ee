// The identities that remote functions take as values: each written and read as the record
// "Identity" holding the identity text (in JSON an array of one string). A reader that finds no
// such record throws as the message does, so the call is not decoded.
//
// Values; no thread rule of their own.
#pragma once

#include "Reflection.h"
#include "domainmodel/Identity.h"

// Declared for every identity class a remote function decodes; defined in IdentityProperty.cpp.
#define HX_IDENTITY_PROPERTY(T)                                                                                        \
    template <> TypeInfo const* RpcProperty<T, 0>::getStaticTypeInfo();                                                \
    template <> void RpcProperty<T, 0>::serialize(Message& message, void* value);                                      \
    template <> void* RpcProperty<T, 0>::deserialize(void* value, Message& message);

namespace sl {
HX_IDENTITY_PROPERTY(application::dm::Identity)
HX_IDENTITY_PROPERTY(application::dm::UserIdentity)
HX_IDENTITY_PROPERTY(application::dm::InquiryIdentity)
HX_IDENTITY_PROPERTY(application::dm::SessionIdentity)
HX_IDENTITY_PROPERTY(application::dm::CompanyAccountNameIdentity)
} // namespace sl
