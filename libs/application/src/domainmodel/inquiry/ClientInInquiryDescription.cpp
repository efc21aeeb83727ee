#include "domainmodel/inquiry/ClientInInquiryDescription.h"

#include "domainmodel/ServerDO.h"
#include "domainmodel/StoredForm.h"
#include "domainmodel/user/User.h"

#include "presentation/Message.h"

#include <sstream>

namespace application::dm {

hx::EnumNameMap const cJoinInquiryReason2String = {
    { UnknownJoinReason, "UnknownJoinReason" },
    { JoinByClientVeryFirstTime, "JoinByClientVeryFirstTime" },
    { JoinByClientAgain, "JoinByClientAgain" },
};

hx::EnumNameMap const cLeaveSessionReason2String = {
    { UnknownLeaveReason, "UnknownLeaveReason" },
    { LeavedByUser, "LeavedByUser" },
    { LeavedDueToLostConnection, "LeavedDueToLostConnection" },
    { KickedBySupporter, "KickedBySupporter" },
    { HostOvertakenByOther, "HostOvertakenByOther" },
    { SomebodyLoggedInLocally, "SomebodyLoggedInLocally" },
    { NumberReasons, "NumberReasons" },
};

namespace {

hx::ReverseEnumMap gReverseJoinInquiryReason { nullptr };
hx::ReverseEnumMap gReverseLeaveInquiryReason { nullptr };

template <class Enum> Enum reasonFromText(std::string const& text, Enum onError, Enum onEmpty)
{
    if (text.empty())
        return onEmpty;
    std::istringstream in(text);
    in >> std::dec;
    Enum value = onError;
    in >> value;
    return in.fail() || in.bad() ? onError : value;
}

template <class Enum> std::string reasonText(Enum value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace

std::ostream& operator<<(std::ostream& out, JoinInquiryReason value)
{
    return hx::writeEnum(out, cJoinInquiryReason2String, "JoinInquiryReason", value);
}

std::ostream& operator<<(std::ostream& out, LeaveInquiryReason value)
{
    return hx::writeEnum(out, cLeaveSessionReason2String, "LeaveInquiryReason", value);
}

std::istream& operator>>(std::istream& in, JoinInquiryReason& value)
{
    return hx::readEnum(in, cJoinInquiryReason2String, gReverseJoinInquiryReason, value);
}

std::istream& operator>>(std::istream& in, LeaveInquiryReason& value)
{
    return hx::readEnum(in, cLeaveSessionReason2String, gReverseLeaveInquiryReason, value);
}

SmartPtr<ClientInInquiryDescription> ClientInInquiryDescription::createByUser(SmartPtr<User> const& user)
{
    SmartPtr<ClientInInquiryDescription> made(new ClientInInquiryDescription());
    made->mUser = LastingUserDescription::createByUser(user);
    made->mAvailable = true;
    return made;
}

SmartPtr<ClientInInquiryDescription> ClientInInquiryDescription::fromStoredText(std::string const& json)
{
    return readObject<ClientInInquiryDescription>(json);
}

std::string ClientInInquiryDescription::key() const
{
    return ServerDO::createKey("ClientInInquiryDescription", mUser->uuid());
}

std::string ClientInInquiryDescription::presenceKey() const
{
    return ServerDO::createKey("UserIdentity", mUser->uuid());
}

bool ClientInInquiryDescription::isSameUser(SmartPtr<User> const& user) const
{
    return mUser->isSameUser(user);
}

bool ClientInInquiryDescription::isSameUser(UserIdentity const& identity) const
{
    return mUser->isSameUser(identity);
}

bool ClientInInquiryDescription::isSameUser(SmartPtr<ClientInInquiryDescription> const& other) const
{
    return other && mUser->isSameUser(other->mUser);
}

bool ClientInInquiryDescription::isWithinInquiry() const
{
    return mLeaveReason < LeavedByUser || mLeaveReason > SomebodyLoggedInLocally;
}

std::string ClientInInquiryDescription::storedText() const
{
    return dm::storedText(*this);
}

void ClientInInquiryDescription::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "ClientInInquiryDescription");
    message.WriteString(getVersion());
    mUser->serialize(message);
    mJoined.serialize(message);
    message.WriteString(reasonText(mJoinReason));
    message.WriteString(reasonText(mLeaveReason));
}

void ClientInInquiryDescription::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType record(message);
    std::string text;
    message.ReadString(text);
    SmartPtr<LastingUserDescription> user;
    sl::RpcProperty<SmartPtr<LastingUserDescription>>::deserialize(&user, message);
    DateTime joined;
    joined.deserialize(message);
    std::string join;
    std::string leave;
    message.ReadString(join);
    message.ReadString(leave);
    if (user)
        mUser = user;
    mJoined = joined;
    mJoinReason = reasonFromText(join, UnknownJoinReason, UnknownJoinReason);
    mLeaveReason = reasonFromText(leave, UnknownLeaveReason, UnknownLeaveReason);
    mAvailable = false;
}

