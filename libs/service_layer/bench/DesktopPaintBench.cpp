// Painting a whole 1920 x 1080 desktop: a flush of the desktop painting layer after the whole
// desktop was invalidated, with 24 windows in three rows (opaque fills, a quarter of them blended
// with transparency 96, each with an opaque child overhanging it), beside memcpy of the same
// 8 MB of pixels in the same run. Items are pixels.
#include "applicationsharing/WindowContentRMI.h"
#include "applicationsharing/WindowManagerPainting.h"
#include "applicationsharing/WindowManagerRMI.h"
#include "applicationsharing/WindowNodePainting.h"
#include "applicationsharing/WindowNodeRMI.h"
#include "graphic/Bitmap.h"
#include "graphic/Region.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int cWidth = 1920;
constexpr int cHeight = 1080;

struct BenchStore;
using BenchNode = service::WindowNodePainting<service::WindowNodeRMI<BenchStore>>;
using BenchManager = service::WindowManagerPainting<service::WindowManagerRMI<BenchStore>>;

struct BenchStore {
    using WindowManager = BenchManager;
    using WindowEmfContent = service::WindowContentRMI;
    using WindowBmpContent = service::WindowContentRMI;
    using WindowNode = BenchNode;
};

SmartPtr<BenchNode> window(int x, int y, int w, int h, unsigned int fill, int zLevel)
{
    SmartPtr<BenchNode> node(new BenchNode());
    hx::threading::ScopedWriteLock lock(node.get());
    node->m_properties.m_windowRegion.Reset(hx::Rect { 0, 0, w, h });
    node->m_properties.m_position = hx::Point { x, y };
    node->m_properties.m_fillColor = fill;
    node->m_properties.m_showState = service::SHOW_SHAPE;
    node->m_properties.mZLevel = zLevel;
    return node;
}

void DesktopFullRepaint(benchmark::State& state)
{
    SmartPtr<BenchManager> manager(new BenchManager());
    SmartPtr<BenchNode> root = window(0, 0, cWidth, cHeight, 0x00204060, 0);
    for (int i = 0; i < 24; ++i) {
        SmartPtr<BenchNode> w = window(40 + (i % 8) * 230, 60 + (i / 8) * 330, 300, 280, 0x00100000u * unsigned(i), i);
        if (i % 4 == 3) {
            service::applicationsharing::ColorFilterUrpAdapter filter;
            filter.alphaOffset = 96;
            filter.offsetActive = true;
            w->OnSetColorFilterEvent(filter);
        }
        SmartPtr<BenchNode> child = window(200, 200, 150, 120, 0x0000FF00u + unsigned(i), 0);
        w->OnAddChildEvent(child);
        root->OnAddChildEvent(w);
    }
    bool autoBackground = false;
    unsigned int background = 0;
    manager->OnAddDesktopEvent("Main", root, autoBackground, background);
    manager->OnSelectDesktopEvent("Main");
    manager->flushDesktopUpdates();
    unsigned int fill = 0x00204060;
    for (auto _ : state) {
        // A fill colour change invalidates the whole desktop node.
        root->OnSetFillColorEvent(++fill);
        manager->flushDesktopUpdates();
    }
    // 1 when the last flush really repainted the desktop with its last fill colour.
    state.counters["repainted"] = manager->GetBitmap()->getPixel(5u, 5u) == fill ? 1 : 0;
    state.SetItemsProcessed(state.iterations() * cWidth * cHeight);
    state.SetBytesProcessed(state.iterations() * cWidth * cHeight * 4);
}
BENCHMARK(DesktopFullRepaint)->Unit(benchmark::kMillisecond);

void MemcpyFullDesktop(benchmark::State& state)
{
    std::vector<uint32_t> from(size_t(cWidth) * cHeight, 0x00204060);
    std::vector<uint32_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(to.data());
    state.SetItemsProcessed(state.iterations() * cWidth * cHeight);
    state.SetBytesProcessed(state.iterations() * cWidth * cHeight * 4);
}
BENCHMARK(MemcpyFullDesktop)->Unit(benchmark::kMillisecond);

} // namespace
