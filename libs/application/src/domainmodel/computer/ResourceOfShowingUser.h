// application::dm::ResourceOfShowingUser: the current resource the local repository makes for the
// type name "CurrentResource". It keeps the session and the user it is configured with; it has no
// remote-access endpoint yet and so never sees the presenter's resource.
//
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/computer/CurrentResource.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/User.h"

#include <memory>

namespace application::dm {

class ResourceOfShowingUser : public CurrentResource {
public:
    void set(SmartPtr<Session> const& session) override { mSession = session; }
    void set(SmartPtr<User> const& user) override { mUser = user; }
    std::shared_ptr<::service::IRemoteAccessEndpoint> remoteAccessEndpoint() const override { return nullptr; }
    bool presenterIsAvailable() const override { return false; }

    SmartPtr<Session> const& session() const { return mSession; }
    SmartPtr<User> const& user() const { return mUser; }

private:
    SmartPtr<Session> mSession;
    SmartPtr<User> mUser;
};

} // namespace application::dm
