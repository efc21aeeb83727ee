#include "network/SupporterDescriptionValue.h"

#include "Reflection.h"
#include "str_utils.h"

#include <deque>
#include <sstream>

namespace service {

hx::EnumNameMap const SupporterRole2String = {
    { localAdmin, "localAdmin" },
    { supporter, "supporter" },
    { supporterAdmin, "supporterAdmin" },
};

namespace {

hx::ReverseEnumMap gString2SupporterRole { nullptr };

} // namespace

std::ostream& operator<<(std::ostream& out, SupporterRole role)
{
    return hx::writeEnum(out, SupporterRole2String, "SupporterRole", role);
}

std::istream& operator>>(std::istream& in, SupporterRole& role)
{
    return hx::readEnum(in, SupporterRole2String, gString2SupporterRole, role);
}

std::string toString(SupporterRole role)
{
    std::ostringstream text;
    text << role;
    return text.str();
}

SupporterRole fromString(std::string const& text)
{
    std::istringstream in(text);
    in >> std::dec;
    SupporterRole role = static_cast<SupporterRole>(0);
    in >> role;
    return role;
}

SupporterDescriptionValue::SupporterDescriptionValue() = default;

SupporterDescriptionValue::SupporterDescriptionValue(
    std::string const& name, std::string const& email, std::string const& phone, SupporterRole const& roles)
    : mEmail(email)
    , mName(name)
    , mPhone(phone)
    , mRoles(roles)
{
}

SupporterDescriptionValue::~SupporterDescriptionValue() = default;

std::string SupporterDescriptionValue::getVersion() const
{
    return "1.0";
}

void SupporterDescriptionValue::serialize(sl::Message& message) const
{
    std::deque<std::string> roles;
    for (uint32_t bits = static_cast<uint32_t>(mRoles); bits != 0;) {
        uint32_t bit = 1u << std::lowestOne(bits);
        roles.push_back(toString(static_cast<SupporterRole>(bit)));
        bits &= ~bit;
    }
    sl::Message::WriteComplexType complex(message, "SupporterDescriptionValue");
    message.WriteString(getVersion());
    message.WriteString(mEmail);
    message.WriteString(mName);
    message.WriteString(mPhone);
    sl::RpcProperty<std::deque<std::string>>::serialize(message, &roles);
}

sl::ISerializable* SupporterDescriptionValue::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType complex(message);
    message.ReadString(mVersion);
    message.ReadString(mEmail);
    message.ReadString(mName);
    message.ReadString(mPhone);
    std::deque<std::string> roles;
    sl::RpcProperty<std::deque<std::string>>::deserialize(&roles, message);
    mRoles = 0;
    for (std::string const& role : roles)
        mRoles |= fromString(role);
    return this;
}

} // namespace service
