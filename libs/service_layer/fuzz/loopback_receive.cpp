// Fuzz target of the loopback service's answers to a peer's calls: the first byte picks
// "loopback::echo", "loopback::echo_wo_args" or "loopback::echoMultiple", the rest is the call's
// params text as it came from the peer. Every call ends exactly once: echo and echo_wo_args with
// one result or one error, echoMultiple with at most the capped number of results and then one
// error; every result reads back (with the program's own reader) as the text the call carried.
#include "echo/LoopbackService.h"

#include "hx_test/FuzzWorker.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    static char const* const cMethods[] = { "loopback::echo", "loopback::echo_wo_args", "loopback::echoMultiple" };
    int const method = data[0] % 3;
    std::string const params(reinterpret_cast<char const*>(data) + 1, size - 1);
    service::middleware::RpcReceiver receiver;
    service::LoopbackService::registerReceivers(receiver);
    uint32_t results = 0;
    uint32_t failures = 0;
    bool resultAfterFailure = false;
    receiver.invoke(
        cMethods[method], "peer", params,
        [&](std::string const& text) {
            resultAfterFailure |= failures > 0;
            ++results;
            if (method == 1) {
                hx::test::fuzzRequire(text == "[]");
                return;
            }
            std::tuple<std::string> sent;
            std::tuple<std::string> echoed;
            hx::test::fuzzRequire(service::middleware::detail::readArgs(params, sent));
            hx::test::fuzzRequire(service::middleware::detail::readArgs(text, echoed));
            hx::test::fuzzRequire(echoed == sent);
        },
        [&](hx::ErrorID) { ++failures; });
    hx::test::fuzzRequire(!resultAfterFailure);
    if (method == 2)
        hx::test::fuzzRequire(failures == 1 && results <= service::LoopbackService::cMaxEchoAnswers);
    else
        hx::test::fuzzRequire(results + failures == 1);
    return 0;
}
