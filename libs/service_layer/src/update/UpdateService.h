// service::UpdateService: how the rest of the program finds and installs components. Callers ask
// for the applications of a component role within a version range, as the update description at a
// URL names them; they follow the progress of the downloads and may cancel.
// service::UpdateServiceImpl runs the requests one at a time on its one updater (GenericUpdate):
// a request that arrives while one runs waits in a queue, and the queue starts in arrival order.
// Downloads go through the tunnel: the SOCKS5 address of the network link is the proxy of every
// transfer (an empty address without a link or a tunnel).
//
// Per request: waiting (queued) -> running (the job on the pool) -> reported (callback posted to
// the service's thread) -> the next waiting request starts.
//
// Bound to the thread that made it: findApps, updateApps, cancelUpdates, estimateProgress and the
// callbacks run there; a callback is never called inside the request, always later from that
// thread's queue. The destructor cancels a running job and waits for it to end (bounded by the
// next polling step of its transfer); requests still waiting get no callback.
#pragma once

#include "ErrorID.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "delegate/Task.h"
#include "rpc/NetworkLink.h"
#include "service/Service.h"
#include "transport/Url.h"
#include "update/UpdateComponent.h"
#include "vorna/VersionInfo.h"
#include "vorna/VornaEnums.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <list>
#include <memory>
#include <string>
#include <utility>

namespace hx::threading {
class ThreadInfo;
}

namespace service {

class GenericUpdate;

class UpdateService : public Service {
public:
    static constexpr char const* cServiceName = "UpdateService";
    using EntryPoints = std::list<IUpdateComponent::EntryPoint>;
    using Result = std::function<void(hx::ErrorID, EntryPoints const&)>;

    // Which packages of the role and range are installed (findApps), or install them
    // (updateApps); the callback gets the job's error and the entry points found.
    virtual void findApps(
        vorna::COMPONENT_ROLE role, vorna::VersionRange const& range, sl::Url const& url, Result const& callback)
        = 0;
    virtual void updateApps(
        vorna::COMPONENT_ROLE role, vorna::VersionRange const& range, sl::Url const& url, Result const& callback)
        = 0;
    // Stops the running job (or, with none, the first transfer of the next one).
    virtual void cancelUpdates() = 0;
    // (present, percentage) of the archive bytes received; (true, 0) once the jobs ended.
    virtual std::pair<bool, float> estimateProgress() = 0;
};

class UpdateServiceImpl : public UpdateService {
public:
    UpdateServiceImpl();
    ~UpdateServiceImpl() override;

    // The repository's configuration hook: where the tunnel's SOCKS5 address comes from.
    static void configure(Service* service, SmartPtr<middleware::NetworkLink> const& link);

    void onCreationDone() override;
    void onShutdownBegin() override;
    void findApps(vorna::COMPONENT_ROLE role, vorna::VersionRange const& range, sl::Url const& url,
        Result const& callback) override;
    void updateApps(vorna::COMPONENT_ROLE role, vorna::VersionRange const& range, sl::Url const& url,
        Result const& callback) override;
    void cancelUpdates() override;
    std::pair<bool, float> estimateProgress() override;

private:
    void request(bool install, vorna::COMPONENT_ROLE role, vorna::VersionRange const& range, sl::Url const& url,
        Result const& callback);
    // On the service's thread when a job reported back.
    void onUpdaterDone(hx::ErrorID error, Result callback);
    void releaseUpdaterAndProcessWorkQueue();
    void acquireUpdater();

    std::unique_ptr<GenericUpdate> mUpdater;
    SmartPtr<middleware::NetworkLink> mNetworkConnectionService;
    int32_t mBusy = 0;
    std::deque<SmartPtr<hx::delegate::Foo_w_ArgsBase>> mWorkQueue;
    // Emitted on the pool thread; its slot runs on the service's thread and goes with the service.
    hx::delegate::signal2<hx::ErrorID, Result> mUpdaterDone;
    SmartPtr<hx::threading::ThreadInfo> mOwner;
};

// "'path'", or "not found" for an empty path.
std::string formatPath(std::string const& path);
// "'path', (ver: <version>, len: <bytes>)", or "not found" for an empty path.
std::string formatPath(std::string const& path, vorna::VersionInfo const& version);
std::ostream& operator<<(std::ostream& out, UpdateServiceImpl const& service);

} // namespace service
