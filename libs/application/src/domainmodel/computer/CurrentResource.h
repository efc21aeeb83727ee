// application::dm::CurrentResource: the resource of the user who shows the screen in a session. It
// notifies its observers when what it follows (the presenter and that user's resources) changes.
// Its endpoint is made in its creation step and stays the same object for its life. Lives on the
// domain model's thread.
#pragma once

#include "domainmodel/DomainObject.h"

#include <memory>
#include <string>

namespace service {
class IRemoteAccessEndpoint;
}

namespace application::dm {

class Session;
class User;

class CurrentResource : public DomainObjectTraits<DomainObjectBehaviour::CurrentResource> {
public:
    static std::string type() { return "CurrentResource"; }
    std::string getType() const override { return type(); }

    // Its configuration: the session, then the user who shows the screen, once each, right after
    // creation and before the creation hook.
    virtual void set(SmartPtr<Session> const& session) = 0;
    virtual void set(SmartPtr<User> const& user) = 0;

    virtual std::shared_ptr<::service::IRemoteAccessEndpoint> remoteAccessEndpoint() const = 0;
    // Names the presenting side: the presenter's name, else the session's.
    virtual std::string info() const = 0;
    // True while this program's user controls the presented screen.
    virtual bool iAmControler() const = 0;
    // True while this program's user is the one who shows his screen.
    virtual bool iAmShower() const = 0;
    // True while the presenter's resource with system rights is available: he reaches the login
    // and security screens.
    virtual bool presenterHasAccessToSecureScreen() const = 0;
    // True while the presenter's resource is known.
    virtual bool presenterIsAvailable() const = 0;
};

} // namespace application::dm
