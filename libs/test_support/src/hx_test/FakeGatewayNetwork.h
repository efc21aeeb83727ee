// A gateway connection that the test drives: it records what its owner asks for and keeps the
// callbacks, and the test answers them (init, connect, SOCKS5 port, loss of the connection) when
// it wants. Used on its owner's thread only, like the real one. Header only: tests that use it
// link the serialization library.
#pragma once

#include "transport/SSH_Net_Interface.h"
#include "transport/detection/ConnectionSettingsManager.h"

#include <memory>
#include <string>
#include <vector>

namespace hx::test {

class FakeGatewayNetwork : public sl::SSH_Net_Interface {
public:
    struct ConnectCall {
        sl::Url_w_SSH_Auth ssh;
        sl::Url http;
        sl::Url https;
        unsigned timeoutMs = 0;
    };

    void init(sl::ConnectionSettingsManager& manager, Failed const& done) override
    {
        mManager = &manager;
        mInitDone = done;
    }
    void exit(Done const& done) override
    {
        ++*mExits;
        if (mExitAnswers)
            done();
    }
    void connect(sl::Url_w_SSH_Auth const& ssh, sl::Url const& http, sl::Url const& https, Done const& connected,
        Failed const& failed, unsigned timeoutMs) override
    {
        if (mState != DISCONNECTED)
            return;
        mConnects.push_back({ ssh, http, https, timeoutMs });
        mConnected = connected;
        mFailed = failed;
        mState = CONNECTING;
    }
    void disconnect() override
    {
        ++mDisconnects;
        if (mState != DISCONNECTED && mEndsOnDisconnect)
            fail(hx::sl_DisconnectByUser);
    }
    // It carries no forwardings: it refuses them as a tunnel without its ssh connection does.
    void addLocalPortForwarding(sl::Url const&, Forwarded const&, Failed const& failed) override
    {
        failed(hx::sl_WrongState);
    }
    void addRemotePortForwarding(sl::Url const&, std::string const&, Forwarded const&, Failed const& failed) override
    {
        failed(hx::sl_WrongState);
    }
    void addDynamicPortForwarding(Forwarded const& forwarded, Failed const& failed) override
    {
        mSocksForwarded.push_back(forwarded);
        mSocksFailed.push_back(failed);
    }
    hx::delegate::signal0<void>& notifyChangeSignal() override { return mChanged; }
    CONNECTION_STATE state() const override { return mState; }
    bool isConnected() const override { return mState == CONNECTED; }
    bool isConnecting() const override { return mState == CONNECTING; }
    bool isDisconnected() const override { return mState == DISCONNECTED; }
    hx::ErrorID lastError() const override { return mLastError; }

    // The test's side.
    void finishInit(hx::ErrorID error) { mInitDone(error); }
    void succeed()
    {
        mState = CONNECTED;
        mConnected();
    }
    void fail(hx::ErrorID error)
    {
        mState = DISCONNECTED;
        mLastError = error;
        mFailed(error);
    }
    void openSocks(int port) { mSocksForwarded.back()(sl::Url::createFromServerAndPort("127.0.0.1", unsigned(port))); }

    sl::ConnectionSettingsManager* mManager = nullptr;
    Failed mInitDone;
    Done mConnected;
    Failed mFailed;
    std::vector<ConnectCall> mConnects;
    std::vector<Forwarded> mSocksForwarded;
    std::vector<Failed> mSocksFailed;
    int mDisconnects = 0;
    // Outlives the fake, which its owner deletes.
    std::shared_ptr<int> mExits = std::make_shared<int>(0);
    bool mExitAnswers = true;
    // Off: a disconnect only asks, and the test reports the end (fail) when it wants, as ssh does.
    bool mEndsOnDisconnect = true;
    CONNECTION_STATE mState = DISCONNECTED;
    hx::ErrorID mLastError = hx::NoError;
    hx::delegate::signal0<void> mChanged;
};

} // namespace hx::test
