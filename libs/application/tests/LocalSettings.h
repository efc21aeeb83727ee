// A settings object for tests of domain objects that read and write this process's local
// settings: the three session comment switches and the session log folder are kept in memory and
// counted; every other operation gives its default.
#pragma once

#include "domainmodel/Configuration.h"

#include "delegate/Task.h"
#include "threading/Post.h"

#include <deque>
#include <string>

namespace application::test {

// The setters of the four kept settings go through set(), which assigns the field and raises
// writes; their getters only read the field. Because the fields are public, a test can prepare a
// state, such as endComments = true, with writes still at 0, and then count just the writes of the
// code it runs. The override on the functions makes the compiler reject a signature that no longer
// matches dm::Configuration.
class LocalSettings : public dm::Configuration {
public:
    // The three switches start off, so a getter that answers true shows that a test or a request
    // function has turned its switch on.
    bool startComments = false;
    bool endComments = false;
    bool firstGuestComments = false;
    std::string logFolder;
    // Counts calls of set(), not changes of value: requestSessionStartComments() called twice on a
    // new object leaves startComments true and writes at 2. No function here puts it back to 0.
    int writes = 0;

    bool areSessionStartCommentsRequested() override { return startComments; }
    void requestSessionStartComments() override { set(startComments, true); }
    // Switching off counts too, even when the switch is already off, so a needless write by the
    // code under test shows up in writes.
    void dontRequestSessionStartComments() override { set(startComments, false); }
    bool areSessionEndCommentsRequested() override { return endComments; }
    void requestSessionEndComments() override { set(endComments, true); }
    void dontRequestSessionEndComments() override { set(endComments, false); }
    bool areFirstGuestEnterCommentsRequested() override { return firstGuestComments; }
    void requestFirstGuestEnterComments() override { set(firstGuestComments, true); }
    void dontRequestFirstGuestEnterComments() override { set(firstGuestComments, false); }
    // Returned by value, so a folder name read earlier stays as it was when
    // setSessionLogLocation() runs later.
    std::string getSessionLogLocation() const override { return logFolder; }
    void setSessionLogLocation(std::string const& folder) override { set(logFolder, folder); }

    // A body of return {} value-initialises the return type: false, 0, an empty string or
    // container, or a default-constructed object. The setters beside these getters leave their
    // parameters unnamed because they drop them, so a value that was set can't be read back and
    // writes doesn't move.
    dm::ComputerIdentity getComputerIdentity() override { return {}; }
    void setComputerIdentity(dm::ComputerIdentity const&) override { }
    std::string getLocalFileTransferTarget() override { return {}; }
    void setLocalFileTransferTarget(std::string const&) override { }
    void ignoredUpdateVersion(vorna::VersionInfo const&) override { }
    // Independent of the overload above: a version passed there is not what comes back here.
    vorna::VersionInfo ignoredUpdateVersion() const override { return {}; }
    int getIndexOfLastViewTab() override { return {}; }
    void setIndexOfLastViewTab(int) override { }
    std::string getPortalLogin() override { return {}; }
    // Both arguments are dropped, so getPortalLogin() and getPortalPassword() stay empty after a
    // login was set.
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
    dm::CurrentOnlineState getDesiredOnlineState() override { return {}; }
    void setDesiredOnlineState(dm::CurrentOnlineState const&) override { }
    dm::Url_w_SSH_Auth getServerAddress() override { return {}; }
    void setServerAddress(dm::Url_w_SSH_Auth const&) override { }
    void setServerToDefaultAddress() override { }
    void selectWorkingServer(dm::Url_w_SSH_Auth const&) override { }
    // False for every address, here and in the function below, so no address is ever reported as a
    // switch in either direction.
    bool wouldSwitchToQuillasparkServer(dm::Url_w_SSH_Auth const&) const override { return {}; }
    bool wouldSwitchFromQuillasparkServer(dm::Url_w_SSH_Auth const&) const override { return {}; }
    ::service::ProxySettings networkSettings() const override { return {}; }
    void userNetworkSettings(::service::ProxySettings const&) override { }
    void sharedProxyLogin(::service::ProxySettings const&) override { }
    dm::Url getGlobalUpdateAddress() const override { return {}; }
    void setGlobalUpdateAdress(dm::Url const&) override { }
    // Gives 0 whatever setUpdateCheckPeriod() was passed; code that divides by the period or waits
    // for it meets 0 here.
    unsigned getUpdateCheckPeriod() const override { return {}; }
    void setUpdateCheckPeriod(unsigned) override { }
    QByteArray getGeometry(std::string const&) const override { return {}; }
    void setGeometry(std::string const&, QByteArray const&) override { }
    // False for every name, which agrees with getGeometry() returning an empty byte array even
    // after setGeometry().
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
    std::string getCaseDiaryPath() const override { return {}; }
    // Separate from the three switches: comments passed here don't change startComments,
    // endComments or firstGuestComments, and getSessionComments() gives a default object even
    // while the switches are on.
    void setSessionComments(dm::SessionComments const&) override { }
    // Nothing is stored and each call returns the same default id, so saved abstracts can't be
    // told apart by it, loadInquiryAbstract() ignores the id it gets, and inquiryAbstracts() stays
    // empty.
    dm::UUID saveInquiryAbstract(SmartPtr<dm::InquiryAbstractValue> const&) override { return {}; }
    SmartPtr<dm::InquiryAbstractValue> loadInquiryAbstract(dm::UUID const&) override { return {}; }
    void removeInquiryAbstract(dm::UUID const&) override { }
    std::deque<dm::UUID> inquiryAbstracts() const override { return {}; }
    dm::SessionComments getSessionComments() const override { return {}; }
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
    void useSettingsPassword(std::string const&) override { }
    // No password is kept here: never a match, answered later as the real one answers.
    void checkSettingsPassword(std::string const&, std::function<void(bool)> const& answer) override
    {
        // The answer is captured by value because the task runs after this function has returned,
        // when the caller's object behind the reference may be gone.
        std::function<void()> const task = [answer] { answer(false); };
        // Posted instead of called, so a caller sees false only once the posted task has run; a
        // test has to let that happen before it checks the result.
        hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(task)));
    }
    void setAllowRemoteAccess(bool) override { }
    bool getAllowRemoteAccess() const override { return {}; }
    void setEnableLoggingOutputInFile(bool) override { }
    bool isLoggingToFileEnabled() const override { return {}; }
    // Touches no disk, in keeping with getLoggingFileOutputPath(), which names no path.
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
    // The argument is ignored: passing 3 still returns 0, not 3.
    int getWorkspaceSortedColumn(int) const override { return {}; }
    void sortOrder(int) override { }
    int sortOrder() const override { return {}; }
    void sync() override { }

private:
    // T is deduced from both arguments and must come out the same, so a string literal can't be
    // passed for a std::string field; setSessionLogLocation() hands over a std::string for that
    // reason.
    template <class T> void set(T& field, T const& value)
    {
        field = value;
        // Raised after the assignment, so a copy that throws is not counted as a write.
        ++writes;
    }
};

} // namespace application::test
