// A support request with 100 clients takes 1000 writes; every write rebuilds its client list (each
// client's JSON read through the message reader) and its four owner caches before it returns.
// Beside it, nlohmann-json parsing the same 100 client texts 1000 times and nothing else: the
// floor of a rebuild that reads every client again.
#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "hx_test/Workers.h"
#include "time/LayerTimer.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using application::dm::ClientInInquiryDescription;
using application::dm::Inquiry;

int const cClients = 100;
int const cWrites = 1000;

// The clients' records and, for every other one, its presence.
Inquiry::Values inquiryClientValues()
{
    Inquiry::Values values;
    for (int i = 0; i < cClients; ++i) {
        SmartPtr<ClientInInquiryDescription> client(new ClientInInquiryDescription());
        auto& user = *client->lastingUserDescription();
        user.mUserIdentity = application::dm::UserIdentity("home" + std::to_string(i) + "/LoggedOnUser~u");
        user.mComputerIdentity = application::dm::ComputerIdentity("pc" + std::to_string(i));
        user.mUserType = "LoggedOnUser";
        user.mLogonPath = "pc" + std::to_string(i) + "/erika";
        user.mDisplayName = "Erika " + std::to_string(i);
        user.mUuid = application::dm::UUID("uuid" + std::to_string(1000 + i));
        client->initialJoinDateTime(application::dm::DateTime(1700000000 + i, uint32_t(i)));
        client->joinReason(application::dm::JoinByClientVeryFirstTime);
        values.emplace(client->key(), client->storedText());
        if (i % 2 == 0)
            values.emplace(client->presenceKey(), std::string(user.mUserIdentity));
    }
    return values;
}

hx::test::Worker& inquiryBenchWorker()
{
    static int const released = std::atexit([] { hx::time::LayerTimer::releaseSingleton(); });
    (void)released;
    static hx::test::Worker shared("bench");
    return shared;
}

void InquiryWritesWith100Clients(benchmark::State& state)
{
    SmartPtr<Inquiry> inquiry;
    hx::test::runOn(inquiryBenchWorker(), [&] {
        inquiry = new Inquiry();
        inquiry->setIdentity("Inquiry~bench");
        inquiry->combine(inquiryClientValues(), "1.0");
    });
    for (auto _ : state)
        hx::test::runOn(inquiryBenchWorker(), [&] {
            for (int i = 0; i < cWrites; ++i)
                inquiry->setPersistantKey("DescriptionTitle", std::to_string(i));
            if (inquiry->getClients().size() != size_t(cClients))
                state.SkipWithError("clients left out");
        });
    hx::test::runOn(inquiryBenchWorker(), [&] { inquiry = nullptr; });
}
// The work runs on the worker: its time is the wall time.
BENCHMARK(InquiryWritesWith100Clients)->Unit(benchmark::kMillisecond)->UseRealTime();

void NlohmannParse100ClientTexts(benchmark::State& state)
{
    std::vector<std::string> texts;
    for (auto const& [key, text] : inquiryClientValues())
        if (key.rfind("ClientInInquiryDescription~", 0) == 0)
            texts.push_back(text);
    for (auto _ : state)
        for (int i = 0; i < cWrites; ++i)
            for (std::string const& text : texts) {
                nlohmann::json const client = nlohmann::json::parse(text);
                benchmark::DoNotOptimize(client.at(0).at(2).get_ref<std::string const&>().data());
            }
}
BENCHMARK(NlohmannParse100ClientTexts)->Unit(benchmark::kMillisecond);

} // namespace
