// Fuzz target of the RPC service's reading of the server's answers: the input up to its first line
// feed is the result text of "utils::getServerTime", the rest that of "auth::bindEndpoint". Whatever
// they hold, the service reads them without fault (the sanitizers watch the clock arithmetic), and
// the name is bound (state 3) exactly when the bind answer reads as an argument list, whose content
// is not used; otherwise the binding stops in state 2.
#include "hx_test/FakeRpcEndpoint.h"

#include "hx_test/FuzzWorker.h"

#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "rpc/RpcServiceImpl.h"
#include "service/ServiceRepository.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    hx::test::Worker& thread = hx::test::fuzzWorker("rpc service answers");
    std::string const bytes(reinterpret_cast<char const*>(data), size);
    size_t const split = bytes.find('\n');
    std::string const timeAnswer = bytes.substr(0, split);
    std::string const bindAnswer = split == std::string::npos ? std::string() : bytes.substr(split + 1);
    hx::test::runOn(thread, [&] {
        SmartPtr<hx::test::FakeRpcEndpoint> endpoint(new hx::test::FakeRpcEndpoint());
        auto repository = std::make_unique<service::ServiceRepository>();
        repository->registerType<service::OS_AbstractionServiceImpl>();
        SmartPtr<service::middleware::RpcEndpoint> attached = endpoint.get();
        repository->registerType<service::RpcServiceImpl>([attached](service::Service* made) {
            service::RpcServiceImpl::configure(made, attached, service::RpcServiceImpl::cDefaultTimeOutMs);
        });
        SmartPtr<service::RpcServiceImpl> rpc = repository->instance<service::RpcServiceImpl>();
        endpoint->change(false, true);
        hx::test::fuzzRequire(endpoint->calls.size() == 2);
        endpoint->answer(0, timeAnswer);
        (void)rpc->currentServerTime();
        endpoint->answer(1, bindAnswer);
        std::tuple<> none;
        bool const reads = service::middleware::detail::readArgs(bindAnswer, none);
        hx::test::fuzzRequire(rpc->isConnected() == reads);
        hx::test::fuzzRequire(rpc->connectionState()
            == (reads ? service::RpcServiceImpl::cConnected : service::RpcServiceImpl::cBindingName));
        (void)rpc->connectServerTime().toPosixValueMs();
        repository.reset();
    });
    return 0;
}
