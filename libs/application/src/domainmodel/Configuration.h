// application::dm::Configuration: the one settings object of a process, through which every part
// of the program reads and writes its settings (the person's data, server, proxy and update
// addresses, session behaviour and documentation, the remote host's passwords and switches,
// window geometry). A local singleton of the repository, found under the type "Configuration";
// the settings store implements every operation with its keys, defaults and files. Setters write
// and notify only on a change unless the store says otherwise; a notification carries no data.
//
// UserStorage and GlobalStorage give, from the privilege the process was started with, the
// storage mode of the per-user and of the all-users settings that start-up hands to the store.
//
// Lives on the main thread; not locked.
#pragma once

#include "StartVocabulary.h"
#include "delegate/CallBack.h"
#include "domainmodel/DomainEnums.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/Identity.h"
#include "domainmodel/SessionComments.h"
#include "domainmodel/UUID.h"
#include "domainmodel/UrlValues.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "graphic/Region.h"
#include "network/ProxySettings.h"
#include "vorna/VersionInfo.h"

#include <QByteArray>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

namespace application::dm {

// Where a kind of settings is kept: 1 nowhere (reads give defaults, writes are dropped), 3 in its
// INI file; the store gives each mode its place.
enum StorageMode : int32_t {
    cStorageNone = 1,
    cStorageIni = 3,
};

struct UserStorage {
    // Interactive runs keep the person's own settings; services and helpers keep none.
    static StorageMode create(tavolux::PrivilegeOfProcess privilege);
    static StorageMode create(StorageMode mode) { return mode; }
};

struct GlobalStorage {
    // Only runs started by the service own the machine's settings.
    static StorageMode create(tavolux::PrivilegeOfProcess privilege);
    static StorageMode create(StorageMode mode) { return mode; }
};

class Configuration : public DomainObjectTraits<DomainObjectBehaviour::LocalObject>, public hx::delegate::CallBack {
public:
    static std::string type() { return "Configuration"; }

    ~Configuration() override;

    std::string getType() const override { return type(); }
    void onCreationDone() override;
    // Drops the object's own connections before the domain object's shutdown runs.
    void onShutdownBegin() override;

    virtual ComputerIdentity getComputerIdentity() = 0;
    virtual void setComputerIdentity(ComputerIdentity const& identity) = 0;
    virtual std::string getLocalFileTransferTarget() = 0;
    virtual void setLocalFileTransferTarget(std::string const& folder) = 0;
    virtual void ignoredUpdateVersion(vorna::VersionInfo const& version) = 0;
    virtual vorna::VersionInfo ignoredUpdateVersion() const = 0;
    virtual int getIndexOfLastViewTab() = 0;
    virtual void setIndexOfLastViewTab(int index) = 0;

    virtual std::string getPortalLogin() = 0;
    virtual void setPortalLogin(std::string const& login, std::string const& password) = 0;
    virtual std::string getPortalPassword() = 0;

    virtual void setUserAlias(std::string const& alias) = 0;
    virtual std::string getUserAlias() = 0;
    virtual void setSupporterEmail(std::string const& email) = 0;
    virtual std::string getSupporterEmail() = 0;
    virtual void setSupporterPhoneNumber(std::string const& number) = 0;
    virtual std::string getSupporterPhoneNumber() = 0;
    virtual void setDefaultConnectId(std::string const& id) = 0;
    virtual std::string getDefaultConnectId() = 0;
    virtual bool useAutoConnectFor(std::string const& id) const = 0;

    virtual CurrentOnlineState getDesiredOnlineState() = 0;
    virtual void setDesiredOnlineState(CurrentOnlineState const& state) = 0;
    virtual Url_w_SSH_Auth getServerAddress() = 0;
    virtual void setServerAddress(Url_w_SSH_Auth const& url) = 0;
    virtual void setServerToDefaultAddress() = 0;
    virtual void selectWorkingServer(Url_w_SSH_Auth const& url) = 0;
    virtual bool wouldSwitchToQuillasparkServer(Url_w_SSH_Auth const& url) const = 0;
    virtual bool wouldSwitchFromQuillasparkServer(Url_w_SSH_Auth const& url) const = 0;
    virtual ::service::ProxySettings networkSettings() const = 0;
    virtual void userNetworkSettings(::service::ProxySettings const& settings) = 0;
    virtual void sharedProxyLogin(::service::ProxySettings const& settings) = 0;

    virtual Url getGlobalUpdateAddress() const = 0;
    virtual void setGlobalUpdateAdress(Url const& url) = 0;
    virtual unsigned getUpdateCheckPeriod() const = 0;
    virtual void setUpdateCheckPeriod(unsigned seconds) = 0;

    virtual QByteArray getGeometry(std::string const& name) const = 0;
    virtual void setGeometry(std::string const& name, QByteArray const& geometry) = 0;
    virtual bool hasGeometry(std::string const& name) const = 0;

