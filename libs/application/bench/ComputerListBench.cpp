// A company's computer list of 5000 entries read whole (assignedComputers: every entry's JSON
// parsed and checked, then ordered by assignment time) beside nlohmann-json parsing the same 5000
// values into the same fields and ordering them. Every query of the list reads it this way.
#include "domainmodel/authentication/AssignedComputers.h"
#include "hx_test/Workers.h"
#include "time/LayerTimer.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using application::dm::AssignedComputer;
using application::dm::AssignedComputers;

int const cEntries = 5000;

// The list's keys: entries in five folders, assigned a second apart in reverse key order.
application::dm::ServerDO::Values listValues()
{
    application::dm::ServerDO::Values values;
    for (int i = 0; i < cEntries; ++i) {
        SmartPtr<AssignedComputer> entry(new AssignedComputer());
        entry->mComputerIdentity = application::dm::ComputerIdentity("mac-" + std::to_string(i));
        entry->mHierarchy = { "Customers", "Region " + std::to_string(i % 5) };
        entry->mAssignedAt = application::dm::DateTime(1700000000 + (cEntries - i), uint32_t(i % 1000));
        entry->mIoDevicePolicy = 17;
        entry->mAccessPolicy = 1;
        entry->mSessionEndPolicy = i % 3;
        values.emplace("AssignedComputer~Computer{TILDE}mac-" + std::to_string(i), entry->asJsonString());
    }
    return values;
}

hx::test::Worker& worker()
{
    static int const released = std::atexit([] { hx::time::LayerTimer::releaseSingleton(); });
    (void)released;
    static hx::test::Worker shared("bench");
    return shared;
}

void ReadAssignedComputers5000(benchmark::State& state)
{
    SmartPtr<AssignedComputers> list;
    hx::test::runOn(worker(), [&] {
        list = new AssignedComputers();
        list->setIdentity("AssignedComputers~A1");
        list->combine(listValues(), "1.0");
    });
    for (auto _ : state)
        hx::test::runOn(worker(), [&] {
            auto const entries = list->assignedComputers();
            if (entries.size() != size_t(cEntries))
                state.SkipWithError("entries left out");
            benchmark::DoNotOptimize(entries.data());
        });
    hx::test::runOn(worker(), [&] { list = nullptr; });
}
// The work runs on the worker: its time is the wall time.
BENCHMARK(ReadAssignedComputers5000)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Plain {
    std::string computer, text1, text2, text3;
    std::vector<std::string> folder;
    std::string assignedAt;
    int io, access, sessionEnd;
    std::pair<std::string, std::string> pair;
};

void NlohmannParse5000(benchmark::State& state)
{
    application::dm::ServerDO::Values const values = listValues();
    for (auto _ : state) {
        std::vector<Plain> entries;
        entries.reserve(values.size());
        for (auto const& [key, text] : values) {
            nlohmann::json const e = nlohmann::json::parse(text).at(0);
            entries.push_back({ e.at(1), e.at(2), e.at(3), e.at(8), e.at(4), e.at(5), e.at(6), e.at(7), e.at(10),
                { e.at(11).at(0).at(0), e.at(11).at(0).at(1) } });
        }
        // The wire time sorts as text within one zone and format.
        std::stable_sort(
            entries.begin(), entries.end(), [](Plain const& a, Plain const& b) { return a.assignedAt < b.assignedAt; });
        benchmark::DoNotOptimize(entries.data());
    }
}
BENCHMARK(NlohmannParse5000)->Unit(benchmark::kMillisecond);

} // namespace
