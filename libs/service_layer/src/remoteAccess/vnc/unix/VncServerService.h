// service::VncServerService: this machine's screen served to a supporter. The service owns the
// VNC server child for the life of the program and publishes two URLs: the local one (loopback
// address, port and password), valid while the server listens, and the server one, under which the
// gateway's side reaches the server through a remote port forwarding. Observers follow the
// change notification and read both URLs afterwards.
//
// Lives in the service repository under "VncServerService"; bound to the thread that made it
// (the main thread). Every operation runs there.
#pragma once

#include "ErrorID.h"
#include "service/Service.h"
#include "transport/Url.h"

namespace service {

class VncServerService : public Service {
public:
    static constexpr char const* cServiceName = "VncServerService";

    // Empty while no forwarding stands.
    virtual sl::Url serverUrl() const = 0;
    // "vnc://127.0.0.1:<port>" with the password as passphrase while the server listens; else empty.
    virtual sl::Url localUrl() const = 0;
    // 0, or the error of the last failed start, forwarding or unexpected end of the server.
    virtual hx::ErrorID lastError() const = 0;
    // Between creation and shutdown.
    virtual bool isAlive() const = 0;
    // A remote forwarding stands.
    virtual bool isRunning() const = 0;
    // Whether the server plays the viewers' keys and pointer: only while a supporter controls this
    // screen. Off at the start; kept for a server started later.
    virtual void allowViewerInput(bool allowed) = 0;
};

} // namespace service
