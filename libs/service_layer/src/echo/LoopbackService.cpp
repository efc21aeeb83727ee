#include "echo/LoopbackService.h"

#include "FullLog.h"

#include <algorithm>

namespace service {

using middleware::decodeNotification;
using middleware::decodeResult;
using middleware::encodeArgs;
using middleware::OnFailure;
using middleware::OnResult;

namespace {

constexpr char cEcho[] = "loopback::echo";

// An empty callback is skipped.
template <class F> auto ifSet(F const& callback)
{
    return [callback](auto const&... values) {
        if (callback)
            callback(values...);
    };
}

} // namespace

LoopbackService::~LoopbackService() = default;

void LoopbackService::onCreationDone()
{
    Service::onCreationDone();
    mRpc = instance<RpcService>();
    if (mRpc)
        registerReceivers(mRpc->rcv());
}

void LoopbackService::registerReceivers(middleware::RpcReceiver& receiver)
{
    receiver.registerReceiver<std::string>(
        cEcho, [](std::string const&, std::string const& text, OnResult const& onResult, OnFailure const& onError) {
            onEchoRequest(text, onResult, onError);
        });
    receiver.registerReceiver<>(
        "loopback::echo_wo_args", [](std::string const&, OnResult const& onResult, OnFailure const& onError) {
            onEchoRequest_wo_Args(onResult, onError);
        });
    receiver.registerReceiver<std::string, uint32_t>("loopback::echoMultiple",
        [](std::string const&, std::string const& text, uint32_t count, OnResult const& onResult,
            OnFailure const& onError) { onEchoMultipleRequest(text, count, onResult, onError); });
}

void LoopbackService::onEchoRequest(std::string const& text, OnResult const& onResult, OnFailure const&)
{
    onResult(encodeArgs(text));
}

void LoopbackService::onEchoRequest_wo_Args(OnResult const& onResult, OnFailure const&)
{
    onResult(encodeArgs());
}

void LoopbackService::onEchoMultipleRequest(
    std::string const& text, uint32_t count, OnResult const& onResult, OnFailure const& onError)
{
    // A peer's count must not make us write without end.
    if (count > cMaxEchoAnswers)
        HX_LOG(LogWarning) << "echoMultiple asked for " << count << " answers; sending " << cMaxEchoAnswers
                           << std::endl;
    std::string const answer = encodeArgs(text);
    for (uint32_t i = 0; i < std::min(count, cMaxEchoAnswers); ++i)
        onResult(answer);
    onError(hx::sl_EndOfStream);
}

void LoopbackService::echo(OnEcho const& onSuccess, OnFailure const& onFailure)
{
    mRpc->rpc2server(cEcho, encodeArgs(), decodeResult<>(ifSet(onSuccess), onFailure), onFailure);
}

void LoopbackService::echo(std::string const& text, OnText const& onSuccess, OnFailure const& onFailure)
{
    mRpc->rpc2server(cEcho, encodeArgs(text), decodeResult<std::string>(ifSet(onSuccess), onFailure), onFailure);
}

void LoopbackService::echo(
    std::string const& text1, std::string const& text2, OnTwoTexts const& onSuccess, OnFailure const& onFailure)
{
    mRpc->rpc2server(cEcho, encodeArgs(text1, text2),
        decodeResult<std::string, std::string>(ifSet(onSuccess), onFailure), onFailure);
}

void LoopbackService::echo(Map const& map, OnMap const& onSuccess, OnFailure const& onFailure)
{
    mRpc->rpc2server(cEcho, encodeArgs(map), decodeResult<Map>(ifSet(onSuccess), onFailure), onFailure);
}

void LoopbackService::echoMultiple(
    std::string const& text, uint32_t count, OnText const& onSuccess, OnFailure const& onFailure)
{
    mRpc->res2server("loopback::echoMultiple", encodeArgs(text, count),
        decodeNotification<std::string>(ifSet(onSuccess)), onFailure);
}

void LoopbackService::echo2client(std::string const& target, OnEcho const& onSuccess, OnFailure const& onFailure)
{
    mRpc->rpc2client(middleware::Addr(target, "loopback", "echo_wo_args"), encodeArgs(),
        decodeResult<>(ifSet(onSuccess), onFailure), onFailure);
}

void LoopbackService::rpc(
    std::string const& method, std::string const& params, OnResult const& onSuccess, OnFailure const& onFailure)
{
    mRpc->rpc2server(method, params, onSuccess, onFailure);
}

void LoopbackService::res(
    std::string const& method, std::string const& params, OnResult const& onSuccess, OnFailure const& onFailure)
{
    mRpc->res2server(method, params, onSuccess, onFailure);
}

} // namespace service
