// RoleViewModel: what the trays and the pages of the main window show of this computer's part, in
// one place. It follows the domain objects of its role and
// holds the facts read from them: the desired connection's state and last error (with the change
// before the last, for the text of an attempt after a failure), whether remote access is allowed,
// the logged-on user, the current support request, its supporter and its session; and
// the rules on them: within a session, what the session does with this screen, whether a
// participant is the user in session.
//
// Each role follows its own objects, as its tray always did:
// - the remote host's: the desired connection, the settings, the local computer (its logged-on user)
//   and, through this computer's membership, the current request and its session; each of them
//   announces itself once when it is followed;
// - the customer module's before a request, and the connection's, which the main window's banner
//   reads in either role: the desired connection only, without a first announcement, so that its
//   tray keeps its first picture until the connection changes;
// - that of a request a state was given, with its user (the customer module's running request):
//   also the logged-on user and the request's session changes;
// - the main window's and the start page's, in either role: the objects each page needs, each
//   announcing itself once; the main window's also tells which of its objects changed
//   (ofMainWindow, ofStartPage below).
// Every change of a followed object reaches the listeners at once (onChange); notifyChange
// announces one more change, posted. The model of a request a state was given also hands on the
// request's announcements of its supporter and its session, each with the one announced
// (onSupporterChange, onSessionChange), on the announcing thread and after the change listeners.
//
// The customer module's tray and the in-session page's state strip of either role read the model of
// the request a state was given; the main window's banner reads the connection's; the main window
// and the start page read their own, which each makes during its set-up.
//
// This computer's file transfers, which the state strip shows, are followed apart: the local
// computer from the first file-transfer listener on (onFileTransferChange), as the strip followed it
// itself, and told only to those listeners. What the in-session page follows beside the facts (the
// company account, the taxameter, the current resource) InSessionObjects follows for it.
//
// Made, used and destroyed on the main thread, as its listeners (checked where listeners come and
// where it goes); handed to them by shared_ptr, so that it outlives each.
#pragma once

#include "service/DM_AccessTools.h"

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Observable.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainEnums.h"
#include "domainmodel/Identity.h"

#include "presentation/UI/ScreenInSession.h"

#include <memory>
#include <pthread.h>

namespace application::dm {
class Configuration;
class DesiredConnection;
class InquiryRdModelProjection;
class LastingUserDescription;
class LocalComputer;
class LocalComputerInquiryImpl;
class LoggedOnUser;
class Session;
class Supporter;
class User;
} // namespace application::dm

