// application::dm::User: one person taking part in support, a distributed object that its owning
// process publishes and other processes copy. The interface every user answers, the six remote
// functions every user registers ("joinInquiry", "downloadFrom", "uploadTo",
// "checkForExistingFiles", "doYouKnowThisUserWithRootRights", "startUpdate"), the type predicates
// and the life-sign vocabulary. UserImpl holds the common state and behaviour; LoggedOnUser (the
// person at this computer), ConsoleUser (whoever sits at the console) and Supporter derive from it.
//
// A life sign is 32 bits: one main state in the low half (1 dialogs can be shown, 2 a desktop
// without the interactive input desktop, 4 no desktop, 8 gone or owner offline, 16 not followed),
// sub-state flags in the high half, each belonging to one main state (0x10000 to 2; 0x20000 and
// 0x40000 to 4; 0x80000, 0x100000, 0x200000 logged off and 0x400000 to 8).
//
// Every remote function gets the caller's home first (the server's word for the calling process,
// or this process's home on the local path) and answers exactly once through one of its two
// callbacks. The functions that act on this machine answer only the controller of the session in
// which this user presents; others get hx_AccessDenied.
//
// Lives on the domain model's thread; not locked.
#pragma once

#include "domainmodel/DistributedDO.h"
#include "domainmodel/DomainEnums.h"
#include "domainmodel/Identity.h"
#include "domainmodel/IdentityProperty.h"
#include "domainmodel/UUID.h"
#include "os_abstraction/SystemRecords.h"
#include "threading/LogonSession.h"
#include "time/PeriodicTimer.h"
#include "vorna/VornaEnums.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace service {
class OS_AbstractionService;
}

namespace application::dm {

enum LifeSignOfUser : uint32_t {
    cLifeSignNone = 0,
    cLifeSignDialogsPossible = 1,
    cLifeSignNotInteractive = 2,
    cLifeSignNoDesktop = 4,
    cLifeSignGone = 8,
    cLifeSignNotFollowed = 16,
    cSubLifeSignNotInteractive = 0x10000,
    cSubLifeSignNoDesktop1 = 0x20000,
    cSubLifeSignNoDesktop2 = 0x40000,
    cSubLifeSignOwnerOffline = 0x80000,
    cSubLifeSignGone = 0x100000,
    cSubLifeSignLoggedOff = 0x200000,
    cSubLifeSignNotPresent = 0x400000,
};

class InquiryRdModelProjection;

class User : public DistributedDO {
public:
    using OnResult = DistributedDO::OnResult;
    using OnFailure = DistributedDO::OnFailure;
    using Files = std::vector<std::string>;

    // The person's answer to a question put through a hook; 0 is yes.
    enum UserAnswer : int32_t {
        cAnswerYes = 0,
        cAnswerNo = 1,
        cAnswerTimeOut = 2,
        cAnswerTooManySessions = 3,
        cAnswerWrongState = 4,
    };
    // How the user stands towards the local computer's support request; 0 none.
    enum LocalComputerInquiryState : int32_t {
        cInquiryNone = 0,
        cInquiryNew = 1,
        cInquiryAssignedOther = 2,
        cInquiryFinished = 4,
        cInquiryErased = 8,
        cInquiryAssigned = 16,
    };

    static std::string type() { return "User"; }
    std::string getType() const override { return type(); }
    using DistributedDO::getVersion;
    std::string getVersion() const override { return "1.5"; }

    // Registers the six remote functions; subclasses register theirs after it.
    void onCreationDone() override;

