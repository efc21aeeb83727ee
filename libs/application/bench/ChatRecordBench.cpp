// A chat's record on the server read whole (getRecord: every key split, every posting's JSON read
// into a new posting) at 1000 and 10000 postings, beside nlohmann-json parsing the same value
// texts into the same fields and keying them by time text and author. The chat reads the record
// this way on every change of it.
#include "domainmodel/session/ChatRecordOnServer.h"
#include "hx_test/Workers.h"
#include "time/LayerTimer.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using application::dm::ChatRecordOnServer;
using application::dm::Posting;

// Postings of four authors a millisecond apart, stored as the chat appends them.
application::dm::ServerDO::Values chatRecordValues(int64_t count)
{
    SmartPtr<ChatRecordOnServer> rows(new ChatRecordOnServer());
    for (int64_t i = 0; i < count; ++i) {
        application::dm::DateTime time(1700000000, 0);
        time.addMs(i);
        std::string const author = "Author " + std::to_string(i % 4);
        rows->append(SmartPtr<Posting>(new Posting(author, application::dm::CHAT, time, { "-1" },
            "UserIdentity~" + std::to_string(i % 4), "message number " + std::to_string(i))));
    }
    return rows->getPersistantValues();
}

hx::test::Worker& chatRecordWorker()
{
    static int const released = std::atexit([] { hx::time::LayerTimer::releaseSingleton(); });
    (void)released;
    static hx::test::Worker shared("chat bench");
    return shared;
}

// The calling thread's CPU time: on a loaded machine the wall time mostly waits for a core.
double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void ChatRecordGetRecord(benchmark::State& state)
{
    SmartPtr<ChatRecordOnServer> rows;
    hx::test::runOn(chatRecordWorker(), [&] {
        rows = new ChatRecordOnServer();
        rows->setIdentity("ChatRecordOnServer~bench");
        rows->combine(chatRecordValues(state.range(0)), "1.0");
    });
    double workerMs = 0;
    for (auto _ : state)
        hx::test::runOn(chatRecordWorker(), [&] {
            double const start = threadCpuMs();
            auto const& record = rows->getRecord();
            workerMs += threadCpuMs() - start;
            if (record.size() != size_t(state.range(0)))
                state.SkipWithError("postings left out");
            benchmark::DoNotOptimize(&record);
        });
    hx::test::runOn(chatRecordWorker(), [&] { rows = nullptr; });
    state.counters["worker_cpu_ms"] = benchmark::Counter(workerMs, benchmark::Counter::kAvgIterations);
}
// The work runs on the worker: its time is the wall time, its CPU time the counter.
BENCHMARK(ChatRecordGetRecord)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

struct PlainPosting {
    std::string version, type, author, text, time;
    std::vector<std::string> tokens;
    std::string authorIdentity;
};

void ChatRecordNlohmannParse(benchmark::State& state)
{
    application::dm::ServerDO::Values values;
    hx::test::runOn(chatRecordWorker(), [&] { values = chatRecordValues(state.range(0)); });
    for (auto _ : state) {
        std::map<std::pair<std::string, std::string>, PlainPosting> record;
        for (auto const& [key, text] : values) {
            nlohmann::json const p = nlohmann::json::parse(text);
            PlainPosting posting { p.at(0), p.at(1), p.at(2), p.at(3), p.at(4), p.at(5), p.at(6) };
            std::pair<std::string, std::string> entryKey { posting.time, posting.author };
            record[std::move(entryKey)] = std::move(posting);
        }
        benchmark::DoNotOptimize(&record);
    }
}
BENCHMARK(ChatRecordNlohmannParse)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
