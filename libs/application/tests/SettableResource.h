// A current resource whose answers the test sets: the presenter's endpoint, name, availability,
// secure-screen access and whether this side controls or shows. Tells its observers of a change as the real
// resource does.
#pragma once

#include "domainmodel/computer/CurrentResource.h"

#include <memory>
#include <string>

namespace application::test {

class SettableResource : public dm::CurrentResource {
public:
    void set(SmartPtr<dm::Session> const&) override { }
    void set(SmartPtr<dm::User> const&) override { }
    std::shared_ptr<::service::IRemoteAccessEndpoint> remoteAccessEndpoint() const override { return endpoint; }
    std::string info() const override { return name; }
    bool iAmControler() const override { return controller; }
    bool iAmShower() const override { return shower; }
    bool presenterIsAvailable() const override { return presenter; }
    bool presenterHasAccessToSecureScreen() const override { return secure; }

    std::shared_ptr<::service::IRemoteAccessEndpoint> endpoint;
    std::string name;
    bool controller = false;
    bool shower = false;
    bool presenter = false;
    bool secure = false;
};

} // namespace application::test
