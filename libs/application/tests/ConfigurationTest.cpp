#include "domainmodel/Configuration.h"

#include "delegate/Signal.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// A settings object whose operations all give defaults: the base's own behaviour is under test.
class DefaultsConfiguration : public application::dm::Configuration {
public:
    void onSettingsSignal() { ++signalled; }
    int signalled = 0;

    application::dm::ComputerIdentity getComputerIdentity() override { return {}; }
    void setComputerIdentity(application::dm::ComputerIdentity const&) override { }
    std::string getLocalFileTransferTarget() override { return {}; }
    void setLocalFileTransferTarget(std::string const&) override { }
    void ignoredUpdateVersion(vorna::VersionInfo const&) override { }
    vorna::VersionInfo ignoredUpdateVersion() const override { return {}; }
    int getIndexOfLastViewTab() override { return {}; }
    void setIndexOfLastViewTab(int) override { }
    std::string getPortalLogin() override { return {}; }
    void setPortalLogin(std::string const&, std::string const&) override { }
    std::string getPortalPassword() override { return {}; }
    void setUserAlias(std::string const&) override { }
    std::string getUserAlias() override { return {}; }
    void setSupporterEmail(std::string const&) override { }
    std::string getSupporterEmail() override { return {}; }
    void setSupporterPhoneNumber(std::string const&) override { }
    std::string getSupporterPhoneNumber() override { return {}; }
    void setDefaultConnectId(std::string const&) override { }
    std::string getDefaultConnectId() override { return {}; }
    bool useAutoConnectFor(std::string const&) const override { return {}; }
    application::dm::CurrentOnlineState getDesiredOnlineState() override { return {}; }
    void setDesiredOnlineState(application::dm::CurrentOnlineState const&) override { }
    application::dm::Url_w_SSH_Auth getServerAddress() override { return {}; }
    void setServerAddress(application::dm::Url_w_SSH_Auth const&) override { }
    void setServerToDefaultAddress() override { }
    void selectWorkingServer(application::dm::Url_w_SSH_Auth const&) override { }
    bool wouldSwitchToQuillasparkServer(application::dm::Url_w_SSH_Auth const&) const override { return {}; }
    bool wouldSwitchFromQuillasparkServer(application::dm::Url_w_SSH_Auth const&) const override { return {}; }
    ::service::ProxySettings networkSettings() const override { return {}; }
    void userNetworkSettings(::service::ProxySettings const&) override { }
    void sharedProxyLogin(::service::ProxySettings const&) override { }
    application::dm::Url getGlobalUpdateAddress() const override { return {}; }
    void setGlobalUpdateAdress(application::dm::Url const&) override { }
    unsigned getUpdateCheckPeriod() const override { return {}; }
    void setUpdateCheckPeriod(unsigned) override { }
    QByteArray getGeometry(std::string const&) const override { return {}; }
    void setGeometry(std::string const&, QByteArray const&) override { }
    bool hasGeometry(std::string const&) const override { return {}; }
    void showTaxameter() override { }
    void hideTaxameter() override { }
    bool shouldTaxameterBeShown() const override { return {}; }
    bool useSessionPassword() const override { return {}; }
    void setUseSessionPassword(bool) override { }
    bool synchronizeSessionViews() const override { return {}; }
    void setSynchronizeSessionViews(bool) override { }
    bool closeSessionIfLastClientHasLeft() const override { return {}; }
    void setCloseSessionIfLastClientHasLeft(bool) override { }
    std::string getSessionLogLocation() const override { return {}; }
    void setSessionLogLocation(std::string const&) override { }
    std::string getCaseDiaryPath() const override { return {}; }
    void setSessionComments(application::dm::SessionComments const&) override { }
    application::dm::SessionComments getSessionComments() const override { return {}; }
    bool areSessionStartCommentsRequested() override { return {}; }
    void requestSessionStartComments() override { }
    void dontRequestSessionStartComments() override { }
    bool areSessionEndCommentsRequested() override { return {}; }
    void requestSessionEndComments() override { }
    void dontRequestSessionEndComments() override { }
    bool areFirstGuestEnterCommentsRequested() override { return {}; }
    void requestFirstGuestEnterComments() override { }
    void dontRequestFirstGuestEnterComments() override { }
    bool hasToGeneratedReport() const override { return {}; }
    void generateReport() override { }
    void dontGenerateReport() override { }
    void setVisibleShowArea(hx::Region const&) override { }
    hx::Region getVisibleShowArea() const override { return {}; }
    bool RKF_UsageChanges_tvx12_to_tvx15_Hint_isSuppressed() const override { return {}; }
    void suppressRKF_UsageChanges_tvx12_to_tvx15_Hint(bool) override { }
    bool loginAdvantagesHintIsSuppressed() const override { return {}; }
    void suppressLoginAdvantagesHint(bool) override { }
    void setPreferedCompanyAccount(std::string const&) override { }
    std::string getPreferedCompanyAccount() const override { return {}; }
    void setComputerAccessPassword(std::string const&) override { }
    std::string getComputerAccessPassword() const override { return {}; }
    void setEnablePasswordForSettingsDialog(bool) override { }
    bool passwordForSettingsDialogRequested() override { return {}; }
    void setSettingsAccessPassword(std::string const&) override { }
    std::string getSettingsAccessPassword() const override { return {}; }
    void setAllowRemoteAccess(bool) override { }
    bool getAllowRemoteAccess() const override { return {}; }
    void setEnableLoggingOutputInFile(bool) override { }
    bool isLoggingToFileEnabled() const override { return {}; }
    void createLoggingFolderIfNotExists() const override { }
    std::string getLoggingFileOutputPath() const override { return {}; }
    void setPrintKeyForSupportRequest(bool) override { }
    bool getPrintKeyForSupportRequest() const override { return {}; }
    void setAutomaticActivateRKF(bool) override { }
    bool getAutomaticActivateRKF() const override { return {}; }
    void setBehaviorOfHost_MinimizeHostOnGuestEntry(bool) override { }
    bool getBehaviorOfHost_MinimizeHostOnGuestEntry() const override { return {}; }
    bool getAskForSupportPermissionByGuest() const override { return {}; }
    void setAskForSupportPermissionByGuest(bool const&) override { }
    void setWorkspaceSortedColumn(int) override { }
    int getWorkspaceSortedColumn(int) const override { return {}; }
    void sortOrder(int) override { }
    int sortOrder() const override { return {}; }
    void sync() override { }
};

