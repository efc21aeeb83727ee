#include "update/UpdateService.h"

#include "io/Path.h"
#include "threading/Post.h"
#include "threading/ThreadCheck.h"
#include "update/GenericUpdate.h"

#include <ostream>

namespace service {

UpdateServiceImpl::UpdateServiceImpl()
    : mOwner(hx::threading::currentThreadInfo())
{
}

UpdateServiceImpl::~UpdateServiceImpl()
{
    disconnect_all();
    mWorkQueue.clear();
    if (mUpdater) {
        mUpdater->cancelUpdate();
        mUpdater->disconnect_all();
        // Waits for the cancelled job, whose report no longer reaches a slot.
        mUpdater.reset();
    }
    mNetworkConnectionService = nullptr;
}

void UpdateServiceImpl::configure(Service* service, SmartPtr<middleware::NetworkLink> const& link)
{
    if (auto* update = dynamic_cast<UpdateServiceImpl*>(service))
        update->mNetworkConnectionService = link;
}

void UpdateServiceImpl::onCreationDone()
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "UpdateServiceImpl");
    UpdateService::onCreationDone();
    mUpdater = std::make_unique<GenericUpdate>();
    mUpdaterDone.connect(this, &UpdateServiceImpl::onUpdaterDone, mOwner);
}

void UpdateServiceImpl::onShutdownBegin()
{
    UpdateService::onShutdownBegin();
}

void UpdateServiceImpl::findApps(
    vorna::COMPONENT_ROLE role, vorna::VersionRange const& range, sl::Url const& url, Result const& callback)
{
    request(false, role, range, url, callback);
}

void UpdateServiceImpl::updateApps(
    vorna::COMPONENT_ROLE role, vorna::VersionRange const& range, sl::Url const& url, Result const& callback)
{
    request(true, role, range, url, callback);
}

void UpdateServiceImpl::request(bool install, vorna::COMPONENT_ROLE role, vorna::VersionRange const& range,
    sl::Url const& url, Result const& callback)
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "UpdateServiceImpl");
    if (mBusy != 0) {
        std::function<void()> later
            = [this, install, role, range, url, callback] { request(install, role, range, url, callback); };
        mWorkQueue.push_back(new hx::delegate::FunctorBox<std::function<void()>>(later));
        return;
    }
    acquireUpdater();
    // A copy of the signal shares its slots: the job holds no pointer to the service.
    hx::delegate::signal2<hx::ErrorID, Result> done = mUpdaterDone;
    GenericUpdate::Callback completion = [done, callback](hx::ErrorID error) { done(error, callback); };
    sl::Url const proxy = mNetworkConnectionService ? mNetworkConnectionService->localSocks5_IP() : sl::Url();
    if (install)
        mUpdater->updateApps(hx::NoError, role, range, url.toString(), proxy, completion);
    else
        mUpdater->findApps(hx::NoError, role, range, url.toString(), proxy, completion);
}

void UpdateServiceImpl::acquireUpdater()
{
    ++mBusy;
}

void UpdateServiceImpl::onUpdaterDone(hx::ErrorID error, Result callback)
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "UpdateServiceImpl");
    EntryPoints const entries = mUpdater->entries();
    if (callback) {
        std::function<void()> report = [callback, error, entries] { callback(error, entries); };
        hx::threading::post2thread(mOwner, new hx::delegate::FunctorBox<std::function<void()>>(report));
    }
    releaseUpdaterAndProcessWorkQueue();
}

void UpdateServiceImpl::releaseUpdaterAndProcessWorkQueue()
{
    --mBusy;
    std::deque<SmartPtr<hx::delegate::Foo_w_ArgsBase>> waiting;
    waiting.swap(mWorkQueue);
    for (SmartPtr<hx::delegate::Foo_w_ArgsBase> const& call : waiting)
        call->deliver();
}

void UpdateServiceImpl::cancelUpdates()
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "UpdateServiceImpl");
    mUpdater->cancelUpdate();
}

std::pair<bool, float> UpdateServiceImpl::estimateProgress()
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "UpdateServiceImpl");
    if (mUpdater->done())
        return { true, 0.0f };
    auto const [total, received] = mUpdater->getStatus();
    if (total == 0)
        return { false, 0.0f };
    float const percent = float(received) * 100.0f / float(total);
    return { percent != 0.0f, percent };
}

std::string formatPath(std::string const& path)
{
    return path.empty() ? "not found" : "'" + path + "'";
}

std::string formatPath(std::string const& path, vorna::VersionInfo const& version)
{
    if (path.empty())
        return "not found";
    return "'" + path + "', (ver: " + version.asString() + ", len: " + std::to_string(hx::io::Path(path, true).Length())
        + ")";
}

std::ostream& operator<<(std::ostream& out, UpdateServiceImpl const&)
{
    return out << "unknown" << std::endl;
}

} // namespace service
