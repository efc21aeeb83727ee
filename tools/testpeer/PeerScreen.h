// testpeer::PeerScreen: the screen server the peer's model names in its login-session resource, in
// place of this machine's VNC server. The peer shares a desktop over the object protocol instead
// (desktop-serve, reached through ViewerChannels.h), and a command sets its address; the resource
// takes every screen address from it as it takes them from the VNC server.
//
// Model thread only, as the service it stands in for.
#pragma once

#include "remoteAccess/vnc/unix/VncServerService.h"

namespace service {
class ServiceRepository;
}

namespace testpeer {

class PeerScreen : public ::service::VncServerService {
public:
    sl::Url serverUrl() const override { return mAddress; }
    sl::Url localUrl() const override { return mAddress; }
    hx::ErrorID lastError() const override { return hx::NoError; }
    bool isAlive() const override { return true; }
    bool isRunning() const override { return !mAddress.server().empty(); }
    // The shared desktop takes no input from the service.
    void allowViewerInput(bool) override { }

    // The same address both ways: a viewer on this machine reaches it directly.
    void show(sl::Url const& address);

    // Entered before anything makes the machine's VNC server service, which it then replaces.
    static void enterInto(::service::ServiceRepository& services);

private:
    sl::Url mAddress;
};

} // namespace testpeer
