// application::dm::LocalComputerImpl: the local computer made for the type name "LocalComputer".
//
// Once the server connection is up it finds or makes this computer's record (the computer
// factory), one search at a time; a failed search runs again on a later change of that connection
// (at once when the connection changed while it ran), never on a timer. It erases the user entries
// of program instances that no longer run. Every second it signs on one user object for the
// person logged on in the program's login session and one for the person at the console, and
// signs them off when they go; an entry that vanished from the record is made again within a
// second. It keeps the record's access password and remote-access policy in step
// with the settings: the password is root's only, so a user's process asks the root service for a
// pair to store and writes nothing when it gets none (logged once); an empty password is never
// written over the record's. It makes this computer's support-request membership and turns the
// SFTP server's transfers into session-log events, counting the ones that run, and keeps the
// server's error when a file it needs could not be written.
//
// While the local user presents in the session of the membership's request, the request's devices
// policy is applied and its post-session action is kept; when that session goes, the devices are
// restored and the action (1 lock, 2 log off) runs. While the session's copy is out of step with
// its owner a deadline of cSecurityDeadlineMs runs on the monotonic clock, armed only while
// policies are applied; when it passes the action runs once. The VNC server plays its viewers'
// input only while the local user presents and the session names a controller.
//
// Lives on the domain model's thread; every entry checks it; the timer posts there. No lock.
#pragma once

#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/session/LogEvent.h"

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "time/PeriodicTimer.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

namespace service {
class OS_AbstractionService;
class RpcService;
class SFTP_ServerService;
} // namespace service

namespace application::dm {

class ComputerIODevicesImpl;
class Configuration;
class InquiryRdModelProjection;
class LogEventService;
class Session;
class User;

class LocalComputerImpl : public LocalComputer, public hx::delegate::CallBack {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr uint32_t cTimerPeriodMs = 1000;
    static constexpr int64_t cSecurityDeadlineMs = 180000;

    ~LocalComputerImpl() override;
    void onCreationDone() override;
    void onShutdownBegin() override;

    SmartPtr<Computer> computer() const override { return mComputer; }
    std::string displayName() const override;
    SmartPtr<LoggedOnUser> loggedOnUserPtr() const override { return mLoggedOnUser; }
    SmartPtr<ConsoleUser> consoleUserPtr() const override { return mConsoleUser; }
    SmartPtr<LocalComputerInquiryImpl> localComputerInquiry() const override { return mLocalComputerInquiry; }
    bool hasActiveFileTransfers() const override { return mActiveFileTransfers != 0; }
    hx::ErrorID fileTransferWriteError() const override { return mFileTransferWriteError; }

    // The logged-on user's name, else the console user's, else " - ".
    std::string validDisplayName() const;
    bool hasLoggedOnUser() const;
    bool withinConsoleSession() const;
    bool userIsSignedOn(UserIdentity const& identity) const;
    // The session in which the local user presents and whose policies are in force; empty when none.
    SmartPtr<Session> appliedSession() const { return mAppliedSession; }
    bool isSecurityDeadlineArmed() const { return mSecurityPolicyDeadline.armed; }

    // The SFTP server's three signals.
    void onDownloadStart(std::string const& file);
    void onUploadStart(std::string const& file);
    void onTransferFinished(std::string const& file, hx::ErrorID error);
    void onSftpServiceChanged();
    // The timer's task: the users, then the deadline.
    void onTimer();

protected:
    // The monotonic clock of the deadline; a test moves it.
    virtual Clock::time_point now() const;
    // The membership's user is the session's current presenter.
    virtual bool localUserPresents(SmartPtr<Session> const& session) const;

private:
    struct Deadline {
        Clock::time_point start {};
        int64_t lengthMs = 0;
        bool fired = true;
        bool armed = false;
    };

    void onNetworkConnectionChanged();
    void onComputerFound(SmartPtr<DomainObject> const& found);
    void onOpenComputerFailed(hx::ErrorID error);
    void cleanupUsersOfComputer(SmartPtr<Computer> const& computer);
    void onAccessPswdShouldBeSynced();
    void onAccessPairFromService(std::string const& digest, std::string const& salt);
    void onAccessPairRefused(hx::ErrorID error);
    void skipPasswordSync(std::string const& why);
    void onConfigurationChanged();
    void updateUser();
    void updateLoggedOnUser();
    void updateConsoleOnUser();
    void configureLogging();
    void emitLogEvent(LogID id, std::vector<std::string> const& tokens);
    void setActiveFileTransfers(int32_t count);
    void notifyWhenChanged(bool changed);

    // The session policies.
    void onInquiriesChanged();
    void onSessionChanged(SmartPtr<Session> const& session);
    void onInquiryChanged(SmartPtr<InquiryRdModelProjection> const& projection);
    void tryApplySessionPolicies(SmartPtr<Session> const& session);
    void allowViewerInput(SmartPtr<Session> const& session);
    void verifySessionState(SmartPtr<Session> const& session);
    void applySecurityPoliciy();
    void tryToApplySecurityPolicy();
    void applyPostSessionPolicies();
    void restoreIO_DevicePolicy();
    SmartPtr<ComputerIODevicesImpl> devices() const;

    SmartPtr<Configuration> configuration() const;
    SmartPtr<::service::OS_AbstractionService> osApi() const;

    SmartPtr<Computer> mComputer;
    SmartPtr<LoggedOnUser> mLoggedOnUser;
    SmartPtr<LoggedOnUser> mCreatedLoggedOnUser;
    SmartPtr<ConsoleUser> mConsoleUser;
    SmartPtr<ConsoleUser> mCreatedConsoleUser;
    SmartPtr<LogEventService> mLogEventService;
    SmartPtr<Configuration> mConfiguration;
    SmartPtr<LocalComputerInquiryImpl> mLocalComputerInquiry;
    SmartPtr<InquiryRdModelProjection> mCurrentInquiry;
    SmartPtr<Session> mAppliedSession;
    Deadline mSecurityPolicyDeadline;
    // The request's post-session action: 1 lock the login session, 2 log the user off, else nothing.
    int32_t mPostSessionPolicy = 0;
    bool mViewerInputAllowed = false;
    hx::time::PeriodicTimer mTimer;
    int32_t mActiveFileTransfers = 0;
    hx::ErrorID mFileTransferWriteError = hx::NoError;
    // The server connection (not the tunnel beneath it): the search runs only while it is up.
    SmartPtr<::service::RpcService> mServer;
    SmartPtr<::service::SFTP_ServerService> mSftpService;
    bool mSearchingComputer = false;
    // The connection changed while a search ran: a failed search is tried once more.
    bool mChangedWhileSearching = false;
    // The reason the last password sync was skipped; each reason is logged once.
    std::string mSkippedSync;
};

} // namespace application::dm
