#include "domainmodel/computer/Computer.h"

#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/ProductRole.h"
#include "domainmodel/StoredForm.h"

#include "FullLog.h"
#include "delegate/Task.h"
#include "presentation/LogText.h"
#include "security/SecurityService.h"
#include "threading/Post.h"

#include <openssl/crypto.h>

namespace application::dm {

char const cAccessPassword[] = "pswd";
char const cRemoteAccessPolicyKey[] = "RemoteAccessPolicy";

namespace {

char const cDescription[] = "TemporaryUserDescription";
char const cCurrentVersion[] = "CurrentVersion";
char const cCurrentAvailableVersion[] = "CurrentAvailableVersion";
char const cUpdateBehaviour[] = "UpdateBehaviour";

bool sameText(std::string const& a, std::string const& b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

Computer::~Computer()
{
    disconnect_all();
}

void Computer::onCreationDone()
{
    ServerDO::onCreationDone();
}

void Computer::onShutdownBegin()
{
    disconnect_all();
    ServerDO::onShutdownBegin();
}

void Computer::notifyChange()
{
    ServerDO::notifyChange();
    if (!mComputerChangedEvent.hasConnectedSlots())
        return;
    SmartPtr<Computer> const self(this);
    hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctionTask([self] {
        if (self->mComputerChangedEvent.hasConnectedSlots())
            self->mComputerChangedEvent(self);
    })));
}

void Computer::signOn(SmartPtr<LoggedOnUser> const& user)
{
    signOn(mLoggedOn, user);
}

void Computer::signOn(SmartPtr<ConsoleUser> const& user)
{
    signOn(mConsole, user);
}

void Computer::signOff(SmartPtr<LoggedOnUser> const& user)
{
    signOff(mLoggedOn, user);
}

void Computer::signOff(SmartPtr<ConsoleUser> const& user)
{
    signOff(mConsole, user);
}

void Computer::signOff(std::string const& key)
{
    eraseKey(key);
}

void Computer::signOn(Slot& slot, SmartPtr<User> const& user)
{
    if (!user || !mServices) {
        HX_LOG(LogError) << "computer " << sl::textForLog(getIdentity())
                         << ": a sign-on without a user or services; nothing stored" << std::endl;
        return;
    }
    if (slot.user != user) {
        slot.id = std::make_shared<UUID>();
        slot.user = user;
    }
    SmartPtr<TemporaryUserDescription> const description
        = TemporaryUserDescription::create(*mServices, user, productRole());
    setExpiringKey(createKey(description->getType(), *slot.id), description->asJsonString());
}

void Computer::signOff(Slot& slot, SmartPtr<User> const& user)
{
    if (!slot.user || slot.user != user)
        return;
    eraseKey(createKey(cDescription, *slot.id));
    slot.id.reset();
    slot.user = nullptr;
}

vorna::COMPONENT_ROLE Computer::productRole() const
{
    SmartPtr<ProductRole> const role = mRepository ? mRepository->instance<ProductRole>() : nullptr;
    return role ? role->role() : vorna::roleUndefined;
}

void Computer::accessPassword(std::string const& password)
{
    setPersistantKey(createKey(cAccessPassword), asJsonString(::service::SecurityService::encryptPswd(password)));
}

void Computer::accessPassword(std::pair<std::string, std::string> const& pair)
{
    setPersistantKey(createKey(cAccessPassword), asJsonString(pair));
}

std::pair<std::string, std::string> Computer::accessPassword() const
{
    std::pair<std::string, std::string> pair;
    return getAsValue(pair, createKey(cAccessPassword));
}

bool Computer::isCorrectPassword(std::string const& password) const
{
    std::pair<std::string, std::string> const stored = accessPassword();
    return !stored.first.empty() && ::service::SecurityService::verifyPswd(stored, password);
}

bool Computer::isCorrectPassword(std::pair<std::string, std::string> const& pair) const
{
    std::pair<std::string, std::string> const stored = accessPassword();
    // Both halves are always compared, so the time tells nothing about which one differs.
    bool const digest = sameText(stored.first, pair.first);
    bool const salt = sameText(stored.second, pair.second);
    return !stored.first.empty() && digest && salt;
}

void Computer::onValueDoesNotRead(std::string const& key) const
{
    Keys const parts = splitKey(key);
    if (key == createKey(cAccessPassword))
        HX_LOG(LogWarning) << "computer " << sl::textForLog(getIdentity())
                           << ": the stored password does not read; taken as none" << std::endl;
    else if (!parts.empty() && parts.front() == cDescription)
        HX_LOG(LogWarning) << "computer " << sl::textForLog(getIdentity()) << ": the user entry " << sl::textForLog(key)
                           << " does not read; left out" << std::endl;
    else
        ServerDO::onValueDoesNotRead(key);
}

Computer::Descriptions Computer::allUserDescriptions() const
{
    Descriptions descriptions;
    for (std::string const& key : get())
        if (SmartPtr<TemporaryUserDescription> const description = tryRetrieveUserDescription(key))
            descriptions.emplace(key, description);
    return descriptions;
}

SmartPtr<TemporaryUserDescription> Computer::tryRetrieveUserDescription(std::string const& key) const
{
    Keys const parts = splitKey(key);
    if (parts.empty() || parts.front() != cDescription)
        return nullptr;
    return getAsValue<TemporaryUserDescription>(key);
}

template <class Match> SmartPtr<TemporaryUserDescription> Computer::first(Match const& match) const
{
    for (auto const& [key, description] : allUserDescriptions())
        if (match(*description))
            return description;
    return nullptr;
}

Computer::Identities Computer::usersIdentitiesOfType(std::string const& type) const
{
    Identities identities;
    for (auto const& [key, description] : allUserDescriptions())
        if (description->mUserType == type)
            identities.push_back(description->mUserIdentity);
    return identities;
}

Computer::Identities Computer::loggedOnUsersIdentities() const
{
    return usersIdentitiesOfType(LoggedOnUser::type());
}

Computer::Identities Computer::consoleUserIdentities() const
{
    return usersIdentitiesOfType(ConsoleUser::type());
}

Computer::Identities Computer::allUsersIdentities() const
{
    Identities identities = loggedOnUsersIdentities();
    Identities const console = consoleUserIdentities();
    identities.insert(identities.end(), console.begin(), console.end());
    return identities;
}

UserIdentity Computer::findByType(std::string const& type, UAC_Level_State state) const
{
    auto const found
        = first([&](TemporaryUserDescription const& d) { return d.mUserType == type && d.mLevelableState == state; });
    return found ? found->mUserIdentity : UserIdentity();
}

UserIdentity Computer::findByType(std::string const& type) const
{
    auto const found = first([&](TemporaryUserDescription const& d) { return d.mUserType == type; });
    return found ? found->mUserIdentity : UserIdentity();
}

ConsoleUserIdentity Computer::consoleUserIdentity() const
{
    for (UAC_Level_State const state : { SystemRights_Active, AdminRights_Active }) {
        UserIdentity const found = findByType(ConsoleUser::type(), state);
        if (!found.empty())
            return ConsoleUserIdentity(found);
    }
    return ConsoleUserIdentity(findByType(ConsoleUser::type()));
}

UserIdentity Computer::findIndentityByLogon(std::string const& logon) const
{
    auto const found = first([&](TemporaryUserDescription const& d) {
        return d.mUserType == LoggedOnUser::type() && d.mLogonName == logon;
    });
    return found ? found->mUserIdentity : UserIdentity();
}

UserIdentity Computer::find(std::string const& logon) const
{
    return findIndentityByLogon(logon);
}

LoggedOnUserIdentity Computer::loggedOnUserOfWindowsSession(hx::threading::LOGON_SESSION_ID id) const
{
    auto const found = first([&](TemporaryUserDescription const& d) {
        return d.mLogonSession == id && d.mLevelableState != SystemRights_Active && d.mUserType == LoggedOnUser::type();
    });
    return found ? LoggedOnUserIdentity(found->mUserIdentity) : LoggedOnUserIdentity();
}

UserIdentity Computer::userWithSystemRightsOfWindowsSession(hx::threading::LOGON_SESSION_ID id) const
{
    auto const found = first([&](TemporaryUserDescription const& d) {
        return d.mLogonSession == id && d.mLevelableState == SystemRights_Active;
    });
    return found ? found->mUserIdentity : UserIdentity();
}

UserIdentity Computer::userWithSystemRightsOfComputer() const
{
    auto const found
        = first([&](TemporaryUserDescription const& d) { return d.mLevelableState == SystemRights_Active; });
    return found ? found->mUserIdentity : UserIdentity();
}

bool Computer::isRemoteHost() const
{
    return bool(first([](TemporaryUserDescription const& d) { return d.mProductRole == vorna::remoteHost; }));
}

bool Computer::isRemoteHostOnline() const
{
    return isRemoteHost() && !allUsersIdentities().empty();
}

void Computer::setRemoteAccessPolicy(RemoteAccessPolicy policy)
{
    setPersistantKey(createKey(cRemoteAccessPolicyKey), std::to_string(policy));
}

Computer::RemoteAccessPolicy Computer::getRemoteAccessPolicy() const
{
    std::string const key = createKey(cRemoteAccessPolicyKey);
    if (!isRemoteHost() || allUsersIdentities().empty() || !mValues.count(key))
        return RemoteAccessAllowed;
    std::string const text = get(key);
    size_t read = 0;
    unsigned long policy = 0;
    try {
        if (!text.empty() && text.front() != '-' && text.front() != '+')
            policy = std::stoul(text, &read, 10);
    } catch (std::exception const&) {
        read = 0;
    }
    if (read == 0 || read != text.size()) {
        HX_LOG(LogWarning) << "computer " << sl::textForLog(getIdentity()) << ": the access policy "
                           << sl::textForLog(text) << " is no number; access forbidden" << std::endl;
        return RemoteAccessForbidden;
    }
    return RemoteAccessPolicy(policy);
}

bool Computer::isForbidden() const
{
    return getRemoteAccessPolicy() == RemoteAccessForbidden;
}

void Computer::currentVersion(std::string const& version)
{
    setPersistantKey(createKey(cCurrentVersion), version);
}

std::string Computer::currentVersion() const
{
    return get(createKey(cCurrentVersion));
}

void Computer::currentAvailableVersion(std::string const& version)
{
    setPersistantKey(createKey(cCurrentAvailableVersion), version);
}

std::string Computer::currentAvailableVersion() const
{
    return get(createKey(cCurrentAvailableVersion));
}

void Computer::updateBehaviour(ActionOnVersionIsAvailable action)
{
    setPersistantKey(createKey(cUpdateBehaviour), asJsonString(int(action)));
}

void Computer::set(ActionOnVersionIsAvailable action)
{
    updateBehaviour(action);
}

Computer::ActionOnVersionIsAvailable Computer::updateBehaviour() const
{
    int action = NoAutomaticInstall;
    return getAsValue(action, createKey(cUpdateBehaviour)) == InstallAutomatically ? InstallAutomatically
                                                                                   : NoAutomaticInstall;
}

std::string Computer::computerIdentity() const
{
    return getIdentity();
}

std::string Computer::computerInquriesIdentity() const
{
    return Identity::createIdentifier("Inquiries", Identity(getIdentity()).name());
}

} // namespace application::dm
