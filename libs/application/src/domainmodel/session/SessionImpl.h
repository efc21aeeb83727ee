// application::dm::SessionImpl: the class made for the type name "Session".
//
// The owner's copy keeps what its factory hands it (the supporter, the start configuration, the
// support request with its history and notes chats, its own chat, its time meter, its log service
// and the page shown at its end), makes its access control service, and decides presenter and
// controller. Its record carries what copies show: owner, meter and chat addresses, presenter,
// controller, open, recording flags, creation time, support request, end page, start configuration
// and, from "1.1", the session-name identity. A copy reads the record and sees only open or closed.
//
// Remote functions take the caller's home first. The owner answers only callers entitled to the
// call: "grantAccess" the user it names; the other presenter functions the user they name or the
// session's owner; "logToSession" the owner or a participant. Others get hx_AccessDenied. This
// process's own calls come with its own home, the owner's.
//
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/Identity.h"
#include "domainmodel/SessionComments.h"
#include "domainmodel/UrlValues.h"
#include "domainmodel/computer/ComputerIODevicesPolicy.h"
#include "domainmodel/computer/PostSessionBehaviorPolicy.h"
#include "domainmodel/session/AccessControlService.h"
#include "domainmodel/session/LogEvent.h"
#include "domainmodel/session/Session.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorna {
class VersionInfo;
}

namespace application::dm {

class Chat;
class ChatToFileService;
class ClientInInquiryDescription;
class CurrentResource;
class Inquiry;
class LastingUserDescription;
class LogEventService;
class LogEventToChatService;
class LogPaths;
class OwnerOfInquiryDescription;
class RecorderEntity;
class RemoteAccessConfigurationValue;
class Supporter;
class TaskList;
class Taxameter;
class User;

class SessionImpl : public Session {
public:
    using Chats = std::pair<SmartPtr<Chat>, SmartPtr<Chat>>;
    using Description = SmartPtr<LastingUserDescription>;
    using Client = AccessControlService::Client;

    SessionImpl();
    ~SessionImpl() override;

    using Session::getVersion;
    std::string getVersion() const override { return "1.1"; }

    DateTime creationTime() const override { return mCreationTime; }
    std::string sessionNameIdentity() const override { return mSessionNameIdentity; }
    int64_t durationSec() const override;
    SessionState state() const { return mState; }
    bool isOpen() const { return mState == Open; }
    bool isClosed() const { return mState == Closed; }
    // Neither open nor closed, so also before creation is done.
    bool isClosing() const { return !isOpen() && !isClosed(); }
    bool is(SessionState state) const { return mState == state; }

    // The nine values a new session is made with, each through its own set below, in this order.
    void set(SmartPtr<Supporter> const& supporter, SmartPtr<RemoteAccessConfigurationValue> const& configuration,
        Chats const& chats, SmartPtr<Taxameter> const& taxameter, Identity const& sessionName,
        SmartPtr<LogEventToChatService> const& logService, SmartPtr<Inquiry> const& inquiry,
        SmartPtr<Chat> const& notes, SplashScreenUrlValue const& endPage);
    // The owner too, described by the supporter.
    void set(SmartPtr<Supporter> const& supporter);
    // An empty configuration keeps the defaults: copies read the record into it.
    void set(SmartPtr<RemoteAccessConfigurationValue> const& configuration);
    // The request's history chat, then the session's own chat.
    void set(Chats const& chats);
    void set(SmartPtr<Taxameter> const& taxameter);
    void set(Identity const& sessionName);
    void set(SmartPtr<LogEventToChatService> const& logService);
    void set(SmartPtr<Inquiry> const& inquiry);
    // The request's support notes.
    void set(SmartPtr<Chat> const& notes);
    void set(SplashScreenUrlValue const& endPage);

