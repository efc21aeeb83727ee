// sl::DetectionJob: one route search of the connection-settings manager: what was asked (server
// URL, modes, proxy, strategy), the thread the result goes back to, and the result (error and
// routes) under the job's own lock, since a stop request from another thread may set the error
// while the worker runs the job. Made on the requesting thread; run on the worker.
#pragma once

#include "threading/Thread.h"
#include "transport/detection/ConnectionSettingsManager.h"

namespace sl {

class DetectionJob : public ConnectionSettingsManager::DetectionJobInterface {
public:
    DetectionJob(ConnectionSettingsManager::ResultCallback const& callback, std::string const& serverUrl,
        DETECTION_STRATEGY strategy, ProxyProperty const* proxy, CONNECTION_MODI modi);

    std::string const& getServerUrl() const override { return mServerUrl; }
    ProxyProperty const& getProxy() const override { return mProxy; }
    CONNECTION_MODI getAllowedModi() const override { return mModi; }
    DETECTION_STRATEGY getStrategy() const override { return mStrategy; }
    Routes2Server getRoutes() const override;
    hx::ErrorID getLastError() const override;

    // The job's error takes `error` only while it is 0; answers the error now.
    hx::ErrorID mergeError(hx::ErrorID error);
    void addRoute(Route const& route);
    void clearRoutes();

    SmartPtr<hx::threading::ThreadInfo> const mCaller;
    ConnectionSettingsManager::ResultCallback const mCallback;

private:
    std::string const mServerUrl;
    CONNECTION_MODI const mModi;
    ProxyProperty mProxy;
    DETECTION_STRATEGY const mStrategy;
    hx::ErrorID mLastError = hx::NoError;
    Routes2Server mRoutes;
};

} // namespace sl
