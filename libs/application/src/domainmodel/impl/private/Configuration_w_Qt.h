// application::dm::Configuration_w_Qt: the settings object of a process over its stores:
// - the user store: the person's INI file (absent in storage mode 1), 0600 since it holds the
//   portal password and the proxy record;
// - the all-users store: the machine's INI file (0644, folder 0755) for the server and update
//   addresses, the computer, "enableLog" and the remote host's preferred account; root writes it
//   once a service is installed, a user's process then writes it through the service
//   (SharedSettingsCalls.h) and reads it through a copy of its own (SettingsFileCopy.h);
// - the machine's secrets (AllUsersSecrets, 0600 beside it): the server address's passphrase and
//   the proxy records "anonymous_network" and "shared_login";
// - the shared store "SharedConfig" with the session ID to connect to, which this process reads
//   once at its creation and from then on only writes, for a later start or another product
//   generation; the ID of this start is kept here;
// - the remote host's store (RemoteHostSettings) in the roles guest, remoteHost and
//   remoteHostSetup.
// Every write is synchronised at once; a write the system refuses is logged once, and so is a
// store whose synchronisation it refuses, until it succeeds again. The settings
// password is never handed out: getSettingsAccessPassword() gives the empty text, and only the
// root service checks a given one.
//
// Configured by the local repository with set(command line, user mode, all-users mode) before
// onCreationDone(), which opens the stores. Lives on the main thread (checked in debug builds); not locked.
#pragma once

#include "domainmodel/Configuration.h"
#include "domainmodel/impl/private/AllUsersSecrets.h"
#include "domainmodel/impl/private/RemoteHostSettings.h"
#include "domainmodel/impl/private/SettingsFileCopy.h"
#include "domainmodel/impl/private/SharedSettingsCalls.h"

#include "time/OneShotTimer.h"

#include <QVariant>

#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class SettingsPersister;

namespace hx {
class commandLineInterface;
}

namespace application::dm {

class Configuration_w_Qt : public Configuration {
public:
    // Scrambler seeds of the two passwords kept scrambled; the settings password is hashed.
    static constexpr uint32_t cPortalPasswordSeed = 0x5e1f0a17;
    static constexpr uint32_t cComputerAccessPasswordSeed = 0x2c77b3d9;
    static constexpr char const* cDefaultUpdateAddress = "http://127.0.0.1:8080/update/description.xml";
    // Key of the machine's secrets that holds the server address's passphrase.
    static constexpr char const* cServerPassphraseKey = "ServerAddressPassphrase";
    // All-users key naming the file with the gateway's host key in known-hosts form: the installed
    // copy's settings name the key of its gateway, a developer's the stand-in's "known_hosts".
    static constexpr char const* cGatewayHostKeyFileKey = "gatewayHostKeyFile";

    // Points the system-scope INI folder at the machine's folder.
    Configuration_w_Qt();
    ~Configuration_w_Qt() override;

    void set(hx::commandLineInterface* commandLine, StorageMode userStorage, StorageMode globalStorage);
    // The storage modes start-up gave.
    StorageMode userStorage() const { return mUserStorage; }
    StorageMode globalStorage() const { return mGlobalStorage; }

    void onCreationDone() override;
    void onShutdownBegin() override;

    // Removes every key of the user store.
    void clearUserSettings();
    // Removes every key of the remote host's store, of the machine's secrets and of the all-users store.
    void clearGlobalSettings();

    ComputerIdentity getComputerIdentity() override;
    void setComputerIdentity(ComputerIdentity const& identity) override;
    std::string getLocalFileTransferTarget() override;
    void setLocalFileTransferTarget(std::string const& folder) override;
    void ignoredUpdateVersion(vorna::VersionInfo const& version) override;
    vorna::VersionInfo ignoredUpdateVersion() const override;
    int getIndexOfLastViewTab() override;
    void setIndexOfLastViewTab(int index) override;

    std::string getPortalLogin() override;
    void setPortalLogin(std::string const& login, std::string const& password) override;
    std::string getPortalPassword() override;

    void setUserAlias(std::string const& alias) override;
    std::string getUserAlias() override;
    void setSupporterEmail(std::string const& email) override;
    std::string getSupporterEmail() override;
    void setSupporterPhoneNumber(std::string const& number) override;
    std::string getSupporterPhoneNumber() override;
    void setDefaultConnectId(std::string const& id) override;
    std::string getDefaultConnectId() override;
    bool useAutoConnectFor(std::string const& id) const override;

