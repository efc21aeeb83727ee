// Distributed objects beside plain work on the same content, in the same run:
// - the JSON text of a published object (asJsonString) beside nlohmann-json building and dumping
//   the same array;
// - a list find of 100 addresses of other processes, counted: the store calls it makes beside the
//   100 subscriptions it needs (each new copy observer also makes every own entry be written again).
#include "domainmodel/DistributedDO.h"
#include "hx_test/Workers.h"
#include "network/KeyValueService.h"
#include "presentation/Message.h"
#include "rpc/RpcService.h"
#include "service/DistributedDO_Repository.h"
#include "service/ServiceRepository.h"
#include "time/LayerTimer.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

// A session-like object: a name, a state, a start time in milliseconds and its participants.
class Sample : public application::dm::DistributedDO {
public:
    static std::string type() { return "Sample"; }
    std::string getType() const override { return type(); }
    void serialize(sl::Message& message) const override
    {
        sl::Message::WriteComplexType record(message, "Sample");
        message.WriteString(mName);
        message.WriteSignedInt(mState);
        message.WriteUnsignedLong(mStartMs);
        sl::RpcProperty<std::vector<std::string>>::serialize(message, const_cast<std::vector<std::string>*>(&mUsers));
    }

    std::string mName = "Support session 4711";
    int mState = 2;
    unsigned long mStartMs = 1700000000123ul;
    std::vector<std::string> mUsers { "User~supporter-1", "User~client-7", "User~observer-3", "User~observer-4" };
};

void AsJsonString(benchmark::State& state)
{
    SmartPtr<Sample> const sample(new Sample());
    size_t bytes = 0;
    for (auto _ : state) {
        std::string const text = sample->asJsonString();
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(AsJsonString);

void NlohmannSameArray(benchmark::State& state)
{
    SmartPtr<Sample> const sample(new Sample());
    nlohmann::json const once = nlohmann::json::array(
        { nlohmann::json::array({ sample->mName, sample->mState, sample->mStartMs, sample->mUsers }) });
    if (once.dump() != sample->asJsonString())
        state.SkipWithError("the two texts differ");
    size_t bytes = 0;
    for (auto _ : state) {
        nlohmann::json const record
            = nlohmann::json::array({ sample->mName, sample->mState, sample->mStartMs, sample->mUsers });
        std::string const text = nlohmann::json::array({ record }).dump();
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(NlohmannSameArray);

// Counts the server calls; connected, never answers.
class CountingCalls : public service::RpcService {
public:
    void rpc2server(std::string const& method, std::string const&, service::middleware::OnResult const&,
        service::middleware::OnFailure const&) override
    {
        ++calls;
        subscriptions += method == "kvs::subscribe";
    }
    void res2server(std::string const& method, std::string const&, service::middleware::OnResult const&,
        service::middleware::OnFailure const&) override
    {
        ++calls;
        subscriptions += method == "kvs::subscribe";
    }
    void rpc2client(service::middleware::Addr const&, std::string const&, service::middleware::OnResult const&,
        service::middleware::OnFailure const&) override
    {
    }
    void res2client(service::middleware::Addr const&, std::string const&, service::middleware::OnResult const&,
        service::middleware::OnFailure const&) override
    {
    }
    bool isConnected() const override { return true; }
    std::string home() const override { return "bench"; }
    bool isConnecting() const override { return false; }
    hx::time::DateTime currentServerTime() const override { return {}; }
    hx::time::DateTime connectServerTime() const override { return {}; }
    uint32_t sentMsgs() const override { return 0; }
    uint32_t recMsgs() const override { return 0; }
    void setTimeOutMs(uint32_t) override { }
    service::middleware::RpcReceiver& rcv() override { return mReceiver; }

    uint64_t calls = 0;
    uint64_t subscriptions = 0;

private:
    service::middleware::RpcReceiver mReceiver;
};

// One list find of 100 foreign addresses by a repository that publishes 3 own objects.
void ListFindOf100Addresses(benchmark::State& state)
{
    // The repository's renewal runs on the layer timer, whose thread must end before the statics.
    static int const released = std::atexit([] { hx::time::LayerTimer::releaseSingleton(); });
    (void)released;
    hx::test::Worker worker("bench");
    uint64_t calls = 0;
    uint64_t subscriptions = 0;
    for (auto _ : state) {
        SmartPtr<CountingCalls> rpc;
        std::unique_ptr<service::ServiceRepository> services;
        std::unique_ptr<application::service::DistributedDO_Repository> repository;
        uint64_t before = 0;
        hx::test::runOn(worker, [&] {
            rpc = new CountingCalls();
            services = std::make_unique<service::ServiceRepository>();
            services->registerType(CountingCalls::cServiceName, rpc);
            services->registerType<service::KeyValueService>();
            repository = std::make_unique<application::service::DistributedDO_Repository>(nullptr, services.get());
            repository->creator().registerType<Sample>();
            for (int i = 0; i < 3; ++i)
                repository->create(Sample::type());
            std::deque<application::dm::Identity> addresses;
            for (int i = 0; i < 100; ++i)
                addresses.emplace_back("other/Sample~" + std::to_string(i));
            before = rpc->calls;
            repository->find(addresses, [](application::service::DistributedDO_Repository::ObjectList const&) {});
        });
        // The change notifications the new observers raised, and the writes they cause.
        hx::test::runOn(worker, [] {});
        hx::test::runOn(worker, [] {});
        hx::test::runOn(worker, [&] {
            calls += rpc->calls - before;
            subscriptions += rpc->subscriptions;
            repository.reset();
            services.reset();
            rpc = nullptr;
        });
    }
    state.counters["store_calls"] = benchmark::Counter(double(calls), benchmark::Counter::kAvgIterations);
    state.counters["subscriptions"] = benchmark::Counter(double(subscriptions), benchmark::Counter::kAvgIterations);
}
BENCHMARK(ListFindOf100Addresses)->Unit(benchmark::kMicrosecond);

} // namespace
