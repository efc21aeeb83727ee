// service::LoopbackService: this program's end of the echo protocol that the server and every
// client speak over JSON-RPC. It answers the peers' "loopback::echo", "loopback::echo_wo_args" and
// "loopback::echoMultiple" on the RPC service's receiver table, and offers echo calls to the server
// (and one to another client) with typed success callbacks. "echoMultiple" answers at most
// cMaxEchoAnswers times, however large the peer's count.
//
// Kept in the service repository as "LoopbackService"; its receivers are registered when it is made.
// Calls are made on the service's thread (the RPC service's); the callbacks, and the handlers of
// the peers' calls, run on the thread on which the endpoint delivers, and touch no member. A result
// that does not hold the expected values ends the call with sl_DataContentError.
#pragma once

#include "rpc/RpcReceiver.h"
#include "rpc/RpcService.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace service {

class LoopbackService : public Service {
public:
    static constexpr char const* cServiceName = "LoopbackService";
    // The most answers one "echoMultiple" call gets before its end.
    static constexpr uint32_t cMaxEchoAnswers = 1000;

    using Map = std::map<std::string, std::string>;
    using OnEcho = std::function<void()>;
    using OnText = std::function<void(std::string const&)>;
    using OnTwoTexts = std::function<void(std::string const&, std::string const&)>;
    using OnMap = std::function<void(Map const&)>;

    ~LoopbackService() override;

    // Takes the RPC service and registers the three handlers on its receiver table.
    void onCreationDone() override;

    void echo(OnEcho const& onSuccess, middleware::OnFailure const& onFailure);
    void echo(std::string const& text, OnText const& onSuccess, middleware::OnFailure const& onFailure);
    void echo(std::string const& text1, std::string const& text2, OnTwoTexts const& onSuccess,
        middleware::OnFailure const& onFailure);
    void echo(Map const& map, OnMap const& onSuccess, middleware::OnFailure const& onFailure);
    // Once per answer, then one failure (sl_EndOfStream from a peer that answered every one).
    void echoMultiple(
        std::string const& text, uint32_t count, OnText const& onSuccess, middleware::OnFailure const& onFailure);
    // "loopback::echo_wo_args" at the endpoint bound under `target`.
    void echo2client(std::string const& target, OnEcho const& onSuccess, middleware::OnFailure const& onFailure);
    // Calls to the server with the params and results as texts, unchanged.
    void rpc(std::string const& method, std::string const& params, middleware::OnResult const& onSuccess,
        middleware::OnFailure const& onFailure);
    void res(std::string const& method, std::string const& params, middleware::OnResult const& onSuccess,
        middleware::OnFailure const& onFailure);

    // The peers' calls, as registered; any thread.
    static void registerReceivers(middleware::RpcReceiver& receiver);
    static void onEchoRequest(
        std::string const& text, middleware::OnResult const& onResult, middleware::OnFailure const& onError);
    static void onEchoRequest_wo_Args(middleware::OnResult const& onResult, middleware::OnFailure const& onError);
    static void onEchoMultipleRequest(std::string const& text, uint32_t count, middleware::OnResult const& onResult,
        middleware::OnFailure const& onError);

private:
    SmartPtr<RpcService> mRpc;
};

} // namespace service