    CurrentOnlineState getDesiredOnlineState() override;
    void setDesiredOnlineState(CurrentOnlineState const& state) override;
    // The stored address with its passphrase, the ssh client key of the file that the key
    // "gatewayClientKeyFile" names (the user's settings before the all-users'), the gateway's host key of the file that
    // "gatewayHostKeyFile" names (each none when unset or refused; without a host key the tunnel
    // refuses to connect).
    Url_w_SSH_Auth getServerAddress() override;
    void setServerAddress(Url_w_SSH_Auth const& url) override;
    void setServerToDefaultAddress() override;
    void selectWorkingServer(Url_w_SSH_Auth const& url) override;
    bool wouldSwitchToQuillasparkServer(Url_w_SSH_Auth const& url) const override;
    bool wouldSwitchFromQuillasparkServer(Url_w_SSH_Auth const& url) const override;
    ::service::ProxySettings networkSettings() const override;
    void userNetworkSettings(::service::ProxySettings const& settings) override;
    void sharedProxyLogin(::service::ProxySettings const& settings) override;

    Url getGlobalUpdateAddress() const override;
    void setGlobalUpdateAdress(Url const& url) override;
    unsigned getUpdateCheckPeriod() const override;
    void setUpdateCheckPeriod(unsigned seconds) override;

    QByteArray getGeometry(std::string const& name) const override;
    void setGeometry(std::string const& name, QByteArray const& geometry) override;
    bool hasGeometry(std::string const& name) const override;

    void showTaxameter() override;
    void hideTaxameter() override;
    bool shouldTaxameterBeShown() const override;
    bool useSessionPassword() const override;
    void setUseSessionPassword(bool use) override;
    bool synchronizeSessionViews() const override;
    void setSynchronizeSessionViews(bool synchronize) override;
    bool closeSessionIfLastClientHasLeft() const override;
    void setCloseSessionIfLastClientHasLeft(bool close) override;

    std::string getSessionLogLocation() const override;
    void setSessionLogLocation(std::string const& folder) override;
    std::string getCaseDiaryPath() const override;
    void setSessionComments(SessionComments const& comments) override;
    SessionComments getSessionComments() const override;
    // In the user store's group "supportCaseAbstracts", one key per identifier; without a user
    // store nothing is kept.
    UUID saveInquiryAbstract(SmartPtr<InquiryAbstractValue> const& abstract) override;
    SmartPtr<InquiryAbstractValue> loadInquiryAbstract(UUID const& uuid) override;
    void removeInquiryAbstract(UUID const& uuid) override;
    std::deque<UUID> inquiryAbstracts() const override;
    bool areSessionStartCommentsRequested() override;
    void requestSessionStartComments() override;
    void dontRequestSessionStartComments() override;
    bool areSessionEndCommentsRequested() override;
    void requestSessionEndComments() override;
    void dontRequestSessionEndComments() override;
    bool areFirstGuestEnterCommentsRequested() override;
    void requestFirstGuestEnterComments() override;
    void dontRequestFirstGuestEnterComments() override;
    bool hasToGeneratedReport() const override;
    void generateReport() override;
    void dontGenerateReport() override;

    void setVisibleShowArea(hx::Region const& area) override;
    hx::Region getVisibleShowArea() const override;

    bool RKF_UsageChanges_tvx12_to_tvx15_Hint_isSuppressed() const override;
    void suppressRKF_UsageChanges_tvx12_to_tvx15_Hint(bool suppress) override;
    bool loginAdvantagesHintIsSuppressed() const override;
    void suppressLoginAdvantagesHint(bool suppress) override;

    void setPreferedCompanyAccount(std::string const& account) override;
    std::string getPreferedCompanyAccount() const override;
    void setComputerAccessPassword(std::string const& password) override;
    std::string getComputerAccessPassword() const override;
    void setEnablePasswordForSettingsDialog(bool enable) override;
    bool passwordForSettingsDialogRequested() override;
    void setSettingsAccessPassword(std::string const& password) override;
    // Always empty: the password is kept only as a salted hash.
    std::string getSettingsAccessPassword() const override;
    void useSettingsPassword(std::string const& password) override;
    void checkSettingsPassword(std::string const& password, std::function<void(bool)> const& answer) override;
    void setAllowRemoteAccess(bool allow) override;
    bool getAllowRemoteAccess() const override;

