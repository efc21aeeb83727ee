#include "transport/detection/ConnectionSettingsManager.h"

#include "FullLog.h"
#include "delegate/Task.h"
#include "threading/Post.h"
#include "threading/ThreadCheck.h"
#include "threading/ThreadObj.h"
#include "transport/detection/ConnectionSettingsWorker.h"
#include "transport/detection/DetectionJob.h"

#include <mutex>

namespace sl {

namespace {

std::mutex gGlobalLock;
SmartPtr<ConnectionSettingsManager> gGlobal;

ProxyProperty const& noProxy()
{
    static ProxyProperty const empty;
    return empty;
}

using Task = SmartPtr<hx::delegate::Foo_w_ArgsBase>;

Task task(std::function<void()> body)
{
    return new hx::delegate::FunctorBox<std::function<void()>>(std::move(body));
}

int32_t const cSources[] = { STRATEGY_LAST_USED, STRATEGY_REQUESTED, STRATEGY_CONFIGURED, STRATEGY_EMPTY };

} // namespace

ConnectionSettingsManager::ConnectionSettingsManager() = default;

ConnectionSettingsManager::~ConnectionSettingsManager()
{
    disconnect_all();
}

ConnectionSettingsManager* ConnectionSettingsManager::global()
{
    std::lock_guard<std::mutex> hold(gGlobalLock);
    return gGlobal.get();
}

void ConnectionSettingsManager::setGlobal(SmartPtr<ConnectionSettingsManager> const& manager)
{
    std::lock_guard<std::mutex> hold(gGlobalLock);
    gGlobal = manager;
}

SmartPtr<ConnectionSettingsManager::DetectionJobInterface> ConnectionSettingsManager::identifyConnectionSettings(
    ResultCallback const& callback, std::string const& serverUrl, DETECTION_STRATEGY strategy,
    ProxyProperty const* proxy, CONNECTION_MODI modi)
{
    SmartPtr<DetectionJob> job(new DetectionJob(callback, serverUrl, strategy, proxy, modi));
    SmartPtr<hx::threading::ThreadObj> worker = ConnectionSettingsWorker::getSingleton();
    SmartPtr<ConnectionSettingsManager> self(this);
    if (!worker || !worker->post(task([self, job] { self->addJob(job); })).second) {
        // Without the worker (the library is not initialised) the job ends at once, still
        // answered on the caller's thread.
        HX_LOG(LogError) << "connection settings: no worker thread for a route search of " << serverUrl << std::endl;
        job->mergeError(hx::hx_LibIsNotInitialized);
        invokeOnResult(job);
    }
    return job;
}

SmartPtr<ConnectionSettingsManager::DetectionJobInterface> ConnectionSettingsManager::identifyConnectionSettings(
    ResultCallback const& callback, std::string const& serverUrl, ProxyProperty const* proxy, CONNECTION_MODI modi)
{
    return identifyConnectionSettings(callback, serverUrl, getDefaultStrategy(), proxy, modi);
}

void ConnectionSettingsManager::stopIdentification(SmartPtr<DetectionJobInterface> const& job)
{
    auto* detection = dynamic_cast<DetectionJob*>(job.get());
    if (!detection)
        return;
    hx::threading::ScopedLock hold(mLock);
    // The error is set in every case: a cancel that reaches the detector before its detect starts
    // would be forgotten, the error is not.
    detection->mergeError(hx::hx_UserCanceldAction);
    if (mCurrentJob.get() == detection && mCurrentDetection)
        mCurrentDetection->cancel();
}

void ConnectionSettingsManager::stopIdentifications()
{
    hx::threading::ScopedLock hold(mLock);
    if (mCurrentJob) {
        mCurrentJob->mergeError(hx::hx_UserCanceldAction);
        if (mCurrentDetection)
            mCurrentDetection->cancel();
    }
    for (SmartPtr<DetectionJob> const& job : mJobs)
        job->mergeError(hx::hx_UserCanceldAction);
}

bool ConnectionSettingsManager::isCurrentJob(SmartPtr<DetectionJobInterface> const& job) const
{
    hx::threading::ScopedLock hold(mLock);
    return job && mCurrentJob.get() == job.get();
}

void ConnectionSettingsManager::shutdown()
{
    hx::threading::ScopedLock hold(mLock);
    mStopping = true;
    mJobs.clear();
    if (mCurrentJob) {
        mCurrentJob->mergeError(hx::hx_UserCanceldAction);
        if (mCurrentDetection)
            mCurrentDetection->cancel();
    }
}

void ConnectionSettingsManager::checkOnWorker([[maybe_unused]] char const* entry) const
{
    HX_CHECK_THREAD(isOnWorker(), workerSystemId(), entry);
}

// While the worker ends (it is no longer handed out) it runs its last tasks: those count as its own.
bool ConnectionSettingsManager::isOnWorker()
{
    SmartPtr<hx::threading::ThreadObj> worker = ConnectionSettingsWorker::getSingleton();
    return !worker || worker->isOwnThread();
}

pthread_t ConnectionSettingsManager::workerSystemId()
{
    SmartPtr<hx::threading::ThreadObj> worker = ConnectionSettingsWorker::getSingleton();
    return worker ? worker->getSystemId() : pthread_t();
}

void ConnectionSettingsManager::addJob(SmartPtr<DetectionJob> const& job)
{
    checkOnWorker("ConnectionSettingsManager::addJob");
    {
        hx::threading::ScopedLock hold(mLock);
        if (mStopping)
            return;
        mJobs.push_back(job);
    }
    processJobsQueue();
}

void ConnectionSettingsManager::processJobsQueue()
{
    if (mQueueLoopEntries.fetch_add(1) == 0) {
        while (SmartPtr<DetectionJob> job = getNextJob())
            processJob(job);
    }
    mQueueLoopEntries.fetch_sub(1);
}

SmartPtr<DetectionJob> ConnectionSettingsManager::getNextJob()
{
    hx::threading::ScopedLock hold(mLock);
    if (mJobs.empty() || mStopping)
        return SmartPtr<DetectionJob>();
    SmartPtr<DetectionJob> job = mJobs.front();
    mJobs.pop_front();
    return job;
}

void ConnectionSettingsManager::processJob(SmartPtr<DetectionJob> const& job)
{
    checkOnWorker("ConnectionSettingsManager::processJob");
    job->clearRoutes();
    SmartPtr<DetectionInterface> detector = DetectionInterface::createDetection();
    {
        hx::threading::ScopedLock hold(mLock);
        mCurrentJob = job;
        mCurrentDetection = detector;
    }
    if (!detector)
        job->mergeError(hx::sl_UnknownNetworkProperties);
    bool fromCache = detector && job->getLastError() == hx::NoError && (job->getStrategy() & STRATEGY_LAST_USED)
        && tryUseCachedRoutes(*job, *detector);
    if (!fromCache) {
        int32_t serverStrategy = job->getStrategy();
        int32_t loginStrategy = job->getStrategy();
        ProxyProperty working;
        working.mUserAgent = job->getProxy().mUserAgent;
        autoCompleteServer(working, serverStrategy);
        while (job->getLastError() == hx::NoError) {
            working.mIgnoreSSLServerCert = getConfiguredProxy().mIgnoreSSLServerCert;
            Route request;
            request.mUrl = Url(job->getServerUrl());
            request.mMode = job->getAllowedModi();
            request.mProxy = working;
            Route found = detector->detect(request);
            working = found.mProxy;
            if (found.mLastError == hx::NoError) {
                job->addRoute(found);
                break;
            }
            if (found.mLastError == hx::sl_WrongProxyCredentials) {
                if (autoCompleteLogin(working, loginStrategy) == 0) {
                    job->mergeError(hx::sl_WrongProxyCredentials);
                    {
                        hx::threading::ScopedLock hold(mLock);
                        mLastUsedProxy = working;
                    }
                    postChangeConfiguration();
                }
            } else if (found.mLastError == hx::sl_UnknownNetworkProperties) {
                if (autoCompleteServer(working, serverStrategy) == 0)
                    job->mergeError(askUserForProxySettings());
                loginStrategy = job->getStrategy();
            } else {
                loginStrategy = job->getStrategy();
                job->mergeError(found.mLastError);
            }
        }
    }
    evualateJobResult(*job);
    invokeOnResult(job);
    hx::threading::ScopedLock hold(mLock);
    mCurrentDetection = nullptr;
    mCurrentJob = nullptr;
}

bool ConnectionSettingsManager::tryUseCachedRoutes(DetectionJob& job, DetectionInterface& detector)
{
    Url const server(job.getServerUrl());
    Route route;
    {
        hx::threading::ScopedLock hold(mLock);
        auto cached = mCachedRoutes.find(server.scheme());
        if (cached == mCachedRoutes.end() || cached->second.mLastError != hx::NoError)
            return false;
        route.mUrl = server;
        route.mMode = cached->second.mMode;
        route.mProxy = cached->second.mProxy;
    }
    detector.checkRoute(route);
    job.addRoute(route);
    return true;
}

ProxyProperty ConnectionSettingsManager::getProxyFromStrategy(int32_t source)
{
    hx::threading::ScopedLock hold(mLock);
    if (source & STRATEGY_LAST_USED)
        return mLastUsedProxy;
    if (source & STRATEGY_REQUESTED)
        return mCurrentJob ? mCurrentJob->getProxy() : noProxy();
    if (source & STRATEGY_CONFIGURED)
        return mConfiguredProxy;
    return noProxy();
}

int32_t ConnectionSettingsManager::autoCompleteServer(ProxyProperty& proxy, int32_t& strategy)
{
    int32_t left = strategy;
    for (int32_t source : cSources) {
        if (!(left & source))
            continue;
        ProxyProperty const candidate = getProxyFromStrategy(source);
        left &= ~source;
        if (candidate.mBehaviour == UNKNOWN_PROPERTIES)
            continue;
        ProxyAddress const& mine = proxy.mAddress.mData;
        ProxyAddress const& theirs = candidate.mAddress.mData;
        if (candidate.mBehaviour != NO_PROXY && theirs.mProxyAddress == mine.mProxyAddress
            && theirs.mProxyPort == mine.mProxyPort)
            continue;
        proxy.mAddress.mData = theirs;
        proxy.mAuthType = candidate.mAuthType;
        proxy.mUserAgent = candidate.mUserAgent;
        proxy.mBehaviour = candidate.mBehaviour;
        if (proxy.mLogin.mData.mLogin.empty())
            proxy.mLogin.mData = candidate.mLogin.mData;
        strategy = left;
        return source;
    }
    strategy = left;
    return 0;
}

int32_t ConnectionSettingsManager::autoCompleteLogin(ProxyProperty& proxy, int32_t& strategy)
{
    int32_t left = strategy;
    for (int32_t source : cSources) {
        if (!(left & source))
            continue;
        ProxyProperty const candidate = getProxyFromStrategy(source);
        left &= ~source;
        ProxyLogin const& theirs = candidate.mLogin.mData;
        if (theirs.mLogin.empty() || theirs.equals(proxy.mLogin.mData))
            continue;
        proxy.mLogin.mData = theirs;
        strategy = left;
        return source;
    }
    strategy = left;
    return 0;
}

hx::ErrorID ConnectionSettingsManager::askUserForProxySettings()
{
    SmartPtr<DetectionJob> job;
    {
        hx::threading::ScopedLock hold(mLock);
        job = mCurrentJob;
    }
    return job ? job->mergeError(hx::sl_UnknownNetworkProperties) : hx::sl_UnknownNetworkProperties;
}

void ConnectionSettingsManager::evualateJobResult(DetectionJob& job)
{
    hx::ErrorID error = job.getLastError();
    if (error == hx::hx_UserCanceldAction || error == hx::sl_WrongProxyCredentials)
        return;
    if (error != hx::NoError) {
        bool lastUsedFailed = false;
        {
            hx::threading::ScopedLock hold(mLock);
            lastUsedFailed = mLastUsedProxy.equals(job.getProxy());
        }
        if (lastUsedFailed)
            clearCachedProxy();
        return;
    }
    Routes2Server const routes = job.getRoutes();
    bool proxyChanged = false;
    {
        hx::threading::ScopedLock hold(mLock);
        for (Route const& route : routes) {
            int32_t behaviour = route.mProxy.mBehaviour;
            if (route.mLastError == hx::NoError && (behaviour & HAS_PROXY) && !(behaviour & UNKNOWN_PROPERTIES)) {
                mLastUsedProxy = route.mProxy;
                proxyChanged = true;
                break;
            }
        }
        for (Route const& route : routes) {
            if (route.mLastError == hx::NoError) {
                mCachedRoutes[route.mUrl.scheme()] = route;
                break;
            }
        }
    }
    if (proxyChanged)
        postChangeConfiguration();
}

void ConnectionSettingsManager::invokeOnResult(SmartPtr<DetectionJob> const& job)
{
    Routes2Server routes = job->getRoutes();
    hx::ErrorID error = job->getLastError();
    ResultCallback callback = job->mCallback;
    hx::threading::ThreadObj::postByInfo(job->mCaller, task([callback, routes, error] {
        hx::ErrorID delivered = error;
        if (callback)
            callback(routes, delivered);
    }));
}

void ConnectionSettingsManager::postChangeConfiguration()
{
    SmartPtr<ConnectionSettingsManager> self(this);
    hx::threading::post2current(task([self] { self->mChangeSignal(); }));
}

void ConnectionSettingsManager::clearCachedRoutes()
{
    hx::threading::ScopedLock hold(mLock);
    mCachedRoutes.clear();
}

void ConnectionSettingsManager::clearCachedProxy()
{
    {
        hx::threading::ScopedLock hold(mLock);
        mLastUsedProxy = ProxyProperty();
    }
    postChangeConfiguration();
}

void ConnectionSettingsManager::clearCache()
{
    clearCachedRoutes();
    clearCachedProxy();
}

void ConnectionSettingsManager::getSchemeSpecificRoutes(std::map<URL_SCHEME, Route>& routes) const
{
    hx::threading::ScopedLock hold(mLock);
    routes = mCachedRoutes;
}

void ConnectionSettingsManager::setDynamicForwardAddress(Url const& url)
{
    hx::threading::ScopedLock hold(mLock);
    mDynamicForwardAddress = url;
}

Url ConnectionSettingsManager::getDynamicForwardAddress() const
{
    hx::threading::ScopedLock hold(mLock);
    return mDynamicForwardAddress;
}

void ConnectionSettingsManager::setSessionServerIP(std::string const& address)
{
    hx::threading::ScopedLock hold(mLock);
    mSessionServerIP = address;
}

std::string ConnectionSettingsManager::getSessionServerIP() const
{
    hx::threading::ScopedLock hold(mLock);
    return mSessionServerIP;
}

void ConnectionSettingsManager::setConfiguredProxy(ProxyProperty const& proxy)
{
    hx::threading::ScopedLock hold(mLock);
    mConfiguredProxy = proxy;
}

ProxyProperty ConnectionSettingsManager::getConfiguredProxy() const
{
    hx::threading::ScopedLock hold(mLock);
    return mConfiguredProxy;
}

void ConnectionSettingsManager::setConfiguredModi(CONNECTION_MODI modi)
{
    hx::threading::ScopedLock hold(mLock);
    mConfiguredModi = modi;
}

CONNECTION_MODI ConnectionSettingsManager::getConfiguredModi() const
{
    hx::threading::ScopedLock hold(mLock);
    return mConfiguredModi;
}

void ConnectionSettingsManager::setDefaultStrategy(DETECTION_STRATEGY strategy)
{
    hx::threading::ScopedLock hold(mLock);
    mDefaultStrategy = strategy;
}

DETECTION_STRATEGY ConnectionSettingsManager::getDefaultStrategy() const
{
    hx::threading::ScopedLock hold(mLock);
    return mDefaultStrategy;
}

ProxyProperty ConnectionSettingsManager::getLastUsedProxy() const
{
    hx::threading::ScopedLock hold(mLock);
    return mLastUsedProxy;
}

void ConnectionSettingsManager::setLastConnectionRoute(Route const& route)
{
    hx::threading::ScopedLock hold(mLock);
    mLastConnectionRoute = route;
}

Route ConnectionSettingsManager::getLastConnectionRoute() const
{
    hx::threading::ScopedLock hold(mLock);
    return mLastConnectionRoute;
}

CONNECTION_MODI ConnectionSettingsManager::getAbstractModi(Url const& url)
{
    switch (url.scheme()) {
    case URL_SCHEME_HTTP:
        return MODI_FOR_HTTP;
    case URL_SCHEME_HTTPS:
        return MODI_FOR_HTTPS;
    case URL_SCHEME_URP:
        return MODI_FOR_URP;
    default:
        return UNDEFINED_MODE;
    }
}

DETECTION_STRATEGY ConnectionSettingsManager::getDefaultStrategy(int32_t strategy)
{
    for (int32_t source : cSources)
        if (strategy & source)
            return static_cast<DETECTION_STRATEGY>(source);
    return static_cast<DETECTION_STRATEGY>(0);
}

} // namespace sl
