// The service layer's services for tests: a repository with the OS, RPC, key-value, loopback and keep-alive
// services over a test client's endpoint (RpcTestPeers.h) or over a fake endpoint on a worker
// thread, made and released on the endpoint's thread; and the stand-in's log lines.
#pragma once

#include "hx_test/FakeRpcEndpoint.h"
#include "hx_test/RpcTestPeers.h"

#include "echo/KeepAliveService.h"
#include "echo/LoopbackService.h"
#include "network/KeyValueService.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "rpc/RpcServiceImpl.h"
#include "service/ServiceRepository.h"

#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace hx::test {

// The repository's types: the OS, key-value, loopback and keep-alive services, and the RPC service over
// `endpoint` with the given bind back-off.
inline std::unique_ptr<service::ServiceRepository> makeServices(
    SmartPtr<RpcEndpoint> const& endpoint, service::RpcServiceImpl::BindRetry const& retry = {})
{
    auto repository = std::make_unique<service::ServiceRepository>();
    repository->registerType<service::OS_AbstractionServiceImpl>();
    repository->registerType<service::LoopbackService>();
    repository->registerType<service::KeepAliveService>();
    repository->registerType<service::KeyValueService>();
    repository->registerType<service::RpcServiceImpl>([endpoint, retry](service::Service* made) {
        service::RpcServiceImpl::configure(made, endpoint, service::RpcServiceImpl::cDefaultTimeOutMs);
        static_cast<service::RpcServiceImpl*>(made)->setBindRetry(retry);
    });
    return repository;
}

// The name the RPC service binds first: host name, ".$", process id in hexadecimal.
inline std::string rootNameOf(service::RpcServiceImpl& rpc)
{
    std::ostringstream name;
    name << rpc.osApi()->hostName() << ".$" << std::hex << getpid();
    return name.str();
}

// The services over a fake endpoint, all on one worker thread as in the program.
struct ServicesOnFakeEndpoint {
    ~ServicesOnFakeEndpoint()
    {
        run([&] {
            repository.reset();
            rpc = nullptr;
            endpoint = nullptr;
        });
    }
    // An endpoint that bears `predefinedName` when it is attached.
    void start(std::string const& predefinedName = "", service::RpcServiceImpl::BindRetry const& retry = {})
    {
        run([&] {
            endpoint = new FakeRpcEndpoint();
            endpoint->home(predefinedName);
            repository = makeServices(endpoint.get(), retry);
            rpc = repository->instance<service::RpcServiceImpl>();
        });
    }
    void run(std::function<void()> const& body) { runOn(worker, body); }
    void change(bool connecting, bool connected)
    {
        run([&] { endpoint->change(connecting, connected); });
    }
    std::vector<FakeRpcEndpoint::Call> callsTo(std::string const& method)
    {
        std::vector<FakeRpcEndpoint::Call> found;
        run([&] { found = endpoint->callsTo(method); });
        return found;
    }
    // Waits for the n-th request (from 1) of a method and answers it.
    bool answer(std::string const& method, size_t n, std::string const& result)
    {
        if (!eventually([&] { return callsTo(method).size() >= n; }, 10000))
            return false;
        run([&] { endpoint->answer(endpoint->indexOf(method, n), result); });
        return true;
    }
    bool fail(std::string const& method, size_t n, hx::ErrorID error)
    {
        if (!eventually([&] { return callsTo(method).size() >= n; }, 10000))
            return false;
        run([&] { endpoint->fail(endpoint->indexOf(method, n), error); });
        return true;
    }

    // Made first, gone last: calls still open end into it when the services shut down.
    Outcomes outcomes;
    Worker worker { "services" };
    std::unique_ptr<service::ServiceRepository> repository;
    SmartPtr<FakeRpcEndpoint> endpoint;
    SmartPtr<service::RpcServiceImpl> rpc;
};

// The service layer's services on a test client's thread, released there.
struct ServicesOnClient {
    explicit ServicesOnClient(Client& onClient)
        : client(onClient)
    {
        client.run([&] {
            repository = makeServices(client.mEndpoint.get());
            rpc = repository->instance<service::RpcServiceImpl>();
        });
    }
    ~ServicesOnClient()
    {
        client.run([&] {
            extra.clear();
            repository.reset();
            rpc = nullptr;
        });
    }
    bool connected()
    {
        bool answer = false;
        client.run([&] { answer = rpc->isConnected(); });
        return answer;
    }
    std::string home()
    {
        std::string name;
        client.run([&] { name = rpc->home(); });
        return name;
    }
    std::string rootName()
    {
        std::string name;
        client.run([&] { name = rootNameOf(*rpc); });
        return name;
    }

    Client& client;
    std::unique_ptr<service::ServiceRepository> repository;
    SmartPtr<service::RpcServiceImpl> rpc;
    std::vector<SmartPtr<hx::smart_ptr::Obj>> extra;
};

// The stand-in's log lines that end in `tail`, in order: their times in milliseconds and their texts
// without the time.
struct LogLine {
    int64_t atMs;
    std::string text;
};
inline std::vector<LogLine> logLinesWithTimes(DevServer const& server, std::string const& tail)
{
    std::vector<LogLine> found;
    std::istringstream lines(server.log());
    for (std::string line; std::getline(lines, line);)
        if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
            size_t const blank = line.find(' ');
            found.push_back({ int64_t(std::stod(line.substr(0, blank)) * 1000), line.substr(blank + 1) });
        }
    return found;
}
inline std::vector<std::string> logLines(DevServer const& server, std::string const& tail)
{
    std::vector<std::string> texts;
    for (LogLine const& line : logLinesWithTimes(server, tail))
        texts.push_back(line.text);
    return texts;
}

} // namespace hx::test
