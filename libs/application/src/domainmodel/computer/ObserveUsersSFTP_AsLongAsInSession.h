// application::dm::ObserveUsersSFTP_AsLongAsInSession: publishes the SFTP address of one user, with
// its SSH login data, for as long as the user takes part in one session and his login-session
// resource is in sync; the empty address at all other times. Observers hear when the address
// changes (its URL part; new login data alone are taken without a notification).
//
// Lives on the domain model's thread: its slots run there and nothing is locked.
#pragma once

#include "domainmodel/DomainObject.h"
#include "domainmodel/UrlValues.h"

#include "delegate/CallBack.h"

#include <string>

namespace application::dm {

class LastingUserDescription;
class Session;
class WindowsSessionResource;

class ObserveUsersSFTP_AsLongAsInSession : public hx::delegate::CallBack,
                                           public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static std::string type() { return "ObserveUsersSFTP_AsLongAsInSession"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }

    ~ObserveUsersSFTP_AsLongAsInSession() override;

    // Stores the user and starts finding his login-session resource.
    void set(SmartPtr<LastingUserDescription> const& user);
    // Stores the session and follows its changes.
    void set(SmartPtr<Session> const& session);
    void reevaluateResult();
    // The resource's logon name; empty while none is bound.
    std::string loginNameOfUser() const;
    // The published address names a server.
    bool isTargetAvailable() const;
    Url_w_SSH_Auth sftpAddress() const { return mSftpAddress; }

    void onCreationDone() override;
    void onShutdownBegin() override;

private:
    Url_w_SSH_Auth mSftpAddress;
    SmartPtr<LastingUserDescription> mUserDescription;
    SmartPtr<Session> mObservedSession;
    SmartPtr<WindowsSessionResource> mSessionResource;
};

} // namespace application::dm
