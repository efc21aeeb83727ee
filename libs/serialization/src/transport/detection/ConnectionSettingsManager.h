// sl::ConnectionSettingsManager: answers over which route (direct, HTTPS, HTTP, through which
// proxy with which login) a server URL can be reached. A request becomes a detection job, queued on
// the one worker thread (ConnectionSettingsWorker) and run there with a route detector; missing
// proxy servers and logins are completed from the proxies the manager knows (the strategy names
// which); the last working route per URL scheme and the last used proxy are kept; the result is
// posted to the requesting thread, never called inline. It never asks the user anything.
//
// Owners: the serialization library holds the process-wide manager (global()); the network
// service may hold another. Reference counted, so queued work keeps it alive; shutdown() drops the
// queued jobs without a callback and cancels the running one.
// Threads: requests from any thread object (the result goes back to it); the job steps run on the
// worker only (checked in debug builds); every other operation from any thread. One lock guards
// the queue, the current job and detector, the caches and the settings; a job's error and routes
// are under the job's own lock. No lock is held while a detection runs.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "threading/Lockable.h"
#include "threading/Thread.h"
#include "transport/DetectionInterface.h"
#include "transport/detection/Route.h"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <string>

namespace sl {

// The proxy sources that may complete a request, tried from the highest bit down.
enum DETECTION_STRATEGY : int32_t {
    STRATEGY_EMPTY = 1, // an empty proxy: completes nothing
    STRATEGY_CONFIGURED = 2,
    STRATEGY_REQUESTED = 4, // the proxy that came with the request
    STRATEGY_LAST_USED = 8, // also allows the route cache
    STRATEGY_ALL = 15,
};

class DetectionJob;

class ConnectionSettingsManager : public hx::delegate::CallBack, public hx::smart_ptr::Obj {
public:
    class DetectionJobInterface : public hx::smart_ptr::Obj, public hx::threading::Lockable {
    public:
        virtual std::string const& getServerUrl() const = 0;
        virtual ProxyProperty const& getProxy() const = 0;
        virtual CONNECTION_MODI getAllowedModi() const = 0;
        virtual DETECTION_STRATEGY getStrategy() const = 0;
        // A copy, taken under the job's lock.
        virtual Routes2Server getRoutes() const = 0;
        virtual hx::ErrorID getLastError() const = 0;
    };
    using ResultCallback = std::function<void(Routes2Server const&, hx::ErrorID&)>;

    ConnectionSettingsManager();
    ~ConnectionSettingsManager() override;

    // Queues a job; `proxy` may be null. The callback runs on the calling thread object.
    SmartPtr<DetectionJobInterface> identifyConnectionSettings(ResultCallback const& callback,
        std::string const& serverUrl, DETECTION_STRATEGY strategy, ProxyProperty const* proxy, CONNECTION_MODI modi);
    SmartPtr<DetectionJobInterface> identifyConnectionSettings(
        ResultCallback const& callback, std::string const& serverUrl, ProxyProperty const* proxy, CONNECTION_MODI modi);
    // A queued job ends with 100540 without probing; the running one is cancelled.
    void stopIdentification(SmartPtr<DetectionJobInterface> const& job);
    void stopIdentifications();
    bool isCurrentJob(SmartPtr<DetectionJobInterface> const& job) const;
    // Drops the queued jobs without a callback, cancels the running one and takes no further job.
    void shutdown();

    // Emits the change signal from the calling thread's queue.
    void postChangeConfiguration();
    void clearCachedRoutes();
    void clearCachedProxy();
    void clearCache();
    void getSchemeSpecificRoutes(std::map<URL_SCHEME, Route>& routes) const;

    void setDynamicForwardAddress(Url const& url);
    Url getDynamicForwardAddress() const;
    void setSessionServerIP(std::string const& address);
    std::string getSessionServerIP() const;
    // The settings the network service writes and reads; copies under the lock.
    void setConfiguredProxy(ProxyProperty const& proxy);
    ProxyProperty getConfiguredProxy() const;
    void setConfiguredModi(CONNECTION_MODI modi);
    CONNECTION_MODI getConfiguredModi() const;
    void setDefaultStrategy(DETECTION_STRATEGY strategy);
    DETECTION_STRATEGY getDefaultStrategy() const;
    ProxyProperty getLastUsedProxy() const;
    void setLastConnectionRoute(Route const& route);
    Route getLastConnectionRoute() const;

    // The modes that suit the URL's scheme: http 12, https 18, urp 27, others 0.
    static CONNECTION_MODI getAbstractModi(Url const& url);
    // The highest of the bits 8, 4, 2, 1 set in the strategy, or 0.
    static DETECTION_STRATEGY getDefaultStrategy(int32_t strategy);

    // The process-wide manager while the serialization library is initialised.
    static ConnectionSettingsManager* global();
    static void setGlobal(SmartPtr<ConnectionSettingsManager> const& manager);

    hx::delegate::signal0<void> mChangeSignal;

private:
    void addJob(SmartPtr<DetectionJob> const& job);
    void processJobsQueue();
    SmartPtr<DetectionJob> getNextJob();
    void processJob(SmartPtr<DetectionJob> const& job);
    bool tryUseCachedRoutes(DetectionJob& job, DetectionInterface& detector);
    int32_t autoCompleteServer(ProxyProperty& proxy, int32_t& strategy);
    int32_t autoCompleteLogin(ProxyProperty& proxy, int32_t& strategy);
    ProxyProperty getProxyFromStrategy(int32_t source);
    hx::ErrorID askUserForProxySettings();
    void evualateJobResult(DetectionJob& job);
    void invokeOnResult(SmartPtr<DetectionJob> const& job);
    void checkOnWorker(char const* entry) const;
    static bool isOnWorker();
    static pthread_t workerSystemId();

    mutable hx::threading::Lockable mLock;
    SmartPtr<DetectionJob> mCurrentJob;
    SmartPtr<DetectionInterface> mCurrentDetection;
    std::deque<SmartPtr<DetectionJob>> mJobs;
    std::atomic<int32_t> mQueueLoopEntries { 0 };
    bool mStopping = false;
    DETECTION_STRATEGY mDefaultStrategy = STRATEGY_ALL;
    ProxyProperty mConfiguredProxy;
    CONNECTION_MODI mConfiguredModi = ALL_CONNECTION_MODI;
    ProxyProperty mLastUsedProxy;
    std::map<URL_SCHEME, Route> mCachedRoutes;
    Url mDynamicForwardAddress;
    std::string mSessionServerIP;
    Route mLastConnectionRoute;
};

} // namespace sl