class RoleViewModel : public hx::delegate::Observable,
                      public hx::delegate::CallBack,
                      public application::DM_AccessTools {
public:
    // The last change of the connection state, for the text of a connection attempt after a
    // failure.
    struct LastOnlineState {
        int32_t previousState = 0;
        int32_t currentState = 0;
        int32_t previousError = 0;
        int32_t currentError = 0;

        void overtakeStateIfChanged(SmartPtr<application::dm::DesiredConnection> const& connection);
        void overtake(application::dm::CurrentOnlineState state, hx::ErrorID error);
        bool was(application::dm::CurrentOnlineState state) const { return previousState == int32_t(state); }
        bool wasFailure() const { return previousError != 0; }
    };

    static std::shared_ptr<RoleViewModel> ofRemoteHost(application::service::DO_Repository& repository);
    static std::shared_ptr<RoleViewModel> ofCustomer(application::service::DO_Repository& repository);
    static std::shared_ptr<RoleViewModel> ofConnection(application::service::DO_Repository& repository);
    static std::shared_ptr<RoleViewModel> ofRequest(application::service::DO_Repository& repository,
        SmartPtr<application::dm::LoggedOnUser> user, SmartPtr<application::dm::InquiryRdModelProjection> request);
    ~RoleViewModel() override;
    RoleViewModel(RoleViewModel const&) = delete;
    RoleViewModel& operator=(RoleViewModel const&) = delete;

    // The listener's handler runs on each change, on the model's thread.
    template <class T, class U> void onChange(T* listener, void (U::*handler)())
    {
        checkHomeThread("RoleViewModel::onChange");
        hx::threading::ThreadObj* home = getThreadObj();
        changeSignal().connect(listener, handler, home ? home->getInfo() : SmartPtr<hx::threading::ThreadInfo>());
    }
    // False when the listener's handler is connected already.
    template <class T, class U>
    bool onSupporterChange(T* listener, void (U::*handler)(SmartPtr<application::dm::Supporter> const&))
    {
        checkHomeThread("RoleViewModel::onSupporterChange");
        return mSupporterChanged.connect(listener, handler);
    }
    template <class T, class U>
    bool onSessionChange(T* listener, void (U::*handler)(SmartPtr<application::dm::Session> const&))
    {
        checkHomeThread("RoleViewModel::onSessionChange");
        return mSessionChanged.connect(listener, handler);
    }
    // The listener hears nothing more of the model, none of its notifications.
    void stopListening(hx::delegate::CallBack const* listener);

    // Made by ofRequest, with or without a request.
    bool isOfRequest() const { return mRole == Role::givenRequest; }
    // Whether both the desired connection and the settings are there to be read.
    bool knowsConnection() const;
    bool hasConnection() const { return bool(mDesiredConnection); }
    // OFFLINE and no error without a desired connection.
    application::dm::CurrentOnlineState connectionState() const;
    hx::ErrorID lastError() const;
    // Taken over from the desired connection each time it is read.
    LastOnlineState const& lastOnlineState() const;
    bool allowRemoteAccess() const;
    SmartPtr<application::dm::Configuration> const& configuration() const { return mConfiguration; }

    SmartPtr<application::dm::LoggedOnUser> const& loggedOnUser() const { return mUser; }
    SmartPtr<application::dm::InquiryRdModelProjection> const& request() const { return mRequest; }
    bool withinSession() const { return bool(mSession); }
    // The request's session while its remote access is active; none else.
    SmartPtr<application::dm::Session> activeSession() const;
    // The request's session, whether or not its remote access is active.
    SmartPtr<application::dm::Session> assignedSession() const;
    bool withActiveRemoteAccess() const;
    SmartPtr<application::dm::Supporter> supporter() const;
    bool hasSupporter() const;
    bool isAssignedSupporter(SmartPtr<application::dm::Supporter> const& supporter) const;
    application::dm::CompanyAccountNameIdentity companyNameIdentity() const;
    // This computer's member of the request, as the membership names it.
    SmartPtr<application::dm::User> userInSession() const;
    bool isMySelf(SmartPtr<application::dm::LastingUserDescription> const& description) const;
    // What the session does with this screen. The remote host's model reads it from the followed
    // session and the user in session; the others from the request's active remote access and the
    // logged-on user.
    ScreenInSession screen() const;

    // This computer's logged-on user as the local computer names it at this moment, whichever user
    // the model was given.
    SmartPtr<application::dm::LoggedOnUser> loggedOnUserNow() const;
    // The logged-on user leaves the request as its client, and the request is closed whatever that
    // gives; nothing without the request's inquiry.
    void withdrawRequest() const;

    // ---- This computer's file transfers, which the in-session page's state strip shows ----
    // The local computer is followed for them from the first listener on, on the model's thread, as
    // the strip followed it: that listener hears the first announcement (none without a local
    // computer); every change of the computer reaches each listener at once, after the change
    // listeners of a model that follows the computer for its user as well.
    template <class T, class U> void onFileTransferChange(T* listener, void (U::*handler)())
    {
        checkHomeThread("RoleViewModel::onFileTransferChange");
        mFileTransfersChanged.connect(listener, handler);
        followFileTransfers();
    }
    // Of the followed computer; none before the first listener.
    bool hasActiveFileTransfers() const;
    hx::ErrorID fileTransferWriteError() const;

    // The main window's and the start page's models, in either role. Each follows what its page
    // needs, each object announcing itself once when it is followed, in this order:
    // - the main window's: the desired connection, this computer's membership and the local
    //   computer; each change reaches the change listeners, then the listeners of what changed, so
    //   that the window looks a company account up again only where the connection or the
    //   membership changed, and hooks the supporter's question only where the membership or the
    //   local computer did;
    // - the start page's: the desired connection and the local computer, each change a change of
    //   the model, so that a join that waits uses one retry per change.
    // Both read the settings without following them.
    static std::shared_ptr<RoleViewModel> ofMainWindow(application::service::DO_Repository& repository);
    static std::shared_ptr<RoleViewModel> ofStartPage(application::service::DO_Repository& repository);
    template <class T, class U> void onConnectionChange(T* listener, void (U::*handler)())
    {
        checkHomeThread("RoleViewModel::onConnectionChange");
        mConnectionChanged.connect(listener, handler, homeThreadInfo());
    }
    template <class T, class U> void onMembershipChange(T* listener, void (U::*handler)())
    {
        checkHomeThread("RoleViewModel::onMembershipChange");
        mMembershipChanged.connect(listener, handler, homeThreadInfo());
    }
    template <class T, class U> void onLocalComputerChange(T* listener, void (U::*handler)())
    {
        checkHomeThread("RoleViewModel::onLocalComputerChange");
        mLocalComputerChanged.connect(listener, handler, homeThreadInfo());
    }
    // The membership's current request while it is neither finished nor erased, as the local
    // computer names its membership at this moment; none else.
    SmartPtr<application::dm::InquiryRdModelProjection> activeRequestNow() const;

private:
    enum class Role { remoteHost, customer, givenRequest };

    RoleViewModel(application::service::DO_Repository& repository, Role role);
    void followRemoteHost();
    void followCustomer();
    void onLocalComputerChanged();
    void onMembershipChanged();
    void onFollowedChanged();
    void onSupporterChanged(SmartPtr<application::dm::Supporter> const& supporter);
    void onSessionChanged(SmartPtr<application::dm::Session> const& session);
    ScreenInSession hostScreen() const;
    void checkHomeThread(char const* entry) const;

    Role mRole;
    SmartPtr<application::dm::DesiredConnection> mDesiredConnection;
    SmartPtr<application::dm::Configuration> mConfiguration;
    SmartPtr<application::dm::LocalComputer> mLocalComputer;
    SmartPtr<application::dm::LoggedOnUser> mUser;
    SmartPtr<application::dm::LocalComputerInquiryImpl> mMembership;
    SmartPtr<application::dm::InquiryRdModelProjection> mRequest;
    SmartPtr<application::dm::Session> mSession;
    mutable LastOnlineState mLastOnlineState;
    hx::delegate::signal1<SmartPtr<application::dm::Supporter> const&> mSupporterChanged;
    hx::delegate::signal1<SmartPtr<application::dm::Session> const&> mSessionChanged;
    pthread_t mHomeThread;

    // ---- This computer's file transfers ----
    void followFileTransfers();
    void onFileTransfersChanged();
    SmartPtr<application::dm::LocalComputer> mTransferComputer;
    hx::delegate::signal0<void> mFileTransfersChanged;

    // The main window's and the start page's.
    void followMainWindow();
    void followStartPage();
    void onWindowConnectionChanged();
    void onWindowMembershipChanged();
    void onWindowLocalComputerChanged();
    SmartPtr<hx::threading::ThreadInfo> homeThreadInfo() const;

    hx::delegate::signal0<void> mConnectionChanged;
    hx::delegate::signal0<void> mMembershipChanged;
    hx::delegate::signal0<void> mLocalComputerChanged;
};
