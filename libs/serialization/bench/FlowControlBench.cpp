// Flow control's bookkeeping per acknowledged package, beside the plain model of its algorithm
// (each search a walk over the records) on the same input: bursts of N packages sent at once,
// then acknowledged in order as a link of one millisecond per package would, each burst sent once
// the one before it was acknowledged. The counter is the time per package: its send recorded and
// its acknowledgement matched, measured, logged nowhere and cleaned up.
#include "FlowControlModel.h"
#include "transport/Channels/FlowControl.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

hx::time::DateTime at(int64_t ms)
{
    return hx::time::DateTime(ms / 1000, static_cast<uint32_t>(ms % 1000));
}

template <typename Flow> void acknowledgedBursts(benchmark::State& state, Flow& flow, int64_t& nowMs)
{
    auto const burst = static_cast<uint16_t>(state.range(0));
    // One fast round trip first: the clock is synchronised (the peer's clock is ours).
    flow.recordOutgoingPackage(sl::PRIORITY_LEVEL_5, 0, 100);
    nowMs += 2;
    flow.recordIncomingReceipt(0, at(nowMs - 1));
    uint16_t nextId = 1;
    std::vector<uint16_t> ids(burst);
    for (auto _ : state) {
        int64_t const sentMs = ++nowMs;
        for (uint16_t& id : ids) {
            id = nextId;
            nextId = nextId >= 65534 ? 0 : static_cast<uint16_t>(nextId + 1);
            flow.recordOutgoingPackage(sl::PRIORITY_LEVEL_5, id, 1400);
        }
        for (uint16_t i = 0; i < burst; ++i) {
            nowMs = sentMs + 10 + i;
            flow.recordIncomingReceipt(ids[i], at(sentMs + 5 + i));
        }
    }
    benchmark::DoNotOptimize(flow.currentBandwidth());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * burst);
    state.counters["per_package"] = benchmark::Counter(
        static_cast<double>(burst), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void FlowControlBursts(benchmark::State& state)
{
    int64_t nowMs = 1700000000000;
    sl::FlowControl flow(0, [&nowMs] { return at(nowMs); });
    acknowledgedBursts(state, flow, nowMs);
}
BENCHMARK(FlowControlBursts)->Arg(16)->Arg(256)->Arg(4096);

void FlowModelBursts(benchmark::State& state)
{
    int64_t nowMs = 1700000000000;
    flow_model::FlowModel flow([&nowMs] { return at(nowMs); }, false);
    acknowledgedBursts(state, flow, nowMs);
}
BENCHMARK(FlowModelBursts)->Arg(16)->Arg(256)->Arg(4096);

} // namespace
