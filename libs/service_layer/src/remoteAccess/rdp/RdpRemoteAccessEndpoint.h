// service::RdpRemoteAccessEndpoint: the remote-access endpoint for RDP servers. Its client service
// makes it, but the facade selects it for no scheme. Asked to connect, it opens a local port
// forwarding to the server's address through the gateway tunnel and logs the outcome; it shows no
// screen, sends no input and exchanges no clipboard. Each RDP address is forwarded at most once in
// its life: the last URL is never forgotten.
//
// Bound to the creating thread; the forwarding's answers arrive there later.
#pragma once

#include "ErrorID.h"
#include "remoteAccess/PortForwardedEndpoint.h"

namespace service {

class ServiceRepository;

class RdpRemoteAccessEndpoint : public PortForwardedEndpoint {
public:
    explicit RdpRemoteAccessEndpoint(ServiceRepository& repository);
    ~RdpRemoteAccessEndpoint() override;
    RdpRemoteAccessEndpoint(RdpRemoteAccessEndpoint const&) = delete;
    RdpRemoteAccessEndpoint& operator=(RdpRemoteAccessEndpoint const&) = delete;

    std::shared_ptr<QImage> image() const override { return mImage; }

    void disconnectAll() override { }

    void controlKeyboard(remote_control::KeyboardAction const&) override { }
    void controlMouse(remote_control::MouseAction const&) override { }
    void flushState() override { }

    void snapshotLocalClipboard() override { }
    void snapshotRemoteClipboard() override { }
    bool hasLocalClipboardChanged() override { return false; }
    bool hasRemoteClipboardChanged() override { return false; }
    void offerLocalClipboardRemote() override { }
    void offerRemoteClipboardLocal() override { }

    // Forwards the address unless it equals the last URL.
    void connect(sl::Url const& url) override;
    void disconnect() override { }

    // Cuts the answers still to come.
    void onShutdownBegin();

private:
    void onLocalPortForwarding(sl::Url const& localUrl);
    void onFail(hx::ErrorID error);

    ServiceRepository& mRepository;
    sl::Url mUrl;
    std::shared_ptr<QImage> const mImage;
};

} // namespace service