TEST(Configuration, IsALocalObjectOfItsOwnTypeAndVersion)
{
    SmartPtr<DefaultsConfiguration> settings(new DefaultsConfiguration);
    EXPECT_EQ(settings->getType(), "Configuration");
    EXPECT_EQ(application::dm::Configuration::type(), "Configuration");
    EXPECT_EQ(std::as_const(*settings).getVersion(), "1.0");
    EXPECT_EQ(settings->getBehaviour(), application::dm::DomainObjectBehaviour::LocalObject);
    settings->onCreationDone();
    EXPECT_TRUE(settings->isActive());
}

TEST(Configuration, ShutdownCutsItsConnectionsBeforeTheObjectGoesInactive)
{
    SmartPtr<DefaultsConfiguration> settings(new DefaultsConfiguration);
    hx::delegate::signal0<void> changed;
    changed.connect(settings.get(), &DefaultsConfiguration::onSettingsSignal);
    settings->onCreationDone();
    changed();
    EXPECT_EQ(settings->signalled, 1);

    settings->onShutdownBegin();
    EXPECT_TRUE(settings->isShutdownBegun());
    EXPECT_FALSE(settings->isActive());
    EXPECT_EQ(settings->hasConnectedSlots(), 0u);
    changed();
    EXPECT_EQ(settings->signalled, 1);
}

} // namespace
