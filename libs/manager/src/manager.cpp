#include "manager.h"

#include "FullLog.h"
#include "LogTiming.h"
#include "PlatformInfo.h"
#include "SettingsPersister.h"
#include "io/Path.h"
#include "mem/MemoryAtomList.h"
#include "policies/Singleton.h"
#include "threading/LogonSession.h"
#include "threading/MessageLoop.h"
#include "threading/ThreadCheck.h"
#include "threading/ThreadObj.h"
#include "threading/ThreadPool.h"
#include "time/LayerTimer.h"
#include "time/Time.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

char const* BUILD_NUMBER = "4623";

namespace hx {

std::atomic<int32_t> g_managerInitialized { 0 };
delegate::signal1<LAYER_LIFETIME> gManagerLifetimeEvent;
SmartPtr<threading::CountableEvent> g_manager_wait_event(new threading::CountableEvent(1));

void waitForListeners(threading::CountableEvent& event, uint64_t limitMs)
{
    // The last listener's tick wakes the wait; a delivery to this thread runs inside it.
    unsigned const limit = unsigned(std::min<uint64_t>(limitMs, threading::cInfinite - 1));
    threading::runTasksUntil([&event] { return event.ticks() <= 0; }, limit, &event);
}

namespace {

int g_argc = 0;
char** g_argv = nullptr;

void writeBanner()
{
    {
        FullLog first(LogProfile);
        std::ostream& out = first.stream();
        auto indented = [&out](auto const& item) {
            FullLog::incTab(1);
            out << tab << item;
            FullLog::incTab(-1);
            out << std::endl;
        };
        out << std::endl
            << LogPrefix { __FILE__ "(" HX_LOG_STR(__LINE__) "): P-T: $" } << std::endl
            << std::endl
            << std::endl;
        out << std::string(85, '=') << std::endl;
        out << "           " << tavolux::DefaultCompanyName << " remote support, foundation library" << std::endl;
        out << "           build: " << BUILD_NUMBER << " ("
            << "release"
            << ")" << std::endl;
        out << "## Software: ##" << std::endl;
        indented(basic_service::getOSDisplayString());
        indented(basic_service::getDefaultBrowserDisplayString());
        out << "## Hardware: ## " << std::endl << currentHardware << std::endl;
        out << "## User: ##" << std::endl;
        indented(threading::isRunningAsService() ? "running as service" : "running NOT as service");
        indented(threading::isElevated() ? "running elevated" : "running NOT elevated");
        indented(threading::isRunningAsAdmin() ? "running as admin-group member" : "");
    }
    FullLog(LogProfile).stream() << std::string(85, '=') << std::endl << std::endl << std::endl;
}

} // namespace

void SaveArgcArgv(int argc, char** argv)
{
    g_argc = argc;
    g_argv = argv;
}

int GetArgc()
{
    return g_argc;
}
char** GetArgv()
{
    return g_argv;
}
bool IsManagerInitialized()
{
    return g_managerInitialized.load() != 0;
}

ErrorID InitializeManager(bool, int argc, char** argv)
{
    if (g_managerInitialized.fetch_add(1) != 0)
        return NoError;
    gCountManagerInitializations.fetch_add(1);
    if (argc != 0)
        g_argc = argc;
    if (argv)
        g_argv = argv;

    mem::MemoryAtomList::Init();
    io::Path::mMachineOrganisation = tavolux::DefaultCompanyName;
    io::Path::Init();
    io::Path::InitProgramPaths(g_argc, g_argv);
    time::LayerTimer::getSingleton(time::LayerTimer::cDefaultTickMs);
    threading::ThreadPool::getSingleton(threading::ThreadPool::cDefaultMaximum);
    std::srand(static_cast<unsigned>(std::time(nullptr)) ^ static_cast<uint32_t>(time::time_qs()));
    // From now on the calling thread is the library's main thread.
    MessageLoop::getSingleton()->AssignCurrentForeignThread();
    {
        // The first statement after the start sets the log up; it carries no text of its own.
        FullLog setUp(LogException);
        basic_service::Init();
        addLogTiming(START_UP, "", 0,
            MakeMSVCLikeFuncAndLine("hx::ErrorID hx::InitializeManager(bool, int, char **)", __LINE__));
        writeBanner();
    }
    return NoError;
}

ErrorID ReleaseManager(uint64_t listenerWaitMs)
{
    // Only the caller that takes the count from 1 to 0 releases.
    int32_t open = g_managerInitialized.load();
    do {
        if (open == 0)
            return hx_LibIsNotInitialized;
    } while (!g_managerInitialized.compare_exchange_weak(open, open - 1));
    if (open != 1)
        return hx_LibIsNotInitialized;
    // The start bound the message loop to the main thread.
    HX_CHECK_THREAD(MessageLoop::instance()->isOwnThread(), MessageLoop::instance()->getSystemId(), "ReleaseManager");

    gManagerLifetimeEvent(LAYER_RELEASE_BEGINS, g_manager_wait_event);
    waitForListeners(*g_manager_wait_event, listenerWaitMs);
    threading::ThreadPool::releaseSingleton();
    time::LayerTimer::releaseSingleton();
    io::Path::Exit();
    mem::MemoryAtomList::Exit();
    FullLog::LogExit();
    MessageLoop::getSingleton()->EndForAssignedThread();
    MessageLoop::releaseSingleton();
    gManagerLifetimeEvent(LAYER_RELEASE_FINISHED, g_manager_wait_event);
    waitForListeners(*g_manager_wait_event, listenerWaitMs);
    return NoError;
}

ErrorID AutoStartMessageLoop(SmartPtr<threading::CountableEvent> startEvent)
{
    MessageLoop* loop = MessageLoop::getSingleton();
    if (startEvent)
        startEvent->DecrementTicks();
    return loop->Start();
}

delegate::signal1<LAYER_LIFETIME>* getManagerLifetimeEvent()
{
    return &gManagerLifetimeEvent;
}
void WriteWERSettingsToRegistry()
{
}
void RemoveWERSettingsFromRegistry()
{
}

} // namespace hx
