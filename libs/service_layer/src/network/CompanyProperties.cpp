#include "network/CompanyProperties.h"

#include "Reflection.h"

namespace service {

using SupporterList = std::deque<SmartPtr<SupporterDescriptionValue>>;

CompanyProperties::CompanyProperties() = default;

CompanyProperties::~CompanyProperties() = default;

std::string CompanyProperties::getVersion() const
{
    return "1.0";
}

void CompanyProperties::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "CompanyProperties");
    message.WriteString(getVersion());
    message.WriteString(mEmail);
    message.WriteString(mName);
    sl::RpcProperty<SupporterList>::serialize(message, const_cast<SupporterList*>(&mSupporters));
}

sl::ISerializable* CompanyProperties::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType complex(message);
    message.ReadString(mVersion);
    message.ReadString(mEmail);
    message.ReadString(mName);
    sl::RpcProperty<SupporterList>::deserialize(&mSupporters, message);
    return this;
}

} // namespace service
