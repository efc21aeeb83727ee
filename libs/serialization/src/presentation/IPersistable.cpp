#include "presentation/IPersistable.h"

#include "Reflection.h"
#include "delegate/Task.h"
#include "presentation/NameResolution.h"
#include "presentation/ObjectCfg.h"
#include "presentation/RPC_Server.h"
#include "threading/InteractiveDesktop.h"
#include "threading/ThreadObj.h"
#include "time/LayerTimer.h"

#include <cstdio>
#include <functional>

namespace sl {

std::atomic<int32_t> IPersistable::mInstances { 0 };
std::atomic<uint32_t> IPersistable::mPollingTimer { hx::time::LayerTimer::INVALID_HANDLE };
std::atomic<bool> IPersistable::gWithinInteractiveDesktop { false };
hx::delegate::signal0<void> IPersistable::gWithinInteractiveDesktopEvent;

namespace {

using hx::threading::ScopedReadLock;
using hx::threading::ScopedWriteLock;

hx::threading::InteractiveDesktopLCI* layerTimerDesktop()
{
    hx::time::LayerTimer& timer = hx::time::LayerTimer::get();
    return hx::threading::InteractiveDesktopLCI::gGetSingletonFoo(timer.getInfo()->getSystemId());
}

} // namespace

void IPersistable::reflectionSetup(TypeInfo* type)
{
    type->SetCustomTrait(C_BEHAVIOUR_TRAIT, IS_SYSTEM);
    SL_METHOD(type, IPersistable, setCfgPersistenceRequest, HOME_CHANNEL | ANY_THREAD);
    SL_METHOD(type, IPersistable, onCfgPersistenceResponse, REPLY_CHANNEL);
}

IPersistable::IPersistable()
{
    init();
}

IPersistable::IPersistable(hx::Empty const& empty)
    : IExternizable(empty)
{
    init();
}

IPersistable::IPersistable(std::string const& path)
    : IExternizable(path)
{
    init();
}

IPersistable::IPersistable(std::string const& path, SmartPtr<hx::threading::ThreadInfo> const& thread)
    : IExternizable(path, thread)
{
    init();
}

IPersistable::IPersistable(hx::threading::ThreadObj* thread)
    : IExternizable(thread)
{
    init();
}

IPersistable::IPersistable(std::string const& path, hx::threading::ThreadObj* thread)
    : IExternizable(path, thread)
{
    init();
}

IPersistable::IPersistable(SmartPtr<hx::threading::ThreadInfo> const& thread)
    : IExternizable(thread)
{
    init();
}

IPersistable::IPersistable(
    IPersistable const& other, std::string const& name, bool copySubscriptions, bool copyHomeState)
    : IExternizable(other, name, copySubscriptions, copyHomeState)
{
    init();
}

void IPersistable::init()
{
    mInteractiveDesktop = layerTimerDesktop();
    if (mInstances.fetch_add(1) == 0) {
        onTimerEvent(this, 0);
        char label[256];
        std::snprintf(label, sizeof label, "%s (Line %d), ObjId: %u, this: %p", "void sl::IPersistable::init()", 222,
            getSerialNumber(), static_cast<void*>(this));
        mPollingTimer.store(hx::time::LayerTimer::get().SetTimer(hx::time::LayerTimer::QP_NORMAL, 0, &onTimerEvent,
            this, int(hx::time::LayerTimer::getTicksFromPeriodMs(cPollPeriodMs)), nullptr, label));
    }
    if (SmartPtr<RPC_Server> server = getRpcServer())
        joinOnceWhole(server);
}

void IPersistable::joinOnceWhole(SmartPtr<RPC_Server> const& server)
{
    // Placed by the base constructor, the object heard only the base's onRPC_ServerAdded, and its
    // derived constructors still run: the rest of the join waits for the task that makes it to end.
    hx::smart_ptr::HoldAlive hold(this);
    std::function<void()> join = [this, hold, server] {
        if (getRpcServer() == server)
            onRPC_ServerAdded(server);
    };
    SmartPtr<hx::delegate::Foo_w_ArgsBase> task(hx::delegate::bind_w_args(join));
    if (!hx::threading::ThreadObj::postByInfo(SmartPtr<hx::threading::ThreadInfo>(), task).second)
        IPersistable::onRPC_ServerAdded(server);
}

IPersistable::~IPersistable()
{
    gWithinInteractiveDesktopEvent.disconnect(this, &IPersistable::onInteractiveDesktopEvent);
    uint32_t timer = mPollingTimer.load();
    if (mInstances.fetch_sub(1) != 1)
        return;
    // A later first object may have started its timer already; its id stays.
    uint32_t const killed = timer;
    hx::time::LayerTimer::get().KillTimer(timer);
    uint32_t expected = killed;
    mPollingTimer.compare_exchange_strong(expected, hx::time::LayerTimer::INVALID_HANDLE);
}

void IPersistable::onTimerEvent(void*, unsigned long const&)
{
    bool within = layerTimerDesktop()->responsibleForInteractiveDesktop();
    if (gWithinInteractiveDesktop.exchange(within) != within)
        gWithinInteractiveDesktopEvent();
}

void IPersistable::triggerInteractiveDesktopEvent()
{
    gWithinInteractiveDesktopEvent();
}

hx::ErrorID IPersistable::publishWeakReference()
{
    return hx::vorna_NotImplemented;
}

bool IPersistable::configureCfgPersistence(
    bool persistence, std::string const& urpName, std::vector<std::string> const& keys)
{
    ScopedWriteLock lock(this);
    bool changed = false;
    if (persistence != mPersistence) {
        mPersistence = persistence;
        changed = true;
    }
    if (urpName != mAutoPublishLocationUrpName) {
        mAutoPublishLocationUrpName = urpName;
        changed = true;
    }
    if (keys != mAutoPublishLocationKey) {
        mAutoPublishLocationKey = keys;
        changed = true;
    }
    return changed;
}

IPersistable::PersistenceSettings IPersistable::getPersistenceSettings() const
{
    ScopedReadLock lock(this);
    return { mPersistence, mAutoPublishLocationUrpName, mAutoPublishLocationKey };
}

std::string IPersistable::getRootServerNetworkAddress() const
{
    ScopedReadLock lock(this);
    return mRootServerNetworkAddress;
}

void IPersistable::setCfgPersistenceRequest(
    bool persistence, std::string const& urpName, std::vector<std::string> const& keys)
{
    if (!configureCfgPersistence(persistence, urpName, keys))
        return;
    PersistenceSettings stored = getPersistenceSettings();
    remoteInvoke(AddressLabel(), &IPersistable::onCfgPersistenceResponse, stored.mPersistence,
        stored.mAutoPublishLocationUrpName, stored.mAutoPublishLocationKey);
}

hx::ErrorID IPersistable::tryPublishWeakReference()
{
    {
        ScopedReadLock lock(this);
        if (mAutoPublishLocationUrpName.empty() || mAutoPublishLocationKey.empty() || mRootServerNetworkAddress.empty())
            return hx::sl_CannotResolveRoute;
    }
    if ((getWorkBehaviour() & IS_SERVER) == 0)
        return hx::sl_WrongBehaviour;
    return publishWeakReference();
}

void IPersistable::onUpdateRootServer(NameResolution const* names)
{
    std::string root = names ? names->getRootRpcServerNetworkAddress() : std::string();
    {
        ScopedWriteLock lock(this);
        mRootServerNetworkAddress = root;
    }
    tryPublishWeakReference();
}

void IPersistable::onChangeInteractiveDesktop()
{
    tryPublishWeakReference();
}

void IPersistable::onInteractiveDesktopEvent()
{
    // The last owner may be destroying this object on another thread, its derived part gone
    // already; the hold fails then, and keeps the object whole otherwise.
    hx::smart_ptr::HoldAlive const hold(this);
    if (hold)
        onChangeInteractiveDesktop();
}

void IPersistable::onRPC_ServerAdded(SmartPtr<RPC_Server> server)
{
    IExternizable::onRPC_ServerAdded(server);
    // Connected only here, to a whole object: the event comes from other threads, and a
    // constructor still running would be called through a base's table. It matters only while
    // placed, as publishing needs the server's root.
    gWithinInteractiveDesktopEvent.connect(this, &IPersistable::onInteractiveDesktopEvent, getWorkingThreadInfo());
    SmartPtr<NameResolution> names = server ? server->getNameResolution() : SmartPtr<NameResolution>();
    if (names) {
        names->mUpdateRootServerEvent.connect(this, &IPersistable::onUpdateRootServer, getWorkingThreadInfo());
        onUpdateRootServer(names.get());
    }
    tryPublishWeakReference();
}

void IPersistable::onRPC_ServerRemoving()
{
    gWithinInteractiveDesktopEvent.disconnect(this, &IPersistable::onInteractiveDesktopEvent);
    if (SmartPtr<RPC_Server> server = getRpcServer()) {
        if (SmartPtr<NameResolution> names = server->getNameResolution())
            names->mUpdateRootServerEvent.disconnect(this, &IPersistable::onUpdateRootServer);
    }
    {
        ScopedWriteLock lock(this);
        mRootServerNetworkAddress.clear();
    }
    IExternizable::onRPC_ServerRemoving();
}

} // namespace sl