    void setEnableLoggingOutputInFile(bool enable) override;
    bool isLoggingToFileEnabled() const override;
    // Made as the log writer makes it: owner-only, group-readable for root; no program is run.
    void createLoggingFolderIfNotExists() const override;
    std::string getLoggingFileOutputPath() const override;
    void setPrintKeyForSupportRequest(bool use) override;
    bool getPrintKeyForSupportRequest() const override;
    void setAutomaticActivateRKF(bool activate) override;
    bool getAutomaticActivateRKF() const override;
    void setBehaviorOfHost_MinimizeHostOnGuestEntry(bool minimize) override;
    bool getBehaviorOfHost_MinimizeHostOnGuestEntry() const override;
    bool getAskForSupportPermissionByGuest() const override;
    void setAskForSupportPermissionByGuest(bool const& ask) override;
    void setWorkspaceSortedColumn(int column) override;
    int getWorkspaceSortedColumn(int defaultColumn) const override;
    void sortOrder(int order) override;
    int sortOrder() const override;
    // Writes pending changes and reloads what other processes wrote, of every store present.
    void sync() override;

private:
    void openUserStore();
    // Folders and the owner-only file made before the first write.
    void prepareUserFile();
    void openAllUsersStore();
    void openRemoteHostStore();
    void onRemoteHostChanged();
    void presetDefaultConnectId();
    std::string defaultSessionLogFolder() const;
    std::string storedSessionLogText() const;
    bool isUsbMode() const;
    bool isWebMode() const;

    QVariant userValue(char const* key, QVariant const& defaultValue) const;
    std::string userText(char const* key, std::string const& defaultValue) const;
    // Writes when the user store exists; a refusal is logged.
    void writeUser(char const* key, QVariant const& value);
    void removeUser(char const* key);
    // Writes and notifies when `value` differs from `current`.
    void changeUser(char const* key, QVariant const& current, QVariant const& value);
    std::string allUsersText(char const* key, std::string const& defaultValue) const;
    // As root, or in a user's own copy, directly; in the machine's folder through the root
    // service, whose answer arrives later (a refusal is logged there, the old value stays).
    void writeAllUsers(char const* key, std::optional<std::string> const& text);
    // Into the machine's secrets; an empty text removes the key.
    void writeSecret(char const* key, std::string const& text);
    bool writesThroughService() const;
    // Sent at once while the service is reached; while the connection made at the start is still
    // on its way (the program stores a given server right at its start), held and sent once it
    // is up, or after cServiceWaitMs either way, in their order; each one still held when the
    // process ends is logged as not written.
    void writeThroughService(SharedSettings::Values const& values);
    void sendThroughService(SharedSettings::Values const& values);
    void sendHeldWrites();
    SmartPtr<::service::IPC_ClientService> serviceClient() const;
    void syncStores() const;
    // Another process may have changed what guards access: reads of it come after this.
    void syncWithRemoteHost() const;
    bool remoteHostBool(char const* name, bool defaultValue) const;
    void writeRemoteHost(char const* name, QVariant const& value);
    ::service::ProxySettings proxyRecord(std::string const& xml) const;

    SessionComments mSessionComments;
    hx::commandLineInterface* mCommandLine = nullptr;
    // The start option "SessionId", taken once with the command line, and the start's connect ID,
    // made once at creation.
    std::optional<std::string> mSessionIdOption;
    std::string mDefaultConnectId;
    StorageMode mUserStorage = cStorageIni;
    StorageMode mGlobalStorage = cStorageNone;
    std::shared_ptr<SettingsPersister> mUserStore;
    // In a process that writes through the service, the all-users store is this copy's.
    std::unique_ptr<SettingsFileCopy> mAllUsersCopy;
    std::shared_ptr<SettingsPersister> mAllUsersStore;
    std::shared_ptr<SettingsPersister> mSharedStore;
    std::unique_ptr<AllUsersSecrets> mSecrets;
    SmartPtr<RemoteHostSettings> mRemoteHost;
    Url mUpdateAddressOverride;
    CurrentOnlineState mDesiredOnlineState = OFFLINE;
    std::string mGivenSettingsPassword;
    // The service's connection is looked at every cServiceCheckMs while writes are held.
    static constexpr int cServiceWaitMs = 10000;
    static constexpr int cServiceCheckMs = 50;
    std::vector<SharedSettings::Values> mHeldWrites;
    // Writes sent to the service and not answered yet. The machine's file is not synchronised
    // meanwhile: the settings library reads a file before it notes its size and time, and a read
    // the service's replacement of the file overtakes keeps the old values under the new file's
    // size and time, unread again until the file changes once more. The last answer, a refusal
    // too, reads it again.
    int mWritesUnderWay = 0;
    // The stores whose last synchronisation the system refused, logged already.
    mutable std::set<SettingsPersister const*> mRefusedStores;
    int mServiceWaitLeftMs = 0;
    hx::time::OneShotTimer mServiceWait;
};

} // namespace application::dm