    virtual void showTaxameter() = 0;
    virtual void hideTaxameter() = 0;
    virtual bool shouldTaxameterBeShown() const = 0;
    virtual bool useSessionPassword() const = 0;
    virtual void setUseSessionPassword(bool use) = 0;
    virtual bool synchronizeSessionViews() const = 0;
    virtual void setSynchronizeSessionViews(bool synchronize) = 0;
    virtual bool closeSessionIfLastClientHasLeft() const = 0;
    virtual void setCloseSessionIfLastClientHasLeft(bool close) = 0;

    virtual std::string getSessionLogLocation() const = 0;
    virtual void setSessionLogLocation(std::string const& folder) = 0;
    virtual std::string getCaseDiaryPath() const = 0;
    virtual void setSessionComments(SessionComments const& comments) = 0;
    virtual SessionComments getSessionComments() const = 0;
    // Abstracts of ended support requests, kept until the person confirms them. Saving stores
    // under a new identifier and notifies; removing does not notify.
    virtual UUID saveInquiryAbstract(SmartPtr<InquiryAbstractValue> const& abstract) = 0;
    // What createFromJson makes of the stored text; of an empty one when nothing is stored.
    virtual SmartPtr<InquiryAbstractValue> loadInquiryAbstract(UUID const& uuid) = 0;
    virtual void removeInquiryAbstract(UUID const& uuid) = 0;
    virtual std::deque<UUID> inquiryAbstracts() const = 0;
    virtual bool areSessionStartCommentsRequested() = 0;
    virtual void requestSessionStartComments() = 0;
    virtual void dontRequestSessionStartComments() = 0;
    virtual bool areSessionEndCommentsRequested() = 0;
    virtual void requestSessionEndComments() = 0;
    virtual void dontRequestSessionEndComments() = 0;
    virtual bool areFirstGuestEnterCommentsRequested() = 0;
    virtual void requestFirstGuestEnterComments() = 0;
    virtual void dontRequestFirstGuestEnterComments() = 0;
    virtual bool hasToGeneratedReport() const = 0;
    virtual void generateReport() = 0;
    virtual void dontGenerateReport() = 0;

    virtual void setVisibleShowArea(hx::Region const& area) = 0;
    virtual hx::Region getVisibleShowArea() const = 0;

    virtual bool RKF_UsageChanges_tvx12_to_tvx15_Hint_isSuppressed() const = 0;
    virtual void suppressRKF_UsageChanges_tvx12_to_tvx15_Hint(bool suppress) = 0;
    virtual bool loginAdvantagesHintIsSuppressed() const = 0;
    virtual void suppressLoginAdvantagesHint(bool suppress) = 0;

    virtual void setPreferedCompanyAccount(std::string const& account) = 0;
    virtual std::string getPreferedCompanyAccount() const = 0;
    virtual void setComputerAccessPassword(std::string const& password) = 0;
    virtual std::string getComputerAccessPassword() const = 0;
    virtual void setEnablePasswordForSettingsDialog(bool enable) = 0;
    virtual bool passwordForSettingsDialogRequested() = 0;
    virtual void setSettingsAccessPassword(std::string const& password) = 0;
    virtual std::string getSettingsAccessPassword() const = 0;
    // The settings password the person gave, kept in memory only and carried by this run's writes
    // of the remote host's and the all-users values while one is requested.
    virtual void useSettingsPassword(std::string const& password) = 0;
    // Whether `password` is the stored settings password, as root finds it (a user's process asks
    // the root service, which answers late after wrong tries); a match becomes the password this
    // run's writes carry. `answer` is called once, later, on this thread; false when it cannot
    // be checked.
    virtual void checkSettingsPassword(std::string const& password, std::function<void(bool)> const& answer) = 0;
    virtual void setAllowRemoteAccess(bool allow) = 0;
    virtual bool getAllowRemoteAccess() const = 0;

    virtual void setEnableLoggingOutputInFile(bool enable) = 0;
    virtual bool isLoggingToFileEnabled() const = 0;
    virtual void createLoggingFolderIfNotExists() const = 0;
    virtual std::string getLoggingFileOutputPath() const = 0;
    virtual void setPrintKeyForSupportRequest(bool use) = 0;
    virtual bool getPrintKeyForSupportRequest() const = 0;
    virtual void setAutomaticActivateRKF(bool activate) = 0;
    virtual bool getAutomaticActivateRKF() const = 0;
    virtual void setBehaviorOfHost_MinimizeHostOnGuestEntry(bool minimize) = 0;
    virtual bool getBehaviorOfHost_MinimizeHostOnGuestEntry() const = 0;
    virtual bool getAskForSupportPermissionByGuest() const = 0;
    virtual void setAskForSupportPermissionByGuest(bool const& ask) = 0;
    virtual void setWorkspaceSortedColumn(int column) = 0;
    virtual int getWorkspaceSortedColumn(int defaultColumn) const = 0;
    virtual void sortOrder(int order) = 0;
    virtual int sortOrder() const = 0;
    virtual void sync() = 0;
};

} // namespace application::dm
