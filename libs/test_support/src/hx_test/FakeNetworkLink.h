// A network link whose state the test sets: the SOCKS5 forward at `socks` (a stand-in gateway's,
// say) is down until set(true), and each change is announced as the network service announces it.
// Header only: its includers link the service layer. Used on the link's owner thread.
#pragma once

#include "rpc/NetworkLink.h"
#include "transport/Url.h"

#include <utility>

namespace hx::test {

class FakeNetworkLink : public ::service::middleware::NetworkLink {
public:
    explicit FakeNetworkLink(sl::Url socks)
        : mSocks(std::move(socks))
    {
    }
    bool isConnected() const override { return mConnected; }
    sl::Url localSocks5_IP() const override { return mSocks; }
    void set(bool connected)
    {
        mConnected = connected;
        notifyChange();
    }
    sl::Url mSocks;
    bool mConnected = false;
};

} // namespace hx::test
