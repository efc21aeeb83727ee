#include "transport/detection/DetectionJob.h"

#include "threading/Post.h"

namespace sl {

DetectionJob::DetectionJob(ConnectionSettingsManager::ResultCallback const& callback, std::string const& serverUrl,
    DETECTION_STRATEGY strategy, ProxyProperty const* proxy, CONNECTION_MODI modi)
    : mCaller(hx::threading::currentThreadInfo())
    , mCallback(callback)
    , mServerUrl(serverUrl)
    , mModi(modi)
    , mStrategy(strategy)
{
    if (proxy)
        mProxy = *proxy;
}

Routes2Server DetectionJob::getRoutes() const
{
    hx::threading::ScopedLock hold(*this);
    return mRoutes;
}

hx::ErrorID DetectionJob::getLastError() const
{
    hx::threading::ScopedLock hold(*this);
    return mLastError;
}

hx::ErrorID DetectionJob::mergeError(hx::ErrorID error)
{
    hx::threading::ScopedLock hold(*this);
    return hx::merge(&mLastError, error);
}

void DetectionJob::addRoute(Route const& route)
{
    hx::threading::ScopedLock hold(*this);
    mRoutes.push_back(route);
}

void DetectionJob::clearRoutes()
{
    hx::threading::ScopedLock hold(*this);
    mRoutes.clear();
}

} // namespace sl