    SmartPtr<Supporter> const& supporter() const { return mSupporter; }
    SmartPtr<RemoteAccessConfigurationValue> const& configuration() const { return mConfiguration; }
    SmartPtr<Chat> const& historyChat() const { return mHistoryChat; }
    SmartPtr<Chat> const& sessionChat() const { return mSessionChat; }
    SmartPtr<Taxameter> const& taxameter() const { return mTaxameter; }
    SmartPtr<LogEventToChatService> const& logService() const { return mLogService; }
    SmartPtr<Inquiry> const& inquiry() const { return mInquiry; }
    SmartPtr<Chat> const& notesChat() const { return mNotesChat; }
    SplashScreenUrlValue const& endPage() const { return mEndPage; }
    SmartPtr<AccessControlService> const& accessControlService() const { return mAccessControlService; }
    SmartPtr<OwnerOfInquiryDescription> const& sessionOwner() const { return mOwner; }
    Description currentPresentingParticipant() const override { return mPresenter; }
    Description currentControlingParticipant() const override { return mControler; }
    // The presenter's user object as found at his last change; empty while none is found.
    SmartPtr<User> const& presentingUser() const { return mPresentingUser; }
    bool isInSession(UserIdentity const& user) const override;
    bool isSessionParticipant(SmartPtr<User> const& user) const override;
    // The user is the owner; false without one.
    bool isSessionOwner(SmartPtr<User> const& user) const;
    // The user was a customer of the request at any time, or is the owner.
    bool wasSessionParticipant(SmartPtr<User> const& user) const;
    // Somebody presents (controls), and it is the user given.
    bool isCurrentPresentingParticipant(SmartPtr<User> const& user) const override;
    bool isCurrentPresentingParticipant(UserIdentity const& user) const;
    bool isCurrentControlingParticipant(SmartPtr<User> const& user) const;
    bool isOpenAndInSync() const override;
    UserIdentity currentPresentingParticipantIdentity() const override;
    UserIdentity currentControlingParticipantIdentity() const override;
    std::string sessionChatIdentity() const override { return mSessionChatIdentity; }
    std::string const& taxameterIdentity() const { return mTaxameterIdentity; }
    std::string const& inquiryIdentity() const { return mInquiryIdentity; }
    bool isRecording() const { return mIsRecording; }
    bool isPauseRecording() const { return mIsRecordingPaused; }
    // Also notifies when the text changed.
    void taxameterIdentity(TaxameterIdentity const& identity);
    bool hasTaxameter() const;
    bool startedAsRemoteAccess() const;
    bool startedAsPresentation() const;
    // Hour and minute of the creation time, as the server's clock gave it.
    std::string creationTimeAsString() const;
    // The session's system-information file; empty without a log root.
    std::string logFilePath() const;
    bool sessionHadAtLeastOneClient() const { return mFirstClientTime.has_value(); }
    // A customer was here and none is left.
    bool lastGuestHasLeftSession() const;
    // Exactly one customer is within the request.
    bool hasOneClient() const;
    // The customers now within the support request.
    std::vector<Description> participants() const;
    // The customers, then the owner.
    std::vector<Description> participantsWithOwner() const;
    // Every customer the request ever had, those who left too, then the owner.
    std::vector<Description> participantsEverWithOwner() const;
    // The oldest customer within the request; empty when none.
    Description mainParticipant() const;
    UserIdentity mainParticipantIdentity() const;
    // This process's local task list; empty on a facade without one.
    SmartPtr<TaskList> tasks() const;

    // The session password, kept in the support request under "cPswd"; empty without a request.
    std::string sessionPassword() const;
    void sessionPassword(std::string const& text);
    // Four fresh characters 0-8 and a-y from the kernel's generator, stored as the password.
    void generatePassword();
    // The policies for the customer who presents, kept in the support request; nothing without one.
    void setComputerIdentityToApplyComputerIoDevicePolicy(ComputerIODevicesPolicy policy);
    void setComputerIdentityToApplySessionEndPolicy(PostSessionBehaviorPolicy policy);

    // The owner's copy: the creation time on the server's clock, the session password, the access
    // control service, the first presenter of a presentation, the grant to everybody when the
    // customer is not asked, the remote functions, and the request's clients followed from now on.
    // Both copies: open.
    void onCreationDone() override;
    // Releases the access control service, the session log writer and the recorder; no remote
    // function runs again.
    void onShutdownBegin() override;

    // Closing: 7, then 1; 2 once the recorder stopped; 3 and the support case's comments; 4 until
    // every due comment is answered; 5; 6 while a report is made; 0. The answer comes once the
    // session reached 0 and has left its request; a session that is not open fails with
    // sl_WrongState at once. Owner or participant only, as the other remote functions.
    void close(std::string const& caller, OnResult const& onResult, OnFailure const& onFailure) override;
    bool isWaitingForFinishingComments() const { return is(RecordingStopped) || is(WaitingForEndComments); }

