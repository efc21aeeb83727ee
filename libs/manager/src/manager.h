// Start and release of the foundation library. InitializeManager brings up the process-wide
// services every other layer takes for granted (per-thread buffers, well-known folders, layer
// timer, thread pool, main-thread message loop, the log); ReleaseManager takes them down. Both
// are counted, so several layers may each start and release the library and only the outermost
// pair does the work. The release is announced on the lifetime signal and waits a bounded time per
// phase for the listeners (5 s unless the caller asks for less). Start and release run on the main
// thread (the working release checks that in debug builds); the counters are atomic.
#pragma once

#include "ErrorID.h"
#include "delegate/Signal.h"
#include "threading/CountableEvent.h"

#include <atomic>
#include <cstdint>

// The build number as text.
extern char const* BUILD_NUMBER;

// What the lifetime signal announces.
enum LAYER_LIFETIME : int32_t {
    LAYER_RELEASE_BEGINS = 0,
    LAYER_RELEASE_FINISHED = 1,
};

namespace hx {

// Open starts not yet released.
extern std::atomic<int32_t> g_managerInitialized;
extern delegate::signal1<LAYER_LIFETIME> gManagerLifetimeEvent;
// Handed to every emission of the lifetime signal; its ticks count deliveries not yet run.
extern SmartPtr<threading::CountableEvent> g_manager_wait_event;
// The longest wait for the listeners of one release phase.
constexpr uint32_t cLifetimeWaitMs = 5000;

// Runs the calling thread's own queue while the listeners of a lifetime announcement, on other
// threads too, give back their ticks of `event`; at most `limitMs`.
void waitForListeners(threading::CountableEvent& event, uint64_t limitMs = cLifetimeWaitMs);

// Stores the arguments unconditionally; call it first thing in main.
void SaveArgcArgv(int argc, char** argv);
int GetArgc();
char** GetArgv();
// True between a start and its release.
bool IsManagerInitialized();

// Starts the library (the outermost call only); a non-zero argc and a non-null argv replace
// the saved ones. Always NoError.
ErrorID InitializeManager(bool unused, int argc, char** argv);
// Ends one start; the outermost releases the library and answers NoError, the others (and a
// release without a start) hx_LibIsNotInitialized. Each of the two release phases waits at most
// `listenerWaitMs` for the lifetime listeners.
ErrorID ReleaseManager(uint64_t listenerWaitMs = cLifetimeWaitMs);
// Lowers the start event by one and runs the main message loop on the calling thread until it
// is stopped; answers the loop's final code.
ErrorID AutoStartMessageLoop(SmartPtr<threading::CountableEvent> startEvent);
delegate::signal1<LAYER_LIFETIME>* getManagerLifetimeEvent();
void WriteWERSettingsToRegistry();
void RemoveWERSettingsFromRegistry();

} // namespace hx