ClientInInquiryDescriptions::ClientInInquiryDescriptions(std::vector<Client> clients)
    : mClients(std::move(clients))
{
}

ClientInInquiryDescriptions::Client ClientInInquiryDescriptions::find(UserIdentity const& identity) const
{
    for (Client const& client : mClients)
        if (client && client->userIdentity() == identity)
            return client;
    return nullptr;
}

ClientInInquiryDescriptions::Client ClientInInquiryDescriptions::find(SmartPtr<User> const& user) const
{
    if (!user)
        return nullptr;
    // One description of the live user serves every comparison.
    SmartPtr<LastingUserDescription> const wanted = LastingUserDescription::createByUser(user);
    for (Client const& client : mClients)
        if (client && client->lastingUserDescription()->isSameUser(wanted))
            return client;
    return nullptr;
}

ClientInInquiryDescriptions::Client ClientInInquiryDescriptions::findExact(Client const& wanted) const
{
    if (!wanted)
        return nullptr;
    for (Client const& client : mClients)
        if (client && client->uuid() == wanted->uuid())
            return client;
    return nullptr;
}

ClientInInquiryDescriptions::Client ClientInInquiryDescriptions::findSimilar(Client const& wanted) const
{
    if (!wanted)
        return nullptr;
    for (Client const& client : mClients)
        if (client && client->lastingUserDescription()->isSameUser(wanted->lastingUserDescription()))
            return client;
    return nullptr;
}

ClientInInquiryDescriptions::Client ClientInInquiryDescriptions::selectOlder(Client const& a, Client const& b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return a->initialJoinDateTime() < b->initialJoinDateTime() ? a : b;
}

ClientInInquiryDescriptions::Client ClientInInquiryDescriptions::oldestEntry() const
{
    Client oldest;
    for (Client const& client : mClients)
        oldest = selectOlder(oldest, client);
    return oldest;
}

std::deque<Identity> ClientInInquiryDescriptions::identities() const
{
    std::deque<Identity> identities;
    for (Client const& client : mClients)
        if (client)
            identities.push_back(client->userIdentity());
    return identities;
}

} // namespace application::dm

namespace hx {

std::string toString(application::dm::JoinInquiryReason value)
{
    return application::dm::reasonText(value);
}

std::string toString(application::dm::LeaveInquiryReason value)
{
    return application::dm::reasonText(value);
}

application::dm::JoinInquiryReason fromString(
    std::string const& text, application::dm::JoinInquiryReason onError, application::dm::JoinInquiryReason onEmpty)
{
    return application::dm::reasonFromText(text, onError, onEmpty);
}

application::dm::LeaveInquiryReason fromString(
    std::string const& text, application::dm::LeaveInquiryReason onError, application::dm::LeaveInquiryReason onEmpty)
{
    return application::dm::reasonFromText(text, onError, onEmpty);
}

} // namespace hx