    // Comments: configured ones wait in the pending set until their moment (start, first
    // customer, end) makes them due; due ones wait in the active set for their answer. Automatic
    // ones (display mode 0 or 4) are posted with their preset value as soon as they are due.
    // An id that is not due changes nothing.
    virtual void addSessionCommentValue(int32_t id, std::string const& value);
    // Drops both sets, so a closing session goes on.
    void ignoreRemainingComments() override;
    SessionComments currentActiveSessionComments() const { return mActiveComments; }
    SessionComments pendingSessionComments() const { return mPendingComments; }
    bool hasOutStandingSessionComments() const;
    bool hasSessionComments() const;

    // The owner's documentation: the comment sets, the change handler of the close chain, the
    // session folder and its log writer (where the configuration names a log root), then event 4.
    void setupSessionLogging();
    // Writes the event with the user's display name and role; nothing for an empty description.
    void logUserEvent(Description const& user, LogID id);
    void logUserEvent(SmartPtr<OwnerOfInquiryDescription> const& owner, LogID id);
    void logUserEvent(SmartPtr<ClientInInquiryDescription> const& client, LogID id);
    // A copy hands the event to the owner's "logToSession", the owner to its own; answers dropped.
    void onLogEvent(LogEvent const& event);
    // A copy hears this process's log events, so that they reach the owner's log.
    void connectLogEventService();
    // Into both chats' local caches only: the session log reads it, the server never sees it.
    void writeDirectToFileLog(LogEvent const& event);
    void writeToChatOrDirectToFile(LogEvent const& event);
    std::shared_ptr<LogPaths> const& logPaths() const { return mLogPaths; }
    SmartPtr<ChatToFileService> const& sessionLogWriter() const { return mChatToFileService; }

    // Recording: the user's wishes go to the recorder, whose flags the session mirrors.
    // sl_WrongState without a recorder, vorna_NotImplemented when it cannot record (the wish stays).
    hx::ErrorID startRecording();
    void pauseRecording();
    void resumeRecording();
    void stopRecording();
    bool isRecordingHidden() const;
    // A recording's length in whole seconds, rounded half up.
    static uint64_t recordingSeconds(uint32_t milliseconds) { return (uint64_t(milliseconds) + 500) / 1000; }
    SmartPtr<RecorderEntity> const& recorder() const { return mRecorder; }

    // The support request's clients changed (all of them, those who left too, the oldest first):
    // presenter and controller follow their users, the meter runs with one customer and stops with
    // none, the first customer is asked to present, and the session closes once the last has left.
    void updateClients(std::vector<Client> const& clients);

    // Remote functions; each answers "[]" or an error, once.
    void startPresentScreen(
        std::string const& caller, UserIdentity const& user, OnResult const& onResult, OnFailure const& onFailure);
    void stopPresentScreen(
        std::string const& caller, UserIdentity const& user, OnResult const& onResult, OnFailure const& onFailure);
    void startControlingPresenter(
        std::string const& caller, UserIdentity const& user, OnResult const& onResult, OnFailure const& onFailure);
    void stopControlingPresenter(
        std::string const& caller, UserIdentity const& user, OnResult const& onResult, OnFailure const& onFailure);
    void emergencyRemoteAccessStop(
        std::string const& caller, UserIdentity const& user, OnResult const& onResult, OnFailure const& onFailure);
    void grantAccess(
        std::string const& caller, UserIdentity const& user, OnResult const& onResult, OnFailure const& onFailure);
    void revokeAccess(
        std::string const& caller, UserIdentity const& user, OnResult const& onResult, OnFailure const& onFailure);
    // A replica's log event: written into the chats through the log service; sl_WrongState once closed.
    void logToSession(
        std::string const& caller, LogEvent const& event, OnResult const& onResult, OnFailure const& onFailure);

