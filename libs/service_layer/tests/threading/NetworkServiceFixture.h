// The network-connection service's tests: a service made by a repository on an owner thread of its
// own, over a gateway connection the test drives (or the real ssh tunnel), and a recorder of the
// answers to its callers; gateway addresses.
#pragma once

#include "hx_test/FakeGatewayNetwork.h"
#include "hx_test/Workers.h"

#include "network/NetworkConnectionServiceImpl.h"
#include "service/ServiceRepository.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

namespace hx::test {

// Answers to connects, in the order they came, and whether each came on the owner thread.
class Answers {
public:
    explicit Answers(pthread_t owner)
        : mOwner(owner)
    {
    }
    service::NetworkConnectionService::OnSuccess success(std::string const& tag)
    {
        return [this, tag] { add(tag + " ok"); };
    }
    service::NetworkConnectionService::OnFailure failure(std::string const& tag)
    {
        return [this, tag](hx::ErrorID error) { add(tag + " " + std::to_string(int(error))); };
    }
    std::vector<std::string> lines()
    {
        std::lock_guard lock(mMutex);
        return mLines;
    }
    bool allOnOwner()
    {
        std::lock_guard lock(mMutex);
        return mAllOnOwner;
    }

private:
    void add(std::string const& line)
    {
        std::lock_guard lock(mMutex);
        mAllOnOwner = mAllOnOwner && pthread_equal(pthread_self(), mOwner);
        mLines.push_back(line);
    }

    pthread_t mOwner;
    std::mutex mMutex;
    std::vector<std::string> mLines;
    bool mAllOnOwner = true;
};

// A repository and its network-connection service (type Impl) on an owner thread, over the gateway
// connection `factory` makes (the program's own when it is empty).
template <class Impl> struct NetworkServiceOnOwner {
    using Factory = service::NetworkConnectionServiceImpl::NetworkFactory;

    explicit NetworkServiceOnOwner(Factory factory)
    {
        runOn(owner, [&] {
            repository = std::make_unique<service::ServiceRepository>();
            repository->registerType<Impl>(
                [factory](service::Service* made) { static_cast<Impl*>(made)->setNetworkFactory(factory); });
            service = repository->template instance<Impl>();
        });
    }
    ~NetworkServiceOnOwner()
    {
        runOn(owner, [&] {
            service = nullptr;
            repository.reset();
        });
    }

    void run(std::function<void()> const& body) { runOn(owner, body); }
    // Lets the tasks posted to the owner so far run.
    void settle()
    {
        run([] {});
        run([] {});
    }
    pthread_t ownerId() { return owner.getInfo()->getSystemId(); }

    Worker owner { "network service owner" };
    std::unique_ptr<service::ServiceRepository> repository;
    SmartPtr<Impl> service;
};

// Made before the service, whose creation fills it.
struct FakeSlot {
    FakeGatewayNetwork* fake = nullptr;
};

// The service over a fake gateway connection that the test answers.
template <class Impl> struct FakeNetworkService : FakeSlot, NetworkServiceOnOwner<Impl> {
    FakeNetworkService()
        : NetworkServiceOnOwner<Impl>([this] {
            auto made = std::make_unique<FakeGatewayNetwork>();
            fake = made.get();
            return made;
        })
    {
    }
    // Initialised, with the gateway ready.
    void ready()
    {
        this->run([&] { fake->finishInit(hx::NoError); });
    }
    // Brings the pending connect's tunnel and SOCKS5 port up.
    void tunnelUp(int socksPort = 15500)
    {
        this->run([&] { fake->succeed(); });
        this->run([&] { fake->openSocks(socksPort); });
        this->settle();
    }
};

// The gateway `server`:`port` with no login.
inline sl::Url_w_SSH_Auth gatewayAt(std::string const& server, unsigned port = 22)
{
    return sl::Url_w_SSH_Auth(sl::Url::createFromServerAndPort(server, port));
}

} // namespace hx::test
