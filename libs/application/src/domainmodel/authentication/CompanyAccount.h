// application::dm::CompanyAccount: the server object ("CompanyAccount~<name>") that holds what is
// shared by every process of one company: the terms and conditions, company name and e-mail, the
// customer's end page and colours, the defaults for new remote hosts, the session-end and recording
// policies, the documentation settings, and the directory of its supporters (the registered ones
// under "RegisteredSupporters", the logged-in ones under expiring "Supporter~<address>" keys).
//
// Values are texts, JSON (an array holding the one value), the decimal boolean "1"/"0" of the terms
// switch, or the terms text wrapped as a deflated JSON byte array. Every key is written by any
// process of the account, so every read is guarded: a value that does not read, and a compressed
// value that inflates beyond 1 MiB, reads as the key's absent default and is logged.
//
// The role rules of the documentation settings choose between the account's key and the local
// setting of this process's Configuration; they decide only here: the store takes any writer's keys.
//
// Made by the repository's creator; lives on the domain model's thread; no lock. Supporter look-ups
// report through connections this object owns, which onShutdownBegin cuts.
#pragma once

#include "domainmodel/Identity.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/UrlValues.h"
#include "domainmodel/computer/PostSessionBehaviorPolicy.h"
#include "network/CompanyProperties.h"

#include "delegate/SmartPtr.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

namespace application::dm {

class Configuration;
class Supporter;

enum RemoteHostAccessPolicy : int32_t {
    AccessBySupportPermission = 0,
    AccessByPassword = 1,
};

class CompanyAccount : public ServerDO {
public:
    using SupporterPtr = SmartPtr<Supporter>;
    using SupporterList = std::deque<SmartPtr<::service::SupporterDescriptionValue>>;
    using KnownSupporters = std::function<void(SupporterList const&)>;
    using FoundObjects = SmartPtr<hx::smart_ptr::CreatePtrType<std::deque<SmartPtr<DomainObject>>>>;

    // The largest terms text a reader inflates.
    static constexpr unsigned cMaxTermsBytes = 1u << 20;

    static std::string type() { return cCompanyAccountType; }

    ~CompanyAccount() override;

    std::string getType() const override { return type(); }
    using ServerDO::getVersion;
    std::string getVersion() const override { return "1.0"; }
    // The base's step, then the creation defaults.
    void onCreationDone() override;
    // Cuts the pending supporter look-ups, then the base's step.
    void onShutdownBegin() override;
    // Writes the terms switch and text when absent; the other defaults read right when absent.
    void setupDefaultCompanySettings();

    // Both sync-state bits set.
    bool isConnectedToServer() const;
    bool isReadOnly() const { return mReadOnly; }
    void set(bool readOnly) { mReadOnly = readOnly; }

    std::string inquiriesIdentity() const;
    std::string inquiriesArchiveIdentity() const;
    std::string assignedComputersIdentity() const;

    CompanyAccountNameIdentity companyAccountNameIdentity() const;
    void set(CompanyAccountNameIdentity const& identity);
    // Stores the supporter list, and the e-mail and name where not empty; an empty pointer does nothing.
    void set(SmartPtr<::service::CompanyProperties> const& properties);
    std::string name() const;
    void namedByUser(std::string const& name);
    std::string email() const;
    void email(std::string const& email);

    bool AGBsAreActive() const;
    void AGBsAreActive(bool active);
    std::string companyAGBs() const;
    void companyAGBs(std::string const& text);

    SplashScreenUrlValue guestFinishSplashScreen() const;
    void guestFinishSplashScreen(SplashScreenUrlValue const& page);
    bool showCustomAdScreenAtClient() const;
    void showCustomAdScreenAtClient(bool show);
    std::string guestRozavColor() const;
    void guestRozavColor(std::string const& color);
    std::string guestRozavTextColor() const;
    void guestRozavTextColor(std::string const& color);

