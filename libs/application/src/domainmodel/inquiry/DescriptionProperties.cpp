#include "domainmodel/inquiry/DescriptionProperties.h"

#include "domainmodel/inquiry/LastingUserDescription.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"

#include "presentation/Message.h"

namespace sl {

#define HX_DESCRIPTION_PROPERTY_DEFINITION(T)                                                                          \
    template <> TypeInfo const* RpcProperty<T, 0>::getStaticTypeInfo()                                                 \
    {                                                                                                                  \
        if (TypeInfo const* known = gThisTypePtr.load(std::memory_order_acquire))                                      \
            return known;                                                                                              \
        return make(nullptr, nullptr, nullptr, "anonymous", "anonymous", nullptr, TypeInfo::IS_CLASS);                 \
    }                                                                                                                  \
    template <> void RpcProperty<T, 0>::serialize(Message& message, void* value)                                       \
    {                                                                                                                  \
        if (value)                                                                                                     \
            static_cast<T const*>(value)->serialize(message);                                                          \
        else                                                                                                           \
            Message::WriteReference reference(                                                                         \
                message, getStaticTypeInfo()->GetXmlName_c_str(), cNullObjectName.c_str());                            \
    }                                                                                                                  \
    template <> void* RpcProperty<T, 0>::deserialize(void* value, Message& message)                                    \
    {                                                                                                                  \
        if (!value) {                                                                                                  \
            reflection::logNoStorage(getStaticTypeInfo());                                                             \
            reflection::skipValue(message);                                                                            \
            return nullptr;                                                                                            \
        }                                                                                                              \
        return static_cast<T*>(value)->deserialize(message);                                                           \
    }

HX_DESCRIPTION_PROPERTY_DEFINITION(application::dm::LastingUserDescription)
HX_DESCRIPTION_PROPERTY_DEFINITION(application::dm::OwnerOfInquiryDescription)

} // namespace sl