    // The remote functions.
    virtual void joinInquiry(std::string const& caller, InquiryIdentity const& inquiry, OnResult const& onSuccess,
        OnFailure const& onFailure)
        = 0;
    virtual void downloadFrom(std::string const& caller, UserIdentity const& user, SessionIdentity const& session,
        Files const& files, OnResult const& onSuccess, OnFailure const& onFailure)
        = 0;
    virtual void uploadTo(std::string const& caller, UserIdentity const& user, SessionIdentity const& session,
        Files const& files, OnResult const& onSuccess, OnFailure const& onFailure)
        = 0;
    virtual void checkForExistingFiles(
        std::string const& caller, Files const& paths, OnResult const& onSuccess, OnFailure const& onFailure)
        = 0;
    virtual void doYouKnowThisUserWithRootRights(std::string const& caller, ::service::SystemAccount const& account,
        OnResult const& onSuccess, OnFailure const& onFailure)
        = 0;
    virtual void startUpdate(std::string const& caller, OnResult const& onSuccess, OnFailure const& onFailure) = 0;

    // Local operations, never offered remotely.
    virtual void joinInquiry_w_AgbsAccepted(
        InquiryIdentity const& inquiry, OnResult const& onSuccess, OnFailure const& onFailure)
        = 0;
    virtual void leaveInquiry(InquiryIdentity const& inquiry, OnResult const& onSuccess, OnFailure const& onFailure)
        = 0;

    virtual InquiryIdentity inquiryIdentity() const = 0;
    virtual bool isSameUser(SmartPtr<User> const& other) const = 0;
    virtual UserIdentity userIdentity() const = 0;
    virtual std::string displayName() const = 0;
    virtual void alias(std::string const& alias) = 0;
    virtual std::string alias() const = 0;
    virtual std::string logonName() const = 0;
    virtual std::string logonPath() const = 0;
    virtual std::string hostName() const = 0;
    virtual vorna::_OS os() const = 0;
    virtual ComputerIdentity computerIdentity() const = 0;
    virtual UUID computerUUID() const = 0;
    virtual UUID intranetUUID() const = 0;
    virtual WindowsSessionResourceIdentity resourceIdentity() const = 0;
    // This process owns the object.
    virtual bool isMyself() const = 0;
    virtual UAC_Level_State levelableState() const = 0;
    virtual hx::threading::LOGON_SESSION_ID windowsSessionId() const = 0;
    virtual bool isInConsoleWindowsSession() const = 0;
    virtual bool isAlive() const = 0;
    virtual bool canShowDialogs() const = 0;
    virtual LifeSignOfUser lifeSign() const = 0;
    virtual bool withinInquiry() const = 0;
    virtual LocalComputerInquiryState currentLocalComputerInquiryState() const = 0;

    // Compared with getType(), exactly.
    bool isSupporter() const;
    bool isLoggedOnUser() const;
    bool isConsole() const;

    // The low half of `a` equals the whole of `b`.
    static bool mainLifeSignEquals(LifeSignOfUser a, LifeSignOfUser b);
    // Every bit of `b` is a sub life sign set in `a`; a `b` with a main bit never matches.
    static bool subLifeSignIs(LifeSignOfUser a, LifeSignOfUser b);
};

class Configuration;
class LocalComputerInquiryImpl;
enum LogID : int32_t;

// The common implementation of every user. The owner's object reads its facts from the OS
// abstraction at creation, refreshes the main life sign and the login session every 1000 ms and
// takes the computer UUID from the settings; a copy holds what the owner wrote. Setters notify
// only a change; reading a written form notifies nothing.
class UserImpl : public User {
public:
    using Answer = std::function<void(UserAnswer)>;

    UserImpl();
    ~UserImpl() override;

    void onCreationDone() override;
    void onShutdownBegin() override;
    // "User": logon name, alias, computer, resource, levelable state, inquiry, login session,
    // stored life sign, computer UUID, intranet UUID, in console, OS by name, host name (from
    // "1.2"), local-computer inquiry state (from "1.5").
    void serialize(sl::Message& message) const override;
    DistributedDO_Base* deserialize(sl::Message& message) override;
    DistributedDO_Base* deserialize(sl::Message& message, vorna::VersionInfo const& version) override;

