// Local writes of a server object and the pushes they cause. A burst of 1000 writes in one task
// of the domain model's thread folds into one change notification, so the observer sends one
// push; "pushes" counts the store calls per burst. Beside it the plain reference: the same 1000
// writes into a std::map, what the writes cost without the pending sets and the notification.
#include "hx_test/RecordingServerCalls.h"
#include "hx_test/Workers.h"

#include "domainmodel/ServerDO.h"
#include "network/KeyValueService.h"
#include "service/ServerDO_Repository.h"
#include "service/ServiceRepository.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

int const cWrites = 1000;

class Note : public application::dm::ServerDO {
public:
    static std::string type() { return "Note"; }
    std::string getType() const override { return type(); }
};

// Keys and values made once, so both sides time the writes alone.
std::vector<std::pair<std::string, std::string>> const& writes(int round)
{
    static std::vector<std::vector<std::pair<std::string, std::string>>> const rounds = [] {
        std::vector<std::vector<std::pair<std::string, std::string>>> all(2);
        for (int r = 0; r < 2; ++r)
            for (int i = 0; i < cWrites; ++i)
                all[r].emplace_back("key" + std::to_string(i % 100), std::to_string(r) + "-" + std::to_string(i));
        return all;
    }();
    return rounds[size_t(round % 2)];
}

void ServerObjectBurstOfWrites(benchmark::State& state)
{
    hx::test::Worker thread { "domain model" };
    SmartPtr<hx::test::RecordingServerCalls> server;
    std::unique_ptr<service::ServiceRepository> services;
    std::unique_ptr<application::service::ServerDO_Repository> repo;
    SmartPtr<application::dm::ServerDO> note;
    hx::test::runOn(thread, [&] {
        server = new hx::test::RecordingServerCalls();
        services = std::make_unique<service::ServiceRepository>();
        services->registerType("RpcService", server.get());
        services->registerType<service::KeyValueService>();
        repo = std::make_unique<application::service::ServerDO_Repository>(nullptr, services.get());
        repo->creator().registerType<Note>();
        repo->find(
            application::dm::Identity("Note~bench"),
            [&](SmartPtr<application::dm::DomainObject> const& found) {
                note = hx::smart_ptr::static_pointer_cast<application::dm::ServerDO>(found);
            },
            nullptr);
        server->calls[0].onResult(R"([[["$type","Note"],["$version","1.0"]]])");
    });
    hx::test::runOn(thread, [] {});
    if (!note) {
        state.SkipWithError("no object");
        return;
    }
    size_t sent = 0;
    int round = 0;
    for (auto _ : state) {
        auto const& burst = writes(round++);
        size_t before = 0;
        hx::test::runOn(thread, [&] {
            before = server->calls.size();
            for (auto const& [key, value] : burst)
                note->setKey(key, value);
        });
        // The push runs in the notification task that the burst posted.
        hx::test::runOn(thread, [&] {
            sent += server->calls.size() - before;
            // Confirmed, as the store would, so the pending sets start empty again.
            server->calls.back().onResult("[]");
        });
    }
    state.counters["pushes"] = benchmark::Counter(double(sent) / double(state.iterations()));
    hx::test::runOn(thread, [&] {
        note = nullptr;
        repo.reset();
        services.reset();
        server = nullptr;
    });
}
BENCHMARK(ServerObjectBurstOfWrites)->UseRealTime();

void StdMapBurstOfWrites(benchmark::State& state)
{
    std::map<std::string, std::string> values;
    int round = 0;
    for (auto _ : state) {
        for (auto const& [key, value] : writes(round++))
            values[key] = value;
        benchmark::DoNotOptimize(values);
    }
}
BENCHMARK(StdMapBurstOfWrites)->UseRealTime();

} // namespace
