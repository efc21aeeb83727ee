#include "domainmodel/computer/TemporaryUserDescription.h"

#include "domainmodel/StoredForm.h"

#include "rpc/RpcService.h"
#include "service/ServiceRepository.h"

#include <limits>
#include <sstream>

#include <unistd.h>

namespace application::dm {

namespace {

std::string roleName(vorna::COMPONENT_ROLE role)
{
    std::ostringstream text;
    text << role;
    return text.str();
}

// A name that is no role reads as roleUndefined, a defined value every reader can compare.
vorna::COMPONENT_ROLE roleOfName(std::string const& name)
{
    std::istringstream text(name);
    vorna::COMPONENT_ROLE role = vorna::roleUndefined;
    if (!(text >> role))
        return vorna::roleUndefined;
    return role;
}

} // namespace

SmartPtr<TemporaryUserDescription> TemporaryUserDescription::create(
    ::service::ServiceRepository& services, SmartPtr<User> const& user, vorna::COMPONENT_ROLE role)
{
    SmartPtr<TemporaryUserDescription> made(new TemporaryUserDescription());
    made->mUserIdentity = user->userIdentity();
    made->mLogonSession = user->windowsSessionId();
    made->mLevelableState = user->levelableState();
    made->mResourceIdentity = user->resourceIdentity();
    made->mUserType = user->getType();
    made->mLogonName = user->logonName();
    made->mProductRole = role;
    made->mProcessId = uint64_t(::getpid());
    if (SmartPtr<::service::RpcService> const rpc = services.instance<::service::RpcService>())
        made->mSignedOnAt = DateTime(rpc->currentServerTime());
    return made;
}

TemporaryUserDescription::~TemporaryUserDescription() = default;

void TemporaryUserDescription::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "AssignedComputer");
    message.WriteString(getVersion());
    message.WriteString(mUserIdentity);
    message.WriteString(mResourceIdentity);
    message.WriteSignedInt(mLevelableState);
    message.WriteSignedInt(mLogonSession);
    message.WriteString(mUserType);
    message.WriteString(mLogonName);
    message.WriteString(roleName(mProductRole));
    message.WriteUnsignedLong(mProcessId);
    mSignedOnAt.serialize(message);
}

TemporaryUserDescription* TemporaryUserDescription::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType record(message);
    std::string versionText;
    message.ReadString(versionText);
    StoredVersion const version(versionText);
    std::string text;
    message.ReadString(text);
    mUserIdentity = UserIdentity(text);
    message.ReadString(mResourceIdentity);
    int number = 0;
    message.ReadSignedInt(number);
    mLevelableState = UAC_Level_State(number);
    message.ReadSignedInt(number);
    mLogonSession = hx::threading::LOGON_SESSION_ID(number);
    if (version.atLeast("1.1"))
        message.ReadString(mUserType);
    if (version.atLeast("1.2"))
        message.ReadString(mLogonName);
    if (version.atLeast("1.3")) {
        message.ReadString(text);
        mProductRole = roleOfName(text);
    }
    if (version.atLeast("1.4")) {
        unsigned long processId = 0;
        message.ReadUnsignedLong(processId);
        mProcessId = processId;
        mSignedOnAt.deserialize(message);
    } else {
        mProcessId = std::numeric_limits<uint64_t>::max();
    }
    return this;
}

std::string TemporaryUserDescription::asJsonString() const
{
    sl::JsonMessage message;
    serialize(message);
    return message.asCompactString();
}

} // namespace application::dm
