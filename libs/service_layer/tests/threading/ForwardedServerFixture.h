// The fixture of a service that starts a server child and publishes it through a remote port
// forwarding: the service made on an owner thread as in the program, beside a redirection service
// whose state the test sets and whose forwardings it answers, and a count of the service's change
// notifications. The server is started from the folder the program is built in.
#pragma once

#include "hx_test/Workers.h"

#include "delegate/SmartPtr.h"
#include "io/Path.h"
#include "redirection/PortRedirectionService.h"
#include "service/ServiceRepository.h"
#include "time/LayerTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hx::test {

class AnsweredRedirection : public service::PortRedirectionService {
public:
    struct Request {
        sl::Url local;
        OnForwarded onSuccess;
        OnFailure onFailure;
    };

    explicit AnsweredRedirection(bool isWorking)
        : working(isWorking)
    {
    }

    void addLocalPortForwarding(sl::Url const&, OnForwarded const&, OnFailure const&) override { }
    void addRemotePortForwarding(
        sl::Url const& local, OnForwarded const& onSuccess, OnFailure const& onFailure) override
    {
        requests.push_back({ local, onSuccess, onFailure });
    }
    bool isWorking() const override { return working; }
    void setWorking(bool isWorking)
    {
        working = isWorking;
        notifyChange();
    }

    bool working;
    std::vector<Request> requests;
};

struct ServiceChangeCounter : delegate::CallBack {
    ~ServiceChangeCounter() override { disconnect_all(); }
    void onChange() { ++changes; }
    std::atomic<int> changes { 0 };
};

// `Served`: the service under test, registered under its own name. `redirectionWorks`: the
// redirection's state before the test sets it.
template <class Served> class ForwardedServerFixture : public testing::Test {
protected:
    ForwardedServerFixture(std::string const& ownerName, bool redirectionWorks)
        : mOwner(ownerName)
    {
        io::Path::mApplicationDirectory = HX_PROGRAM_DIR;
        run([&] {
            repository = std::make_unique<service::ServiceRepository>();
            redirection = new AnsweredRedirection(redirectionWorks);
            repository->registerType(service::PortRedirectionService::cServiceName, redirection);
            repository->registerType<Served>();
        });
    }
    void TearDown() override
    {
        run([&] {
            tested = nullptr;
            redirection = nullptr;
            repository.reset();
            counter.reset();
        });
        time::LayerTimer::releaseSingleton();
        io::Path::mApplicationDirectory = mSavedProgramFolder;
    }

    void run(std::function<void()> const& body) { runOn(mOwner, body); }
    // Lets the tasks posted to the owner so far run.
    void settle()
    {
        run([] {});
        run([] {});
    }
    // Makes the service (which starts its server) and counts its change notifications.
    void create()
    {
        run([&] {
            tested = repository->template instance<Served>();
            counter = std::make_unique<ServiceChangeCounter>();
            tested->changeSignal().connect(
                counter.get(), &ServiceChangeCounter::onChange, SmartPtr<threading::ThreadInfo>());
        });
    }
    template <class T> T read(std::function<T()> const& what)
    {
        T value {};
        run([&] { value = what(); });
        return value;
    }
    sl::Url localUrl()
    {
        return read<sl::Url>([&] { return tested->localUrl(); });
    }
    ErrorID lastError()
    {
        return read<ErrorID>([&] { return tested->lastError(); });
    }
    size_t requests()
    {
        return read<size_t>([&] { return redirection->requests.size(); });
    }
    void setWorking(bool working)
    {
        run([&] { redirection->setWorking(working); });
        settle();
    }

    std::string mSavedProgramFolder = io::Path::mApplicationDirectory;
    Worker mOwner;
    std::unique_ptr<service::ServiceRepository> repository;
    SmartPtr<AnsweredRedirection> redirection;
    SmartPtr<Served> tested;
    std::unique_ptr<ServiceChangeCounter> counter;
};

} // namespace hx::test
