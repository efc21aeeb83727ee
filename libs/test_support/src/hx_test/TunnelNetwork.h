// A gateway connection made of the real SSH tunnel alone: ssh directly to the stand-in's gateway
// with its client key, no route detection and no HTTP tunnel (the HTTP and HTTPS targets are
// ignored). It keeps the public state and emits the change signal from a posted task, as the gateway
// connection does. Used on the thread that made it. Header only: tests that use it link the
// serialization library and find the tunnel's watcher where the program is built.
#pragma once

#include "delegate/Task.h"
#include "threading/Post.h"
#include "transport/SSH_Net_Interface.h"
#include "transport/detection/ProxyProperty.h"
#include "transport/private/unix/SSH_Tunnel.h"

#include <memory>
#include <string>

namespace hx::test {

class TunnelNetwork : public sl::SSH_Net_Interface {
public:
    explicit TunnelNetwork(std::string const& clientKeyFile)
        : mOwner(threading::currentThreadInfo())
    {
        mTunnel.setPrivateKeyFile(clientKeyFile);
    }

    void init(sl::ConnectionSettingsManager&, Failed const& done) override { mTunnel.init(done); }
    void exit(Done const& done) override { mTunnel.exit(done); }
    void connect(sl::Url_w_SSH_Auth const& ssh, sl::Url const&, sl::Url const&, Done const& connected,
        Failed const& failed, unsigned timeoutMs) override
    {
        if (mState != DISCONNECTED)
            return;
        set(CONNECTING);
        std::weak_ptr<char> life = mLife;
        mTunnel.connect(
            ssh, sl::ProxyProperty(),
            [this, life, connected] {
                if (life.expired())
                    return;
                set(CONNECTED);
                connected();
            },
            [this, life, failed](hx::ErrorID error) {
                if (life.expired())
                    return;
                mLastError = error;
                set(DISCONNECTED);
                failed(error);
            },
            timeoutMs);
    }
    void disconnect() override { mTunnel.disconnect(); }
    void addLocalPortForwarding(sl::Url const& target, Forwarded const& forwarded, Failed const& failed) override
    {
        mTunnel.addLocalPortForwarding(target, forwarded, failed);
    }
    void addRemotePortForwarding(
        sl::Url const& target, std::string const& remoteHost, Forwarded const& forwarded, Failed const& failed) override
    {
        mTunnel.addRemotePortForwarding(target, remoteHost, forwarded, failed, 50);
    }
    void addDynamicPortForwarding(Forwarded const& forwarded, Failed const& failed) override
    {
        mTunnel.addDynamicPortForwarding(forwarded, failed);
    }
    delegate::signal0<void>& notifyChangeSignal() override { return mChanged; }
    CONNECTION_STATE state() const override { return mState; }
    bool isConnected() const override { return mState == CONNECTED; }
    bool isConnecting() const override { return mState == CONNECTING; }
    bool isDisconnected() const override { return mState == DISCONNECTED; }
    ErrorID lastError() const override { return mLastError != NoError ? mLastError : mTunnel.lastError(); }

private:
    void set(CONNECTION_STATE state)
    {
        if (state == mState)
            return;
        mState = state;
        std::weak_ptr<char> life = mLife;
        threading::post2thread(mOwner, new delegate::FunctorBox<std::function<void()>>([this, life] {
            if (!life.expired())
                mChanged();
        }));
    }

    SmartPtr<threading::ThreadInfo> mOwner;
    std::shared_ptr<char> mLife = std::make_shared<char>();
    sl::SSH_Tunnel mTunnel;
    CONNECTION_STATE mState = DISCONNECTED;
    ErrorID mLastError = NoError;
    delegate::signal0<void> mChanged;
};

} // namespace hx::test
