/*
 * Builds and tears down a domain model on its own thread. start assembles forward, endpoint and
 * builder in one posted step, then polls until the RPC service has a home; stop undoes this in
 * reverse. mBuilder doubles as the mark that the model is up, which start, stop and rpc test.
 */
#include "PeerModel.h"

#include "Commands.h"
#include "PeerScreen.h"
#include "RunThere.h"

#include "hx_test/FakeNetworkLink.h"

#include "StartVocabulary.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/factories/DM_Builder.h"
#include "domainmodel/user/Supporter.h"
#include "rpc/ConnectionOverSocks5Factory.h"
#include "rpc/RpcEndpointOverTransportLayer.h"
#include "rpc/RpcService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "transport/Url.h"

#include <chrono>
#include <thread>

namespace testpeer {

PeerModel::PeerModel() = default;

PeerModel::~PeerModel()
{
    stop();
}

std::pair<hx::ErrorID, std::string> PeerModel::start(uint16_t socksPort, std::string const& rpcAddress)
{
    if (mBuilder)
        return { hx::sl_WrongState, {} };
    run([&] {
        // The channel factory and the endpoint get this forward as a bare pointer, so mForward is
        // kept until stop has dropped the endpoint.
        mForward = new hx::test::FakeNetworkLink(sl::Url::createFromServerAndPort("127.0.0.1", socksPort));
        std::unique_ptr<::service::middleware::JSON_ChannelFactory> channels(
            new ::service::middleware::ConnectionOverSocks5Factory(sl::Url(rpcAddress), mForward.get()));
        mEndpoint = new ::service::middleware::RpcEndpointOverTransportLayer(
            mForward.get(), channels, application::dm::DM_Builder::cRpcTimeOutMs);
        mBuilder = std::make_unique<application::dm::DM_Builder>();
        mBuilder->build(mEndpoint.get(), tavolux::STARTED_BY_USER_AS_INTERACTIVE);
        // The peer shares its screen over the object protocol, not by a VNC server of its own.
        PeerScreen::enterInto(*mBuilder->mServiceRepository);
        // Made now: the RPC service binds the home once the channel is up.
        mBuilder->mServiceRepository->instance<::service::RpcService>();
        // The endpoint asks for its channel at the change.
        mForward->set(true);
    });
    auto const until = std::chrono::steady_clock::now() + cHandlerBound;
    std::string home;
    while (home.empty() && std::chrono::steady_clock::now() < until) {
        // Each look is a short task of its own, which leaves the model's thread free between looks
        // to bring the connection up. The sleep of 20 ms keeps the loop from spinning.
        run([&] {
            SmartPtr<::service::RpcService> const service = rpc();
            if (service && service->isConnected())
                home = service->home();
        });
        if (home.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (home.empty()) {
        // Clears the half-started model, so that a later start is not refused with sl_WrongState.
        stop();
        return { hx::sl_TimeOut, {} };
    }
    return { hx::NoError, home };
}

void PeerModel::stop()
{
    if (!mBuilder)
        return;
    run([&] {
        mObjects.clear();
        // The builder goes before the endpoint it was built on, and the endpoint before its
        // forward.
        mBuilder->demolish({});
        mBuilder.reset();
        mEndpoint = nullptr;
        mForward = nullptr;
    });
}

void PeerModel::run(std::function<void()> const& body)
{
    runThere(postTo(mThread), body);
}

application::service::DO_Repository& PeerModel::facade() const
{
    // Needs a started model, as mBuilder is dereferenced unchecked; the commands ask
    // refusedWithoutModel first.
    return *mBuilder->mObjectRepository;
}

::service::ServiceRepository& PeerModel::services() const
{
    return *mBuilder->mServiceRepository;
}

SmartPtr<::service::RpcService> PeerModel::rpc() const
{
    // Null before start and after stop, unlike facade and services.
    return mBuilder ? mBuilder->mServiceRepository->instance<::service::RpcService>() : nullptr;
}

SmartPtr<application::dm::Supporter> publishedSupporter(PeerModel& model)
{
    auto const found = model.objects().find(cPublishedSupporterKey);
    // Also null when the object kept under the key is not a Supporter.
    return found == model.objects().end()
        ? nullptr
        : hx::smart_ptr::dynamic_pointer_cast<application::dm::Supporter>(found->second);
}

} // namespace testpeer
