#include "domainmodel/Identity.h"

#include "presentation/Message.h"

namespace application::dm {

Identity::Identity(std::string const& type, std::string const& name)
    : std::string(name)
{
    size_t const tilde = name.find('~');
    // A complete identity passed as the name stays as it is; its type part is not compared.
    if (tilde != std::string::npos && tilde != 0)
        return;
    assign(createIdentifier(type, name));
}

std::string Identity::createIdentifier(std::string const& type, std::string const& name)
{
    if (name.empty())
        return std::string();
    return type + "~" + name;
}

std::string Identity::type() const
{
    size_t const tilde = find('~');
    return tilde == npos ? std::string() : substr(0, tilde);
}

std::string Identity::name() const
{
    size_t const tilde = find('~');
    return tilde == npos ? std::string(*this) : substr(tilde + 1);
}

bool Identity::hasValidFormat() const
{
    return find('~') == rfind('~');
}

bool Identity::hasTypeAndName() const
{
    return !type().empty() && !name().empty();
}

void Identity::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "Identity");
    message.WriteString(*this);
}

void Identity::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType record(message);
    message.ReadString(*this);
}

} // namespace application::dm
