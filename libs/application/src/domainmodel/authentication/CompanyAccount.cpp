#include "domainmodel/authentication/CompanyAccount.h"

#include "domainmodel/Configuration.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/user/Supporter.h"

#include "FullLog.h"
#include "Reflection.h"
#include "delegate/Signal.h"
#include "presentation/JsonMessage.h"

#include <QObject>
#include <QString>

#include <charconv>
#include <system_error>

namespace application::dm {

namespace {

char const cNameIdentityKey[] = "CompanyAccountNameIdentity";
char const cRegisteredSupportersKey[] = "RegisteredSupporters";
char const cSupporterKey[] = "Supporter";
char const cTermsActiveKey[] = "CompanyAGBs~isActive";
char const cTermsContentKey[] = "CompanyAGBs~CompressedAGB_Content";
char const cCompanyNameKey[] = "UsrDefinedCompanyName";
char const cEmailKey[] = "CompanyEmail";
char const cEndPageKey[] = "GuestEndSplashScreen";
char const cEndPageActiveKey[] = "GuestEndSplashScreenActivation";
char const cColorKey[] = "GuestRozavColor";
char const cTextColorKey[] = "GuestRozavTextColor";
char const cMonitorKey[] = "RemoteHostDefault~TurnOffMonitor";
char const cLocalInputKey[] = "RemoteHostDefault~TurnOffLocalInput";
char const cWallpaperKey[] = "RemoteHostDefault~TurnOffWallpaper";
char const cAccessPolicyKey[] = "RemoteHostDefault~AccessPolicy";
char const cSessionEndKey[] = "PostSessionPolicy";
char const cRecordingHintKey[] = "HintGuestOnSessionRecording";
char const cAutomaticRecordingKey[] = "AutomaticRecordingStart";
char const cMinVersionKey[] = "ForcedMinVersion";
char const cLockedKey[] = "DocumentationSettingsLocked";
char const cStartCommentKey[] = "SessionStartCommentActive";
char const cEndCommentKey[] = "SessionFinishCommentActive";
char const cFirstGuestCommentKey[] = "FirstClientEnterCommentActive";
char const cLogPathKey[] = "SessionLogPath";

uint32_t const cIODevicesDefault = 1;
uint32_t const cViewableNoInput = 2;
uint32_t const cBlackscreenNoInput = 4;
uint32_t const cDisableWallpaper = 16;

template <class Write> std::string jsonText(Write const& write)
{
    sl::JsonMessage message;
    write(message);
    return message.asCompactString();
}

bool hasRole(SmartPtr<Supporter> const& supporter, int32_t bit)
{
    return supporter && (supporter->supporterRole() & bit) != 0;
}

} // namespace

CompanyAccount::~CompanyAccount()
{
    disconnect_all();
}

void CompanyAccount::onCreationDone()
{
    checkThread("CompanyAccount::onCreationDone");
    ServerDO::onCreationDone();
    setupDefaultCompanySettings();
}

void CompanyAccount::onShutdownBegin()
{
    checkThread("CompanyAccount::onShutdownBegin");
    disconnect_all();
    ServerDO::onShutdownBegin();
}

void CompanyAccount::setupDefaultCompanySettings()
{
    checkThread("CompanyAccount::setupDefaultCompanySettings");
    if (!mValues.count(cTermsActiveKey))
        AGBsAreActive(false);
    if (!mValues.count(cTermsContentKey))
        companyAGBs(QObject::tr("Mit der Zustimmung zum Online-Support erklären Sie sich mit den folgenden "
                                "Support-Bedingungen einverstanden:<br><br>&lt;Geben Sie hier Ihre persönlichen "
                                "Support-Bedingungen an&gt;")
                        .toUtf8()
                        .toStdString());
    if (!mValues.count(cMonitorKey))
        leaveMonitorOnAtDefault();
    if (!mValues.count(cLocalInputKey))
        leaveLocalInputOnAtDefault();
    if (!mValues.count(cAccessPolicyKey))
        accessRHByPasswordDefault();
}

bool CompanyAccount::isConnectedToServer() const
{
    checkThread("CompanyAccount::isConnectedToServer");
    return syncState() == (DataReceived | Subscribed);
}

std::string CompanyAccount::inquiriesIdentity() const
{
    checkThread("CompanyAccount::inquiriesIdentity");
    return createKey("Inquiries", Identity(getIdentity()).name());
}

std::string CompanyAccount::inquiriesArchiveIdentity() const
{
    checkThread("CompanyAccount::inquiriesArchiveIdentity");
    return createKey("InquiriesArchive", Identity(getIdentity()).name());
}

std::string CompanyAccount::assignedComputersIdentity() const
{
    checkThread("CompanyAccount::assignedComputersIdentity");
    return createKey("AssignedComputers", Identity(getIdentity()).name());
}

CompanyAccountNameIdentity CompanyAccount::companyAccountNameIdentity() const
{
    checkThread("CompanyAccount::companyAccountNameIdentity");
    return CompanyAccountNameIdentity(get(cNameIdentityKey));
}

void CompanyAccount::set(CompanyAccountNameIdentity const& identity)
{
    checkThread("CompanyAccount::set");
    setPersistantKey(cNameIdentityKey, identity);
}

void CompanyAccount::set(SmartPtr<::service::CompanyProperties> const& properties)
{
    checkThread("CompanyAccount::set");
    if (!properties)
        return;
    setPersistantKey(cRegisteredSupportersKey, jsonText([&](sl::Message& message) {
        sl::RpcProperty<SupporterList>::serialize(message, const_cast<SupporterList*>(&properties->mSupporters));
    }));
    if (!properties->mEmail.empty())
        email(properties->mEmail);
    if (!properties->mName.empty())
        namedByUser(properties->mName);
}

std::string CompanyAccount::name() const
{
    checkThread("CompanyAccount::name");
    return get(cCompanyNameKey);
}

void CompanyAccount::namedByUser(std::string const& name)
{
    checkThread("CompanyAccount::namedByUser");
    setPersistantKey(cCompanyNameKey, name);
}

std::string CompanyAccount::email() const
{
    checkThread("CompanyAccount::email");
    return get(cEmailKey);
}

void CompanyAccount::email(std::string const& email)
{
    checkThread("CompanyAccount::email");
    setPersistantKey(cEmailKey, email);
}

bool CompanyAccount::AGBsAreActive() const
{
    checkThread("CompanyAccount::AGBsAreActive");
    std::string const text = get(cTermsActiveKey);
    int value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value == 1;
}

void CompanyAccount::AGBsAreActive(bool active)
{
    checkThread("CompanyAccount::AGBsAreActive");
    setPersistantKey(cTermsActiveKey, active ? "1" : "0");
}

std::string CompanyAccount::companyAGBs() const
{
    checkThread("CompanyAccount::companyAGBs");
    return getAsUncompressedValue<std::string>(cTermsContentKey, cMaxTermsBytes).value_or(std::string());
}

void CompanyAccount::companyAGBs(std::string const& text)
{
    checkThread("CompanyAccount::companyAGBs");
    setPersistantKeyAsCompressedValue(cTermsContentKey, text);
}

SplashScreenUrlValue CompanyAccount::guestFinishSplashScreen() const
{
    checkThread("CompanyAccount::guestFinishSplashScreen");
    SplashScreenUrlValue page;
    return getAsValue(page, cEndPageKey);
}

void CompanyAccount::guestFinishSplashScreen(SplashScreenUrlValue const& page)
{
    checkThread("CompanyAccount::guestFinishSplashScreen");
    setPersistantKey(cEndPageKey, jsonText([&](sl::Message& message) { page.serialize(message); }));
}

bool CompanyAccount::showCustomAdScreenAtClient() const
{
    checkThread("CompanyAccount::showCustomAdScreenAtClient");
    return readBool(cEndPageActiveKey, false);
}

void CompanyAccount::showCustomAdScreenAtClient(bool show)
{
    checkThread("CompanyAccount::showCustomAdScreenAtClient");
    writeBool(cEndPageActiveKey, show);
}

std::string CompanyAccount::guestRozavColor() const
{
    checkThread("CompanyAccount::guestRozavColor");
    auto const stored = mValues.find(cColorKey);
    return stored == mValues.end() ? "#393a42" : stored->second;
}

void CompanyAccount::guestRozavColor(std::string const& color)
{
    checkThread("CompanyAccount::guestRozavColor");
    setPersistantKey(cColorKey, color);
}

std::string CompanyAccount::guestRozavTextColor() const
{
    checkThread("CompanyAccount::guestRozavTextColor");
    auto const stored = mValues.find(cTextColorKey);
    return stored == mValues.end() ? "#eaeaea" : stored->second;
}

void CompanyAccount::guestRozavTextColor(std::string const& color)
{
    checkThread("CompanyAccount::guestRozavTextColor");
    setPersistantKey(cTextColorKey, color);
}

bool CompanyAccount::isToTurnOffMonitorAtDefault() const
{
    checkThread("CompanyAccount::isToTurnOffMonitorAtDefault");
    return readBool(cMonitorKey, false);
}

bool CompanyAccount::isToTurnOffLocalInputAtDefault() const
{
    checkThread("CompanyAccount::isToTurnOffLocalInputAtDefault");
    return readBool(cLocalInputKey, false);
}

bool CompanyAccount::isToTurnWallpaperAtDefault() const
{
    checkThread("CompanyAccount::isToTurnWallpaperAtDefault");
    return readBool(cWallpaperKey, true);
}

bool CompanyAccount::isRHAccessByPasswordDefault() const
{
    checkThread("CompanyAccount::isRHAccessByPasswordDefault");
    return readInt(cAccessPolicyKey, AccessByPassword) == AccessByPassword;
}

void CompanyAccount::turnOffMonitorAtDefault()
{
    checkThread("CompanyAccount::turnOffMonitorAtDefault");
    if (!isToTurnOffMonitorAtDefault())
        writeBool(cMonitorKey, true);
}

void CompanyAccount::leaveMonitorOnAtDefault()
{
    checkThread("CompanyAccount::leaveMonitorOnAtDefault");
    if (isToTurnOffMonitorAtDefault())
        writeBool(cMonitorKey, false);
}

void CompanyAccount::turnOffLocalInputAtDefault()
{
    checkThread("CompanyAccount::turnOffLocalInputAtDefault");
    if (!isToTurnOffLocalInputAtDefault())
        writeBool(cLocalInputKey, true);
}

void CompanyAccount::leaveLocalInputOnAtDefault()
{
    checkThread("CompanyAccount::leaveLocalInputOnAtDefault");
    if (isToTurnOffLocalInputAtDefault())
        writeBool(cLocalInputKey, false);
}

void CompanyAccount::accessRHByPasswordDefault()
{
    checkThread("CompanyAccount::accessRHByPasswordDefault");
    if (!isRHAccessByPasswordDefault())
        writeInt(cAccessPolicyKey, AccessByPassword);
}

void CompanyAccount::accessRHBySupportPermissionDefault()
{
    checkThread("CompanyAccount::accessRHBySupportPermissionDefault");
    if (isRHAccessByPasswordDefault())
        writeInt(cAccessPolicyKey, AccessBySupportPermission);
}

void CompanyAccount::turnOffWallpaperAtDefault()
{
    checkThread("CompanyAccount::turnOffWallpaperAtDefault");
    writeBool(cWallpaperKey, true);
}

void CompanyAccount::leaveWallpaperOnAtDefault()
{
    checkThread("CompanyAccount::leaveWallpaperOnAtDefault");
    writeBool(cWallpaperKey, false);
}

uint32_t CompanyAccount::ioDevicePolicy() const
{
    checkThread("CompanyAccount::ioDevicePolicy");
    uint32_t policy = cIODevicesDefault;
    if (isToTurnOffMonitorAtDefault())
        policy |= cBlackscreenNoInput;
    else if (isToTurnOffLocalInputAtDefault())
        policy |= cViewableNoInput;
    if (isToTurnWallpaperAtDefault())
        policy |= cDisableWallpaper;
    return policy;
}

unsigned CompanyAccount::sessionEndPolicy() const
{
    checkThread("CompanyAccount::sessionEndPolicy");
    return static_cast<unsigned>(readInt(cSessionEndKey, NothingAtSessionEnd));
}

bool CompanyAccount::isRemoteHostUserIsLockedAtSessionEnd() const
{
    checkThread("CompanyAccount::isRemoteHostUserIsLockedAtSessionEnd");
    return sessionEndPolicy() == LockUserAtSessionEnd;
}

bool CompanyAccount::isRemoteHostUserIsLoggedOutAtSessionEnd() const
{
    checkThread("CompanyAccount::isRemoteHostUserIsLoggedOutAtSessionEnd");
    return sessionEndPolicy() == LogoutUserAtSessionEnd;
}

void CompanyAccount::lockRemoteHostUserAtSessionEnd()
{
    checkThread("CompanyAccount::lockRemoteHostUserAtSessionEnd");
    writeInt(cSessionEndKey, LockUserAtSessionEnd);
}

void CompanyAccount::logoutRemoteHostUserAtSessionEnd()
{
    checkThread("CompanyAccount::logoutRemoteHostUserAtSessionEnd");
    writeInt(cSessionEndKey, LogoutUserAtSessionEnd);
}

void CompanyAccount::resetSessionEndState()
{
    checkThread("CompanyAccount::resetSessionEndState");
    writeInt(cSessionEndKey, NothingAtSessionEnd);
}

bool CompanyAccount::getHintGuestOnSessionRecording() const
{
    checkThread("CompanyAccount::getHintGuestOnSessionRecording");
    return readBool(cRecordingHintKey, true);
}

void CompanyAccount::setHintGuestOnSessionRecording(bool hint)
{
    checkThread("CompanyAccount::setHintGuestOnSessionRecording");
    writeBool(cRecordingHintKey, hint);
}

bool CompanyAccount::isAutomaticRecordingStart() const
{
    checkThread("CompanyAccount::isAutomaticRecordingStart");
    return readBool(cAutomaticRecordingKey, false);
}

void CompanyAccount::setSessionRecordingStartAutomatically(bool automatic)
{
    checkThread("CompanyAccount::setSessionRecordingStartAutomatically");
    writeBool(cAutomaticRecordingKey, automatic);
}

std::string CompanyAccount::forcedMinVersion() const
{
    checkThread("CompanyAccount::forcedMinVersion");
    return get(cMinVersionKey);
}

void CompanyAccount::forcedMinVersion(std::string const& version)
{
    checkThread("CompanyAccount::forcedMinVersion");
    setPersistantKey(cMinVersionKey, version);
}

bool CompanyAccount::isSupporterAdmin(SupporterPtr const& supporter)
{
    return hasRole(supporter, ::service::supporterAdmin);
}

bool CompanyAccount::isLocalAdmin(SupporterPtr const& supporter)
{
    return hasRole(supporter, ::service::localAdmin);
}

bool CompanyAccount::isAllowedToSetSettingsForTeam(SupporterPtr const& supporter) const
{
    checkThread("CompanyAccount::isAllowedToSetSettingsForTeam");
    if (isSupporterAdmin(supporter))
        return true;
    if (!hasRole(supporter, ::service::supporter))
        return false;
    if (isLocalAdmin(supporter))
        return true;
    return !documentationSettingsAreSetToLocked();
}

bool CompanyAccount::documentationSettingsLockedForSupporter(SupporterPtr const& supporter) const
{
    checkThread("CompanyAccount::documentationSettingsLockedForSupporter");
    if (isLocalAdmin(supporter) || isSupporterAdmin(supporter))
        return false;
    return documentationSettingsAreSetToLocked();
}

bool CompanyAccount::documentationSettingsAreSetToLocked() const
{
    checkThread("CompanyAccount::documentationSettingsAreSetToLocked");
    return readBool(cLockedKey, false);
}

void CompanyAccount::lockDocumentationSettingsForSupporter(SupporterPtr const& supporter)
{
    checkThread("CompanyAccount::lockDocumentationSettingsForSupporter");
    if (isSupporterAdmin(supporter))
        writeBool(cLockedKey, true);
}

void CompanyAccount::unlockDocumentationSettingsForSupporter(SupporterPtr const& supporter)
{
    checkThread("CompanyAccount::unlockDocumentationSettingsForSupporter");
    if (isSupporterAdmin(supporter))
        writeBool(cLockedKey, false);
}

bool CompanyAccount::areSessionStartCommentsRequested(SupporterPtr const& supporter)
{
    checkThread("CompanyAccount::areSessionStartCommentsRequested");
    return documentationSwitch(supporter, cStartCommentKey, &Configuration::areSessionStartCommentsRequested);
}

bool CompanyAccount::areSessionEndCommentsRequested(SupporterPtr const& supporter)
{
    checkThread("CompanyAccount::areSessionEndCommentsRequested");
    return documentationSwitch(supporter, cEndCommentKey, &Configuration::areSessionEndCommentsRequested);
}

bool CompanyAccount::areFirstGuestEnterCommentsRequested(SupporterPtr const& supporter)
{
    checkThread("CompanyAccount::areFirstGuestEnterCommentsRequested");
    return documentationSwitch(supporter, cFirstGuestCommentKey, &Configuration::areFirstGuestEnterCommentsRequested);
}

void CompanyAccount::requestSessionStartComments(SupporterPtr const& supporter)
{
    checkThread("CompanyAccount::requestSessionStartComments");
    setDocumentationSwitch(supporter, cStartCommentKey, true, &Configuration::requestSessionStartComments);
}

void CompanyAccount::dontRequestSessionStartComments(SupporterPtr const& supporter)
{
    checkThread("CompanyAccount::dontRequestSessionStartComments");
    setDocumentationSwitch(supporter, cStartCommentKey, false, &Configuration::dontRequestSessionStartComments);
}

void CompanyAccount::requestSessionEndComments(SupporterPtr const& supporter)
{
    checkThread("CompanyAccount::requestSessionEndComments");
    setDocumentationSwitch(supporter, cEndCommentKey, true, &Configuration::requestSessionEndComments);
}

void CompanyAccount::dontRequestSessionEndComments(SupporterPtr const& supporter)
{
    checkThread("CompanyAccount::dontRequestSessionEndComments");
    setDocumentationSwitch(supporter, cEndCommentKey, false, &Configuration::dontRequestSessionEndComments);
}

void CompanyAccount::requestFirstGuestEnterComments(SupporterPtr const& supporter)
{
    checkThread("CompanyAccount::requestFirstGuestEnterComments");
    setDocumentationSwitch(supporter, cFirstGuestCommentKey, true, &Configuration::requestFirstGuestEnterComments);
}

void CompanyAccount::dontRequestFirstGuestEnterComments(SupporterPtr const& supporter)
{
    checkThread("CompanyAccount::dontRequestFirstGuestEnterComments");
    setDocumentationSwitch(supporter, cFirstGuestCommentKey, false, &Configuration::dontRequestFirstGuestEnterComments);
}

std::string CompanyAccount::sessionLogPathForSupporter(SupporterPtr const& supporter) const
{
    checkThread("CompanyAccount::sessionLogPathForSupporter");
    std::string const local = config()->getSessionLogLocation();
    if (isLocalAdmin(supporter) || !documentationSettingsAreSetToLocked())
        return local;
    auto const stored = mValues.find(cLogPathKey);
    return stored == mValues.end() ? local : stored->second;
}

void CompanyAccount::setSessionlogPath(std::string const& path, SupporterPtr const& supporter)
{
    checkThread("CompanyAccount::setSessionlogPath");
    if (isSupporterAdmin(supporter) && documentationSettingsAreSetToLocked())
        setPersistantKey(cLogPathKey, path);
    else
        config()->setSessionLogLocation(path);
}

SmartPtr<Configuration> CompanyAccount::config() const
{
    checkThread("CompanyAccount::config");
    return repository()->instance<Configuration>();
}

CompanyAccount::SupporterList CompanyAccount::registeredSupporters() const
{
    checkThread("CompanyAccount::registeredSupporters");
    SupporterList list;
    return getAsValue(list, cRegisteredSupportersKey);
}

bool CompanyAccount::isRegistered(SupporterPtr const& supporter, SupporterList const& list)
{
    for (auto const& description : list)
        if (description
            && (description->mEmail == supporter->accountName() || description->mEmail == supporter->email()))
            return true;
    return false;
}

std::string CompanyAccount::displayNameOfRegisteredSupporter(std::string const& accountName) const
{
    checkThread("CompanyAccount::displayNameOfRegisteredSupporter");
    for (auto const& description : registeredSupporters())
        if (description && description->mEmail == accountName)
            return description->mName;
    return {};
}

std::deque<Identity> CompanyAccount::availableSupporterIdentities() const
{
    checkThread("CompanyAccount::availableSupporterIdentities");
    std::deque<Identity> identities;
    for (auto const& [key, value] : mValues) {
        Keys const parts = splitKey(key);
        if (!parts.empty() && parts.front() == cSupporterKey)
            identities.push_back(Identity(value));
    }
    return identities;
}

bool CompanyAccount::atLeastOneSupporterAvailable() const
{
    checkThread("CompanyAccount::atLeastOneSupporterAvailable");
    return !availableSupporterIdentities().empty();
}

void CompanyAccount::addAvailableSupporter(SupporterPtr const& supporter)
{
    checkThread("CompanyAccount::addAvailableSupporter");
    std::string const address = supporter->userIdentity();
    setExpiringKey(createKey(cSupporterKey, address), address);
}

void CompanyAccount::removedAvailableSupporter(SupporterPtr const& supporter)
{
    checkThread("CompanyAccount::removedAvailableSupporter");
    eraseKey(createKey(cSupporterKey, supporter->userIdentity()));
}

void CompanyAccount::knownSupporters(KnownSupporters const& callback)
{
    checkThread("CompanyAccount::knownSupporters");
    // Without a server connection no supporter is available: the registered ones are all.
    hx::delegate::signal2<FoundObjects const&, KnownSupporters const&> done;
    done.connect(this, &CompanyAccount::onAvailableSupporters);
    repository()->findDistributed(
        availableSupporterIdentities(), [done, callback](FoundObjects const& found) { done(found, callback); });
}

void CompanyAccount::onAvailableSupporters(FoundObjects const& found, KnownSupporters const& callback)
{
    checkThread("CompanyAccount::onAvailableSupporters");
    SupporterList list = registeredSupporters();
    if (found)
        for (SmartPtr<DomainObject> const& object : *found) {
            if (!object || object->getType() != Supporter::type())
                continue;
            SupporterPtr const supporter = hx::smart_ptr::static_pointer_cast<Supporter>(object);
            if (!isRegistered(supporter, list))
                list.push_back(SmartPtr<::service::SupporterDescriptionValue>(
                    new ::service::SupporterDescriptionValue(supporter->displayName(), supporter->accountName(),
                        supporter->phone(), ::service::SupporterRole(supporter->supporterRole()))));
        }
    callback(list);
}

bool CompanyAccount::readBool(std::string const& key, bool absent) const
{
    bool value = absent;
    return getAsValue(value, key);
}

int32_t CompanyAccount::readInt(std::string const& key, int32_t absent) const
{
    int32_t value = absent;
    return getAsValue(value, key);
}

void CompanyAccount::onValueDoesNotRead(std::string const& key) const
{
    checkThread("CompanyAccount::onValueDoesNotRead");
    HX_LOG(LogWarning) << "company account key " << key << " does not read; its default applies" << std::endl;
}

void CompanyAccount::writeBool(std::string const& key, bool value)
{
    setPersistantKey(key, jsonText([&](sl::Message& message) { message.WriteBool(value); }));
}

void CompanyAccount::writeInt(std::string const& key, int32_t value)
{
    setPersistantKey(key, jsonText([&](sl::Message& message) { message.WriteSignedInt(value); }));
}

bool CompanyAccount::documentationSwitch(
    SupporterPtr const& supporter, std::string const& key, bool (Configuration::*local)())
{
    if (isLocalAdmin(supporter))
        return (config().get()->*local)();
    return readBool(key, false);
}

void CompanyAccount::setDocumentationSwitch(
    SupporterPtr const& supporter, std::string const& key, bool value, void (Configuration::*local)())
{
    if (isAllowedToSetSettingsForTeam(supporter))
        writeBool(key, value);
    else
        (config().get()->*local)();
}

} // namespace application::dm
