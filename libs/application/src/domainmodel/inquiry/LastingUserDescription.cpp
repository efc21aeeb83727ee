#include "domainmodel/inquiry/LastingUserDescription.h"

#include "domainmodel/user/Supporter.h"

#include "EnumNames.h"
#include "presentation/Message.h"
#include "str_utils.h"
#include "vorna/VersionInfo.h"

#include <sstream>

namespace application::dm {

namespace {

hx::EnumNameMap const cUserFittingStrategy2String = {
    { Follow_Console, "Follow_Console" },
    { Follow_User, "Follow_User" },
    { Follow_Supporter, "Follow_Supporter" },
};
hx::ReverseEnumMap gReverseUserFittingStrategy { nullptr };

template <class Enum> Enum lastingEnumFromText(std::string const& text, Enum onError, Enum onEmpty)
{
    if (text.empty())
        return onEmpty;
    std::istringstream in(text);
    Enum value = onError;
    in >> value;
    return in.fail() ? onError : value;
}

template <class Enum> std::string lastingEnumText(Enum value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace

std::ostream& operator<<(std::ostream& out, UserFittingStrategy value)
{
    return hx::writeEnum(out, cUserFittingStrategy2String, "UserFittingStrategy", value);
}

std::istream& operator>>(std::istream& in, UserFittingStrategy& value)
{
    return hx::readEnum(in, cUserFittingStrategy2String, gReverseUserFittingStrategy, value);
}

std::string LastingUserDescription::newUuid()
{
    return std::createUID(std::string(15, '~'));
}

SmartPtr<LastingUserDescription> LastingUserDescription::createByUser(SmartPtr<User> const& user)
{
    SmartPtr<LastingUserDescription> made(new LastingUserDescription());
    made->mAccountName = user->logonName();
    if (user->isSupporter()) {
        Supporter const& supporter = static_cast<Supporter const&>(*user);
        made->mStrategy = Follow_Supporter;
        made->mCompanyAccountIdentity = supporter.companyAccountIdentity();
        made->mAccountName = supporter.accountName();
    } else if (user->isInConsoleWindowsSession() || user->isConsole()) {
        made->mStrategy = Follow_Console;
    } else {
        made->mStrategy = Follow_User;
    }
    made->mUserType = user->getType();
    made->mUserIdentity = UserIdentity(user->getAddr());
    made->mComputerIdentity = user->computerIdentity();
    made->mUserRights = user->levelableState();
    made->mLogonPath = user->logonPath();
    made->mDisplayName = user->displayName();
    made->mWindowsSessionId = int32_t(user->windowsSessionId());
    made->mUuid = UUID(newUuid());
    return made;
}

SmartPtr<LastingUserDescription> LastingUserDescription::createByRegisteredSupporter(
    std::string const& displayName, std::string const& accountName, CompanyAccountIdentity const& companyAccount)
{
    SmartPtr<LastingUserDescription> made(new LastingUserDescription());
    made->mStrategy = Follow_Supporter;
    made->mCompanyAccountIdentity = companyAccount;
    made->mUserType = "Supporter";
    made->mDisplayName = displayName;
    made->mUuid = UUID(newUuid());
    made->mAccountName = accountName;
    return made;
}

std::string LastingUserDescription::hostName() const
{
    return mLogonPath.substr(0, mLogonPath.find_first_of("/#"));
}

bool LastingUserDescription::isSameUser(SmartPtr<LastingUserDescription> const& other) const
{
    if (!other)
        return false;
    if (!mUserIdentity.empty() && mUserIdentity == other->mUserIdentity)
        return true;
    if (mStrategy != other->mStrategy)
        return false;
    switch (mStrategy) {
    case Follow_Console:
        return mComputerIdentity == other->mComputerIdentity;
    case Follow_User:
        return mComputerIdentity == other->mComputerIdentity && mLogonPath == other->mLogonPath
            && mWindowsSessionId == other->mWindowsSessionId;
    case Follow_Supporter:
        return mCompanyAccountIdentity == other->mCompanyAccountIdentity && mAccountName == other->mAccountName;
    }
    return true;
}

bool LastingUserDescription::isSameUser(SmartPtr<User> const& user) const
{
    return user && isSameUser(createByUser(user));
}

bool LastingUserDescription::isSameUser(SmartPtr<Supporter> const& supporter) const
{
    return isSameUser(SmartPtr<User>(supporter));
}

bool LastingUserDescription::isSameUser(SmartPtr<LoggedOnUser> const& user) const
{
    return isSameUser(SmartPtr<User>(user));
}

bool LastingUserDescription::isSameUser(UserIdentity const& identity) const
{
    return !mUserIdentity.empty() && mUserIdentity == identity;
}

bool LastingUserDescription::haveEqualUserIdentities(
    SmartPtr<LastingUserDescription> const& a, SmartPtr<LastingUserDescription> const& b)
{
    return a && b && a->mUserIdentity == b->mUserIdentity;
}

bool LastingUserDescription::haveEqualUUIDs(
    SmartPtr<LastingUserDescription> const& a, SmartPtr<LastingUserDescription> const& b)
{
    return a && b && a->mUuid == b->mUuid;
}

void LastingUserDescription::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType lasting(message, "LastingUserDescription");
    message.WriteString(getVersion());
    message.WriteString(mUserIdentity);
    message.WriteString(mComputerIdentity);
    message.WriteString(mCompanyAccountIdentity);
    message.WriteString(mUserType);
    message.WriteString(mLogonPath);
    message.WriteString(mDisplayName);
    message.WriteString(lastingEnumText(mUserRights));
    message.WriteSignedInt(mWindowsSessionId);
    message.WriteString(lastingEnumText(mStrategy));
    message.WriteString(mUuid);
    message.WriteString(mAccountName);
}

LastingUserDescription* LastingUserDescription::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType lasting(message);
    std::string versionText;
    message.ReadString(versionText);
    vorna::VersionInfo version;
    version.initMin(versionText);
    std::string userIdentity;
    std::string computer;
    std::string companyAccount;
    std::string rights;
    int session = 0;
    std::string strategy;
    std::string uuid;
    message.ReadString(userIdentity);
    message.ReadString(computer);
    message.ReadString(companyAccount);
    message.ReadString(mUserType);
    message.ReadString(mLogonPath);
    message.ReadString(mDisplayName);
    message.ReadString(rights);
    message.ReadSignedInt(session);
    message.ReadString(strategy);
    message.ReadString(uuid);
    if (version.isAny() || !version.less(vorna::VersionInfo("1.1")))
        message.ReadString(mAccountName);
    mUserIdentity.assign(userIdentity);
    mComputerIdentity.assign(computer);
    mCompanyAccountIdentity.assign(companyAccount);
    mUserRights = lastingEnumFromText(rights, Missing_Privileges, Missing_Privileges);
    mWindowsSessionId = session;
    mStrategy = lastingEnumFromText(strategy, Follow_User, Follow_User);
    mUuid = UUID(uuid);
    return this;
}

LastingUserDescriptions::LastingUserDescriptions(std::deque<Description> const& descriptions)
    : mDescriptions(descriptions)
{
}

LastingUserDescriptions::Description LastingUserDescriptions::find(UserIdentity const& identity) const
{
    for (Description const& description : mDescriptions)
        if (description && description->mUserIdentity == identity)
            return description;
    return nullptr;
}

LastingUserDescriptions::Description LastingUserDescriptions::find(SmartPtr<User> const& user) const
{
    if (!user)
        return nullptr;
    for (Description const& description : mDescriptions)
        if (description && description->isSameUser(user))
            return description;
    return nullptr;
}

LastingUserDescriptions::Description LastingUserDescriptions::findExact(Description const& wanted) const
{
    if (!wanted)
        return nullptr;
    for (Description const& description : mDescriptions)
        if (LastingUserDescription::haveEqualUUIDs(description, wanted))
            return description;
    return nullptr;
}

LastingUserDescriptions::Description LastingUserDescriptions::findSimilar(Description const& wanted) const
{
    for (Description const& description : mDescriptions)
        if (description && description->isSameUser(wanted))
            return description;
    return nullptr;
}

std::vector<Identity> LastingUserDescriptions::identities() const
{
    std::vector<Identity> identities;
    for (Description const& description : mDescriptions)
        if (description)
            identities.push_back(description->mUserIdentity);
    return identities;
}

} // namespace application::dm

namespace hx {

std::string toString(application::dm::UserFittingStrategy value)
{
    return application::dm::lastingEnumText(value);
}

std::string toString(application::dm::UAC_Level_State value)
{
    return application::dm::lastingEnumText(value);
}

application::dm::UserFittingStrategy fromString(
    std::string const& text, application::dm::UserFittingStrategy onError, application::dm::UserFittingStrategy onEmpty)
{
    return application::dm::lastingEnumFromText(text, onError, onEmpty);
}

application::dm::UAC_Level_State fromString(
    std::string const& text, application::dm::UAC_Level_State onError, application::dm::UAC_Level_State onEmpty)
{
    return application::dm::lastingEnumFromText(text, onError, onEmpty);
}

} // namespace hx