    void joinInquiry(std::string const& caller, InquiryIdentity const& inquiry, OnResult const& onSuccess,
        OnFailure const& onFailure) override;
    // vorna_NotImplemented at once: only a supporter sends files.
    void downloadFrom(std::string const& caller, UserIdentity const& user, SessionIdentity const& session,
        Files const& files, OnResult const& onSuccess, OnFailure const& onFailure) override;
    void uploadTo(std::string const& caller, UserIdentity const& user, SessionIdentity const& session,
        Files const& files, OnResult const& onSuccess, OnFailure const& onFailure) override;
    // One FileExistence per path, at the transfer folder followed by the path's last component. A
    // last component that is empty, "." or ".." fails the call with hx_WrongName.
    void checkForExistingFiles(
        std::string const& caller, Files const& paths, OnResult const& onSuccess, OnFailure const& onFailure) override;
    // (user, exists, has root rights) as the OS abstraction answers; sl_TimeOut when it cannot tell.
    void doYouKnowThisUserWithRootRights(std::string const& caller, ::service::SystemAccount const& account,
        OnResult const& onSuccess, OnFailure const& onFailure) override;
    // Success, then the first pending update is installed; sl_WrongState when none is pending.
    void startUpdate(std::string const& caller, OnResult const& onSuccess, OnFailure const& onFailure) override;
    void joinInquiry_w_AgbsAccepted(
        InquiryIdentity const& inquiry, OnResult const& onSuccess, OnFailure const& onFailure) override;
    void leaveInquiry(InquiryIdentity const& inquiry, OnResult const& onSuccess, OnFailure const& onFailure) override;

    InquiryIdentity inquiryIdentity() const override { return mInquiryIdentity; }
    // Same computer and same kind; a supporter then by logon path and login session, any other
    // user by logon path or login session.
    bool isSameUser(SmartPtr<User> const& other) const override;
    UserIdentity userIdentity() const override { return UserIdentity(getAddr()); }
    // The alias, else "logon name (host name)".
    std::string displayName() const override;
    void alias(std::string const& alias) override;
    std::string alias() const override { return mAlias; }
    std::string logonName() const override { return mLogonName; }
    // The computer identity's name part, "/", the logon name.
    std::string logonPath() const override;
    std::string hostName() const override { return mHostName; }
    vorna::_OS os() const override { return mOs; }
    ComputerIdentity computerIdentity() const override { return mComputerIdentity; }
    UUID computerUUID() const override { return mComputerUUID; }
    UUID intranetUUID() const override { return mIntranetUUID; }
    // On the owner's object the address of the published resource of this login session.
    WindowsSessionResourceIdentity resourceIdentity() const override;
    bool isMyself() const override { return !isForeignCopy(); }
    UAC_Level_State levelableState() const override { return mLevelableState; }
    hx::threading::LOGON_SESSION_ID windowsSessionId() const override { return mWindowsSessionId; }
    bool isInConsoleWindowsSession() const override { return mInConsoleSession; }
    bool isAlive() const override;
    bool canShowDialogs() const override;
    // The stored life sign with what the sync state says of the owner and the entry.
    LifeSignOfUser lifeSign() const override;
    bool withinInquiry() const override { return !mInquiryIdentity.empty(); }
    LocalComputerInquiryState currentLocalComputerInquiryState() const override { return mLocalInquiryState; }
    // Stores the computer without a change notification.
    virtual void set(ComputerIdentity const& computer);

    void logonName(std::string const& name);
    void computer(Identity const& computer);
    void computerUUID(UUID const& uuid);
    void intranetUUID(UUID const& uuid);
    void windowsSessionResource(Identity const& resource);
    void inquiryIdentity(InquiryIdentity const& inquiry);
    void currentLocalComputerInquiryState(LocalComputerInquiryState state);

    LifeSignOfUser storedLifeSign() const { return mLifeSign; }
    // The main state of the stored life sign equals `value`.
    bool mainLifeSignEquals(LifeSignOfUser value) const;
    // A new main state clears the old one with its flags; the same one keeps them.
    static void setMainLifeSign(LifeSignOfUser& sign, LifeSignOfUser value);
    static void addLifeSign(LifeSignOfUser& sign, uint32_t flags);
    static void removeLifeSign(LifeSignOfUser& sign, uint32_t flags);
    void setMainLifeSign(LifeSignOfUser value);
    void setSubLifeSign(uint32_t flags);
    void updateUserLifeSign();

