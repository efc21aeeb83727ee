// An SSH tunnel made, used and deleted on an owner thread of its own, with what it needs of the
// process while it lives: the layer timer, and the watcher found where the program is built.
#pragma once

#include "hx_test/TransportPeers.h"

#include "io/Path.h"
#include "time/LayerTimer.h"
#include "transport/private/unix/SSH_Tunnel.h"

#include <functional>
#include <memory>
#include <pthread.h>
#include <string>

namespace hx::test {

class TunnelOnOwner {
public:
    TunnelOnOwner()
    {
        hx::time::LayerTimer::get();
        hx::io::Path::mApplicationDirectory = HX_PROGRAM_DIR;
        mOwner = std::make_unique<OwnerThread>();
        mOwner->run([this] { mTunnel = new sl::SSH_Tunnel(); });
    }
    ~TunnelOnOwner()
    {
        mOwner->run([this] { delete mTunnel; });
        mOwner.reset();
        hx::time::LayerTimer::releaseSingleton();
        hx::io::Path::mApplicationDirectory = mSavedDirectory;
    }
    TunnelOnOwner(TunnelOnOwner const&) = delete;
    TunnelOnOwner& operator=(TunnelOnOwner const&) = delete;

    pthread_t ownerId() const { return mOwner->getInfo()->getSystemId(); }
    // Runs `body` with the tunnel on its owner thread and waits until it has run.
    void onOwner(std::function<void(sl::SSH_Tunnel&)> const& body)
    {
        mOwner->run([&] { body(*mTunnel); });
    }

private:
    std::string mSavedDirectory = hx::io::Path::mApplicationDirectory;
    std::unique_ptr<OwnerThread> mOwner;
    sl::SSH_Tunnel* mTunnel = nullptr;
};

} // namespace hx::test