    bool isToTurnOffMonitorAtDefault() const;
    bool isToTurnOffLocalInputAtDefault() const;
    bool isToTurnWallpaperAtDefault() const;
    bool isRHAccessByPasswordDefault() const;
    // These six write only when the value read differs.
    void turnOffMonitorAtDefault();
    void leaveMonitorOnAtDefault();
    void turnOffLocalInputAtDefault();
    void leaveLocalInputOnAtDefault();
    void accessRHByPasswordDefault();
    void accessRHBySupportPermissionDefault();
    void turnOffWallpaperAtDefault();
    void leaveWallpaperOnAtDefault();
    // ComputerIODevicesPolicy bits from the three input defaults.
    uint32_t ioDevicePolicy() const;

    unsigned sessionEndPolicy() const;
    bool isRemoteHostUserIsLockedAtSessionEnd() const;
    bool isRemoteHostUserIsLoggedOutAtSessionEnd() const;
    void lockRemoteHostUserAtSessionEnd();
    void logoutRemoteHostUserAtSessionEnd();
    void resetSessionEndState();
    bool getHintGuestOnSessionRecording() const;
    void setHintGuestOnSessionRecording(bool hint);
    bool isAutomaticRecordingStart() const;
    void setSessionRecordingStartAutomatically(bool automatic);
    std::string forcedMinVersion() const;
    void forcedMinVersion(std::string const& version);

    static bool isSupporterAdmin(SupporterPtr const& supporter);
    static bool isLocalAdmin(SupporterPtr const& supporter);
    bool isAllowedToSetSettingsForTeam(SupporterPtr const& supporter) const;
    bool documentationSettingsLockedForSupporter(SupporterPtr const& supporter) const;
    bool documentationSettingsAreSetToLocked() const;
    // Only a supporter admin changes the lock.
    void lockDocumentationSettingsForSupporter(SupporterPtr const& supporter);
    void unlockDocumentationSettingsForSupporter(SupporterPtr const& supporter);
    bool areSessionStartCommentsRequested(SupporterPtr const& supporter);
    bool areSessionEndCommentsRequested(SupporterPtr const& supporter);
    bool areFirstGuestEnterCommentsRequested(SupporterPtr const& supporter);
    void requestSessionStartComments(SupporterPtr const& supporter);
    void dontRequestSessionStartComments(SupporterPtr const& supporter);
    void requestSessionEndComments(SupporterPtr const& supporter);
    void dontRequestSessionEndComments(SupporterPtr const& supporter);
    void requestFirstGuestEnterComments(SupporterPtr const& supporter);
    void dontRequestFirstGuestEnterComments(SupporterPtr const& supporter);
    std::string sessionLogPathForSupporter(SupporterPtr const& supporter) const;
    void setSessionlogPath(std::string const& path, SupporterPtr const& supporter);
    // This process's settings object.
    SmartPtr<Configuration> config() const;

    SupporterList registeredSupporters() const;
    // Matched by the supporter's account name or e-mail against the descriptions' account names.
    static bool isRegistered(SupporterPtr const& supporter, SupporterList const& list);
    std::string displayNameOfRegisteredSupporter(std::string const& accountName) const;
    // The values of the "Supporter" keys, in key order.
    std::deque<Identity> availableSupporterIdentities() const;
    bool atLeastOneSupporterAvailable() const;
    // An expiring key, so the server drops it when this process logs off.
    void addAvailableSupporter(SupporterPtr const& supporter);
    void removedAvailableSupporter(SupporterPtr const& supporter);
    // The registered supporters, then the available ones not registered; the callback runs once the
    // available ones are found (at once in a facade without a server connection), never after
    // onShutdownBegin.
    void knownSupporters(KnownSupporters const& callback);
    void onAvailableSupporters(FoundObjects const& found, KnownSupporters const& callback);

protected:
    void onValueDoesNotRead(std::string const& key) const override;

private:
    bool readBool(std::string const& key, bool absent) const;
    int32_t readInt(std::string const& key, int32_t absent) const;
    void writeBool(std::string const& key, bool value);
    void writeInt(std::string const& key, int32_t value);
    bool documentationSwitch(SupporterPtr const& supporter, std::string const& key, bool (Configuration::*local)());
    void setDocumentationSwitch(
        SupporterPtr const& supporter, std::string const& key, bool value, void (Configuration::*local)());

    bool mReadOnly = false;
};

} // namespace application::dm