    void serialize(sl::Message& message) const override;
    DistributedDO_Base* deserialize(sl::Message& message) override;
    // The session-name identity is read from records of "1.1" on, or of the any version.
    DistributedDO_Base* deserialize(sl::Message& message, vorna::VersionInfo const& version) override;

private:
    void setUpPassword();
    // The request's changes reach updateClients on the session's thread; runs once at once.
    void followInquiryClients();
    void onInquiryChanged();
    // Finds the presenter's user object anew and follows its changes; clears it without one.
    void bindPresentingUser();
    // The owner writes why the presenting user went, as his life sign says: gone (43, 44, 45), or
    // without desktop (46) or not interactive (47) while he cannot reach the secure screen.
    void logReportAboutPresentingUser();
    // The life sign's event; false where the sign says nothing happened.
    static bool presenterGoneEvent(LifeSignOfUser sign, bool reachesSecureScreen, LogID& id);
    std::string presenterName() const;
    // A copy follows the request its record names; its changes are the session's, and its
    // customers within are the copy's participants.
    void bindForeignInquiry();
    void onInquiryOfForeignSessionChanged();
    // A copy binds the presenter's user anew when the record read names another presenter.
    void followPresenterOfRecord(Description const& before);
    // The start configuration's device and session-end policies, into the request.
    void applyDefaultPolicies();
    // File transfers and system-information tasks of this session for users no longer in it.
    void abortTasksOfFormerParticipants();
    // Starts the RKF activation for the new presenter once, where the configuration asks it.
    void tryEnableRKF(Description const& description);
    // Once a customer was here and none is left, the request finishes the session where the start
    // configuration asks it.
    void closeIfLastCustomerHasLeft();
    void state(SessionState state);
    // The close chain.
    void kickClientsJoinedDuringSession();
    void onSessionChanged();
    bool awaitAndSignalizeClosedSession(OnResult const& onResult, OnFailure const& onFailure);
    void completeComments();
    void onInquiryDescriptionForLogFound(SmartPtr<DomainObject> const& description);
    void finishCollectingComments(hx::ErrorID error);
    void checkForSessionEndComments();
    void checkForGenerateReport();
    void startGenerateReport();
    void onReportCreationDone();
    // Comments.
    void configureSessionCommentsBase();
    void moveCommentsToActive(SessionCommentTiming timing);
    bool hasActiveInvisible(SessionCommentTiming timing) const;
    void handleInvisibleCommentsByTiming(SessionCommentTiming timing);
    void postComment(Comment const& comment);
    void checkIfFirstGuestTriggersComments();
    // Recording.
    void setupRecorder();
    void onRecorderChanged();
    void setPresenter(Description const& description);
    void setControler(Description const& description);
    void requestSetPresenter(Description const& description);
    void setPresenterAndControlerWhenFirstJoiner();
    void userAcceptsAccessRequest(bool asked, bool ownerControls, Description const& description);
    void userDeniedAccessRequest(hx::ErrorID error, Description const& description);
    void log(LogID id, std::vector<std::string> const& tokens);
    Description ownerDescription() const;
    Description findParticipant(UserIdentity const& user) const;
    // The caller's home is this process's, the owner's, or that of the user named.
    bool callerIsOwner(std::string const& caller) const;
    bool callerIsUser(std::string const& caller, UserIdentity const& user) const;
    bool callerIsParticipant(std::string const& caller) const;
    bool refused(std::string const& caller, bool entitled, char const* function, OnFailure const& onFailure) const;

    SessionState mState = Constructed;
    bool mIsRecording = false;
    bool mIsRecordingPaused = false;
    DateTime mCreationTime;
    std::optional<DateTime> mFirstClientTime;
    std::string mSessionNameIdentity;
    std::string mSessionChatIdentity;
    std::string mTaxameterIdentity;
    std::string mInquiryIdentity;
    SmartPtr<OwnerOfInquiryDescription> mOwner;
    Description mPresenter;
    Description mControler;
    SmartPtr<Supporter> mSupporter;
    SmartPtr<RemoteAccessConfigurationValue> mConfiguration;
    SmartPtr<Chat> mHistoryChat;
    SmartPtr<Chat> mSessionChat;
    SmartPtr<Taxameter> mTaxameter;
    SmartPtr<LogEventToChatService> mLogService;
    SmartPtr<Inquiry> mInquiry;
    SmartPtr<Chat> mNotesChat;
    SplashScreenUrlValue mEndPage;
    SmartPtr<AccessControlService> mAccessControlService;
    SmartPtr<User> mPresentingUser;
    std::vector<Client> mClients;
    SessionComments mPendingComments;
    SessionComments mActiveComments;
    std::shared_ptr<LogPaths> mLogPaths;
    SmartPtr<ChatToFileService> mChatToFileService;
    SmartPtr<RecorderEntity> mRecorder;
    SmartPtr<CurrentResource> mCurrentResource;
    SmartPtr<LogEventService> mLogEventService;
};

} // namespace application::dm
