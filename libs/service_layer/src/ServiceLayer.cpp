/*
 * Counts initialisations in one atomic integer and does the real work only when it goes from 0 to
 * 1 and when it goes from 1 to 0. IsServiceLayerInitialized() reads the same counter. The last
 * release fires two lifetime signals with the singletons destroyed between them, and waits on one
 * shared event after each.
 */
#include "ServiceLayer.h"

#include "LogTiming.h"
#include "applicationsharing/TopLevelWindowInfoList.h"
#include "applicationsharing/WindowRelayThread.h"
#include "bitmap_compression/ShiftedColorTable.h"
#include "threading/CountableEvent.h"

#include <atomic>

namespace service {

std::atomic<int32_t> gServiceLeayerInitialized { 0 };
ServiceLifetimeEvent gServiceLifetimeEvent;
SmartPtr<hx::threading::CountableEvent> g_service_wait_event(
    new hx::threading::CountableEvent(static_cast<hx::threading::EVENT>(1)));

hx::ErrorID InitializeServiceLayer()
{
    // fetch_add returns the old value: of two calls the first sees 0 and goes on, the second sees
    // 1 and returns.
    if (gServiceLeayerInitialized.fetch_add(1) != 0)
        return hx::NoError;
    bmp_processing::InitializeShiftedColorTable();
    hx::addLogTiming(hx::START_UP, "", 0, MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__));
    return hx::NoError;
}

hx::ErrorID ReleaseServiceLayer(uint64_t listenerWaitMs)
{
    // Never below 0, also when two releases race for the last count.
    int32_t count = gServiceLeayerInitialized.load();
    // A failed exchange reloads count, so the test for 0 runs again on the fresh value.
    do {
        if (count == 0)
            return hx::hx_LibIsNotInitialized;
    } while (!gServiceLeayerInitialized.compare_exchange_weak(count, count - 1));
    // count is the value before the decrement: 3 leaves the counter at 2 and returns here, only 1
    // goes on.
    if (count != 1)
        return hx::hx_LibIsNotInitialized;
    hx::addLogTiming(
        hx::SHUT_DOWN, "", 1, MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__) + " - " + "ReleaseServiceLayer");
    // The counter is already 0, so a listener finds IsServiceLayerInitialized() false, while the
    // singletons below still exist until the wait ends.
    gServiceLifetimeEvent(LAYER_RELEASE_BEGINS, g_service_wait_event);
    hx::waitForListeners(*g_service_wait_event, listenerWaitMs);
    hx::addLogTiming(hx::SHUT_DOWN, "", 2,
        MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__) + " - " + "TopLevelWindowInfoList::Delete");
    TopLevelWindowInfoList::Delete();
    WindowRelayThread::releaseSingleton();
    gServiceLifetimeEvent(LAYER_RELEASE_FINISHED, g_service_wait_event);
    hx::waitForListeners(*g_service_wait_event, listenerWaitMs);
    return hx::NoError;
}

ServiceLifetimeEvent* getServiceLifetimeEvent()
{
    return &gServiceLifetimeEvent;
}

bool IsServiceLayerInitialized()
{
    return gServiceLeayerInitialized.load() > 0;
}

} // namespace service