    // 0 success; 2 sl_TimeOut; 4 sl_WrongState; any other hx_UserCanceldAction.
    static void forewardUserAnswer(UserAnswer answer, OnResult const& onSuccess, OnFailure const& onFailure);
    // A session-log event with the display name as its one token.
    void logEvent(LogID id);
    static void notifySuccess(OnResult const& onSuccess);
    // The two success results: no value, and one empty string.
    static std::string emptyResult();
    static std::string oneEmptyString();

protected:
    ::service::OS_AbstractionService* osApi() const;
    SmartPtr<Configuration> configuration() const;
    SmartPtr<LocalComputerInquiryImpl> localComputerInquiry() const;
    SmartPtr<InquiryRdModelProjection> currentLocalInquiryRdModel() const;
    // The caller is the controller of the session in which this user presents.
    bool isSessionController(std::string const& caller) const;
    // An answer callback that hands the answer to forewardUserAnswer on this object's thread,
    // dropped once this object's connections are cut.
    Answer answerOnOwnThread(OnResult const& onSuccess, OnFailure const& onFailure);
    // Follows the local computer's support request: takes the membership, connects
    // updateInquiryState to its changes on this thread and runs it once.
    void bindLocalInquiries();
    void updateInquiryState();
    // The owner thread of this object, for connections that deliver there.
    SmartPtr<hx::threading::ThreadInfo> ownThread() const;

private:
    void join(InquiryIdentity const& inquiry, bool agbsAccepted, OnResult const& onSuccess, OnFailure const& onFailure);
    // Logs the leave event and leaves the read model's request; either callback may be empty.
    void onInquiryForLeaveIt(
        SmartPtr<DomainObject> const& found, OnResult const& onSuccess, OnFailure const& onFailure);
    void onInquiryForAttendingFound(
        SmartPtr<DomainObject> const& found, bool agbsAccepted, OnResult const& onSuccess, OnFailure const& onFailure);
    void onAnswer(UserAnswer answer, OnResult const& onSuccess, OnFailure const& onFailure);
    void evaluateLevelableState();
    void updateWindowsSessionProperties();
    void onTimer();
    void onConfigurationChanged();
    template <class T> void setNotifying(T& field, T const& value);

    WindowsSessionResourceIdentity mResourceIdentity;
    ComputerIdentity mComputerIdentity;
    UUID mComputerUUID;
    UUID mIntranetUUID;
    std::string mLogonName;
    std::string mAlias;
    std::string mHostName;
    UAC_Level_State mLevelableState = Levelable_by_Myself;
    vorna::_OS mOs = vorna::osUnknown;
    InquiryIdentity mInquiryIdentity;
    hx::threading::LOGON_SESSION_ID mWindowsSessionId = hx::threading::InvalidSessionId;
    LifeSignOfUser mLifeSign = cLifeSignDialogsPossible;
    hx::time::PeriodicTimer mLifeSignTimer;
    SmartPtr<LocalComputerInquiryImpl> mMembership;
    bool mInConsoleSession = false;
    LocalComputerInquiryState mLocalInquiryState = cInquiryNone;
};

class AboutToQuitCatcher;

// The person logged on at this computer, made by the local computer with its identity. Besides the
// common functions it answers the supporters' "askForAllowRemoteSupport" and
// "askForAllowRemoteHostAccess" (through the user interface's hooks; without a hook nobody sees
// the question, so it is refused with hx_UserCanceldAction), "installRemoteHost" (installs only
// on the person's yes) and "obtainRootRights" (one restart with raised rights at a time, answered
// once). The last two act on this machine and answer only the session's controller. When the
// application is about to quit, the life sign gains the logged-off flag.
class LoggedOnUser : public UserImpl {
public:
    enum ObtainRootRightsState : int32_t {
        cObtainRootRightsIdle = 0,
        cObtainRootRightsRunning = 1,
    };
    // Asks the person; the answer may come later and from any thread.
    using AskHook = std::function<void(Answer const&, UserIdentity const&)>;
    using InstallHook = std::function<void(Answer const&)>;
    // Downloads and installs the remote host for the company account; answers when done.
    using StartInstallHook = std::function<void(CompanyAccountNameIdentity const&, OnResult const&, OnFailure const&)>;

