#include "domainmodel/IdentityProperty.h"

#include "presentation/Message.h"

namespace sl {

namespace {

void writeIdentity(Message& message, void* value)
{
    static_cast<application::dm::Identity const*>(value)->serialize(message);
}

void* readIdentity(void* value, Message& message)
{
    application::dm::Identity read;
    read.deserialize(message);
    if (value)
        static_cast<application::dm::Identity*>(value)->assign(read);
    return value;
}

} // namespace

#define HX_IDENTITY_PROPERTY_DEFINITION(T)                                                                             \
    template <> TypeInfo const* RpcProperty<T, 0>::getStaticTypeInfo()                                                 \
    {                                                                                                                  \
        if (TypeInfo const* known = gThisTypePtr.load(std::memory_order_acquire))                                      \
            return known;                                                                                              \
        return make(nullptr, nullptr, nullptr, "anonymous", "anonymous", nullptr, TypeInfo::IS_CLASS);                 \
    }                                                                                                                  \
    template <> void RpcProperty<T, 0>::serialize(Message& message, void* value)                                       \
    {                                                                                                                  \
        writeIdentity(message, value);                                                                                 \
    }                                                                                                                  \
    template <> void* RpcProperty<T, 0>::deserialize(void* value, Message& message)                                    \
    {                                                                                                                  \
        return readIdentity(value, message);                                                                           \
    }

HX_IDENTITY_PROPERTY_DEFINITION(application::dm::Identity)
HX_IDENTITY_PROPERTY_DEFINITION(application::dm::UserIdentity)
HX_IDENTITY_PROPERTY_DEFINITION(application::dm::InquiryIdentity)
HX_IDENTITY_PROPERTY_DEFINITION(application::dm::SessionIdentity)
HX_IDENTITY_PROPERTY_DEFINITION(application::dm::CompanyAccountNameIdentity)

} // namespace sl
