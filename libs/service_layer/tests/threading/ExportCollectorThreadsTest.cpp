// A change collector fed by records on several event threads while a layer's pass reads and resets
// it on another: every reported change is counted exactly once across the passes.
#include "applicationsharing/ExportInterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace export_collector_threads_test {

TEST(ExportCollectorThreads, EveryReportIsCountedOnceAcrossConcurrentPasses)
{
    using service::ExportInterface;
    SmartPtr<ExportInterface::ChangeCollector> collector(new ExportInterface::ChangeCollector());
    SmartPtr<ExportInterface::IsValid> validity(new ExportInterface::IsValid());
    ExportInterface own(collector.get(), validity);
    constexpr int cThreads = 4;
    constexpr int cReports = 2000;
    std::atomic<int> running { cThreads };
    std::vector<std::thread> reporters;
    for (int t = 0; t < cThreads; ++t) {
        reporters.emplace_back([&, t] {
            ExportInterface record;
            record.ConnectEvents(own);
            record.UpdateVisibleWindowRegion({ t * 10, 0 }, hx::Region(), hx::Region(), hx::Region(), 0,
                service::applicationsharing::ColorFilterUrpAdapter(), true);
            for (int i = 0; i < cReports; ++i) {
                record.AddInvalidRect(hx::Rect { t * 10, i % 50, t * 10 + 5, i % 50 + 1 });
                record.RequestRegionUpdate();
            }
            --running;
        });
    }
    uint64_t content = 0;
    uint64_t regions = 0;
    hx::Region seen;
    while (running.load() > 0) {
        hx::Region pass;
        content += collector->GetAndResetContentChange(&pass);
        regions += collector->GetAndResetRegionChange();
        seen.AssignUnion(pass);
    }
    for (std::thread& reporter : reporters)
        reporter.join();
    hx::Region last;
    content += collector->GetAndResetContentChange(&last);
    regions += collector->GetAndResetRegionChange();
    seen.AssignUnion(last);
    EXPECT_EQ(content, uint64_t(cThreads) * cReports);
    EXPECT_EQ(regions, uint64_t(cThreads) * cReports);
    EXPECT_EQ(seen.GetRgnBox(), (hx::Rect { 0, 0, (cThreads - 1) * 10 + 5, 50 }));
}

} // namespace export_collector_threads_test
