#include "transport/detection/ReflectedExternizable.h"

#include "presentation/CppTypeInfo.h"
#include "presentation/Message.h"

namespace sl {

void ReflectedExternizable::serialize(Message& message) const
{
    TypeInfo const* type = initTypeInfo();
    Message::WriteComplexType complex(message, type->GetXmlName_c_str());
    reflection::serializeProperties(message, this, type);
}

ISerializable* ReflectedExternizable::deserialize(Message& message)
{
    Message::ReadComplexType complex(message);
    reflection::deserializeProperties(this, message, initTypeInfo());
    return this;
}

} // namespace sl