    static std::string type() { return "LoggedOnUser"; }

    LoggedOnUser();
    ~LoggedOnUser() override;
    std::string getType() const override { return type(); }
    void onCreationDone() override;
    void onShutdownBegin() override;

    void hookAskForAllowRemoteSupport(AskHook const& hook);
    void unhookAskForAllowRemoteSupport();
    void hookAskForAllowRemoteHostAccess(AskHook const& hook);
    void unhookAskForAllowRemoteHostAccess();
    void hookAskForAllowInstall(InstallHook const& hook);
    void unhookAskForAllowInstall();
    void hookStartDownloadAndInstallRH(StartInstallHook const& hook);
    void unhookStartDownloadAndInstallRH();
    static void hook(InstallHook* field, InstallHook const& hook);
    static void unhook(InstallHook* field);
    static bool hasHook(InstallHook const* field);

    void askForAllowRemoteSupport(
        std::string const& caller, UserIdentity const& user, OnResult const& onSuccess, OnFailure const& onFailure);
    void askForAllowRemoteHostAccess(
        std::string const& caller, UserIdentity const& user, OnResult const& onSuccess, OnFailure const& onFailure);
    void installRemoteHost(std::string const& caller, ::service::SystemAccount const& account,
        CompanyAccountNameIdentity const& companyAccountName, OnResult const& onSuccess, OnFailure const& onFailure);
    void obtainRootRights(std::string const& caller, ::service::SystemAccount const& account, uint32_t value,
        OnResult const& onSuccess, OnFailure const& onFailure);

    bool hasEnoughRightsToInstallRemoteHost() const;
    ObtainRootRightsState obtainRootRightsState() const { return mObtainRootRightsState; }
    void changeSubLifeSignAfterReceivingAboutToQuitSignal(uint32_t flags);

private:
    void ask(LogID event, AskHook const& hook, UserIdentity const& user, OnResult const& onSuccess,
        OnFailure const& onFailure);
    void initUserName();
    void onAskForInstallAnswer(UserAnswer answer, CompanyAccountNameIdentity const& companyAccountName,
        OnResult const& onSuccess, OnFailure const& onFailure);
    void onLevelAppStartResult(
        hx::ErrorID result, int64_t number, OnResult const& onSuccess, OnFailure const& onFailure);
    // Platform part: a catcher of the application's quit signal for this user.
    void registerAboutToQuitCatcherForLogoffOrRestart();

    ObtainRootRightsState mObtainRootRightsState = cObtainRootRightsIdle;
    AskHook mAllowSupportHook;
    InstallHook mInstallPermissionHook;
    AskHook mRemoteHostAccessHook;
    StartInstallHook mStartInstallHook;
    // Owned, so that it never outlives the user it reports to.
    std::unique_ptr<AboutToQuitCatcher> mQuitCatcher;
};

// Whoever sits at this computer's console, under the logon name "Console"; made by the local
// computer while this process runs in the console's login session.
class ConsoleUser : public UserImpl {
public:
    static constexpr char cDefaultConsoleUserLogonName[] = "Console";
    static std::string type() { return "ConsoleUser"; }

    std::string getType() const override { return type(); }
    void onCreationDone() override;
    void onShutdownBegin() override;
    std::string logonName() const override { return cDefaultConsoleUserLogonName; }
    // Asks for nothing: the console has no one to help by itself.
    virtual void needHelp();
    // The lowest bit of the active desktops of this process's login session.
    bool hasActiveDesktop() const;
};

} // namespace application::dm
