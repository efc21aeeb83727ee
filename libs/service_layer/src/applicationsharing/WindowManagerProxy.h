// service::WindowManagerProxy: the relaying layer of a window-manager stack, directly over the
// replicated layer. It serves the replica again: a new subscriber first receives the lock, the
// monitors, the view region and the desktops (serialize); the three desktop events are re-sent after
// the replicated layer applied them; subscribers are kept in a SharedClientControl shared with the
// whole tree; and on the layer timer, every 64 ms, a budget pass hands byte credit to five speed
// groups and a sending pass lets the desktop roots send the tree's changes (BroadcastDelta). Every
// eighth period is a full one: new subscribers, removals and group changes reach every desktop.
// Every 10 s two statistics lines go to the log.
//
// Threads: the manager's thread is always one thread object: the owner thread of the object, or
// for an object made where no thread object runs, the relay thread (WindowRelayThread). The timers
// start when the object enters its first RPC server; both timer callbacks run on the layer-timer
// thread and post their pass to the manager's thread. The client control, the group moves, the
// left-group sets and the pass times belong to that thread alone. Desktop events and subscriber
// hooks arrive from the RPC server and take the object's re-entrant write lock; the hooks only
// mark subscribers as new or removed (and size those two sets), which the layer-timer pass, under
// the same lock, hands to the control. The speed-group pass takes no object lock: it reads nothing
// that the handlers write. At most one sending pass is queued at a time.
#pragma once

#include "FullLog.h"
#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/SharedClientControl.h"
#include "applicationsharing/WindowManagerRMI.h"
#include "applicationsharing/WindowRelayThread.h"
#include "delegate/Task.h"
#include "mem/StatBitArray.h"
#include "policies/CallPolicy.h"
#include "presentation/RPC_Server.h"
#include "threading/ThreadCheck.h"
#include "threading/ThreadObj.h"
#include "time/LayerTimer.h"
#include "time/Time.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include <pthread.h>

namespace service {

namespace window_manager_proxy_detail {

inline std::string const cClientsType = "WindowManagerServer_Clients";
inline std::string const cEffortType = "WindowManagerServer_Effort";
inline std::string const cCompressorsType = "WindowManagerServer_Compressors";

// One xs:complexType with a required xs:int attribute per field.
inline std::string complexType(std::string const& name, std::vector<std::string> const& fields)
{
    std::string line = "<xs:complexType name=\"" + name + "\">";
    for (std::string const& field : fields)
        line += "<xs:attribute name=\"" + field + "\" type=\"xs:int\" use=\"required\"/>";
    return line + "</xs:complexType>";
}

inline std::vector<std::string> clientsFields()
{
    std::vector<std::string> fields { "NumberClients" };
    for (char digit = '0'; digit <= '4'; ++digit)
        fields.push_back(std::string("NumberClientsSpeed") + digit);
    fields.insert(fields.end(), { "SpeedGroupChanges", "DataIn", "DataDirectOut", "DataTrancodedOut" });
    return fields;
}

inline std::vector<std::string> effortFields()
{
    return { "TimeCompressing", "TimeDecompressing", "TimeSerialization", "TimeDeserialization",
        "TimeUpdateServerRegion", "TimeSetAnyColorRect", "TimeSwitchSyncToAsync", "TimeBroadcastDeltaSync",
        "TimeBroadcastDeltaAsync", "TimeExtern" };
}

inline std::vector<std::string> compressorsFields()
{
    std::vector<std::string> fields { "DecompressorReset0", "DecompressorInBytes0", "DecompressorOutBytes0" };
    for (char digit = '0'; digit <= '7'; ++digit) {
        for (char const* kind : { "CompressorReset", "CompressorInBytes", "CompressorOutBytes" })
            fields.push_back(kind + std::string(1, digit));
    }
    return fields;
}

// The record types, once per process whichever store's manager comes first.
inline void logSchemaOnce()
{
    static std::once_flag schema;
    std::call_once(schema, [] {
        HX_LOG(LogProfile) << complexType(cClientsType, clientsFields()) << std::endl;
        HX_LOG(LogProfile) << complexType(cEffortType, effortFields()) << std::endl;
        HX_LOG(LogProfile) << complexType(cCompressorsType, compressorsFields()) << std::endl;
    });
}

inline std::string statName(std::string const& type)
{
    std::ostringstream name;
    name << type << "_" << hx::sessionStartTime;
    return name.str();
}

} // namespace window_manager_proxy_detail

template <class t_TypeStore> class WindowManagerProxy : public WindowManagerRMI<t_TypeStore> {
    SL_REMOTE_REFLECTION(WindowManagerProxy, WindowManagerRMI<t_TypeStore>)

    using Base = WindowManagerRMI<t_TypeStore>;

public:
    using typename Base::Manager;
    using typename Base::NodePtr;

    static constexpr int cSpeedGroups = SharedClientControl::cSpeedGroups;
    static constexpr uint64_t cPeriodQs = 64000;
    static constexpr uint64_t cStatisticsPeriodQs = 10000000;
    static constexpr int32_t cGroupZeroBudget = 6553;
    static constexpr int32_t cGroupOneUnit = 3276;
    static constexpr hx::LifeCycleState cServerShutDownMark = hx::LifeCycleState(0x80000);

    WindowManagerProxy();
    ~WindowManagerProxy() override;

    // The object's state, then the calls that rebuild the lock, monitors, view and desktops.
    void serialize(sl::Message& message) const override;
    void onSubscriberConnected(int index) override;
    void onSubscriberDisconnected(int index, hx::ErrorID reason) override;
    bool isServer() const override { return true; }
    // Starts the two timer passes, once: a timer started in a constructor would reach an object
    // whose most-derived layers are still being built.
    void onRPC_ServerAdded(SmartPtr<sl::RPC_Server> server) override;

    // Sizes the subscriber sets the hooks write for `count` indices, in steps of 32; never shrinks.
    // Under the object's write lock (checked in debug builds); the owner's sets and the control
    // follow at the next layer-timer pass.
    int AdjustManagmentStructs(uint32_t count);

    void OnSelectDesktopEvent(std::string const& name);
    void OnAddDesktopEvent(std::string const& name, NodePtr& root, bool& autoBackground, unsigned int& backgroundColor);
    void OnRemoveDesktopEvent(std::string const& name);

    static void UpdateSpeedGroupAssignmentEx(void* object, unsigned long const& now);
    static void LayerTimerCallback(void* object, unsigned long const& now);
    // Budget or credit pass, then group moves. The manager's thread.
    void updateSpeedGroupAssignmentEx(uint64_t now);
    // Statistics, region update, sending. The manager's thread.
    void onLayerTimer(uint64_t now);
    // The thread of the passes and of the client control; fixed at construction.
    SmartPtr<hx::threading::ThreadInfo> const& managerThread() const { return mManagerThread; }

    SmartPtr<hx::threading::ThreadInfo> mManagerThread;
    uint32_t mLayerTimerId = hx::time::LayerTimer::INVALID_HANDLE;
    uint32_t mSpeedGroupTimerId = hx::time::LayerTimer::INVALID_HANDLE;
    std::atomic<bool> mLayerPassQueued { false };
    SmartPtr<ExportInterface::IsValid> mServerIsValid { new ExportInterface::IsValid() };
    ExportInterface mServerExport { &mServerCollector, mServerIsValid };
    ExportInterface::ChangeCollector mServerCollector;
    SmartPtr<SharedClientControl> mSharedClientControl { new SharedClientControl() };
    // The hooks' sets, under the object's lock.
    hx::StatBitArray mNewClients { hx::Point { 0, 1 } };
    hx::StatBitArray mRemovedClients { hx::Point { 0, 1 } };
    // The owner's sets, as wide as the control.
    std::array<hx::StatBitArray, cSpeedGroups> mLeftGroup { emptySets() };
    std::array<hx::StatBitArray, cSpeedGroups> mNoClients { emptySets() };
    int mClientCapacity = 0;
    uint64_t mNextSpeedGroupPass;
    uint64_t mNextCreditPass;
    uint32_t mSpeedGroupPasses = 0;
    std::map<int, int> mRequestedGroups;
    std::string mClientsStatName;
    std::string mCompressorsStatName;
    std::string mEffortStatName;
    uint64_t mNextStatisticsTime;

protected:
    // Bytes still queued for a subscriber at the budget's priority; a test plays a slow subscriber.
    virtual uint64_t pendingBytes(sl::RPC_Server& server, int index) const
    {
        return server.getPendingBytes(index, sl::PRIORITY_LEVEL_5);
    }

private:
    static std::array<hx::StatBitArray, cSpeedGroups> emptySets()
    {
        hx::StatBitArray const empty(hx::Point { 0, 1 });
        return { empty, empty, empty, empty, empty };
    }
    // Runs `pass` here, or posts it to the manager's thread when that is another one; false when
    // that thread refused it.
    // The timer callbacks' reference to the manager, empty once its last reference is gone. Held
    // for the whole callback: a refused pass may drop the last other reference, and the manager
    // must outlive what the callback does after it.
    static SmartPtr<WindowManagerProxy> reach(void* object)
    {
        return SmartPtr<WindowManagerProxy>::tryFrom(static_cast<WindowManagerProxy*>(object));
    }
    static bool runOnManagerThread(
        SmartPtr<WindowManagerProxy> const& self, std::function<void(WindowManagerProxy&)> const& pass);
    bool onManagerThread() const { return pthread_equal(mManagerThread->getSystemId(), pthread_self()) != 0; }
    void checkManagerThread([[maybe_unused]] char const* entry) const
    {
        HX_CHECK_THREAD(onManagerThread(), mManagerThread->getSystemId(), entry);
    }
    // The owner's sets and the control grow to the capacity the hooks asked for.
    void fitToCapacity();
    void budgetPass(sl::RPC_Server& server, uint64_t now);
    void creditPass(sl::RPC_Server& server, uint64_t now);
    void moveGroups();
    void updateServerRegion(NodePtr const& root);
    void writeStatistics() const;
    template <class F, class... Args> void resend(F handler, Args const&... args)
    {
        this->remoteInvoke(sl::AddressLabel(), handler, args...);
    }
};

template <class t_TypeStore> void WindowManagerProxy<t_TypeStore>::reflectionSetup(sl::TypeInfo* type)
{
    window_store_reflection::declareRole(type, "WindowManagerProxy", sl::IS_PROXY);
}

template <class t_TypeStore>
WindowManagerProxy<t_TypeStore>::WindowManagerProxy()
    : mNextSpeedGroupPass(hx::time::time_qs() + cPeriodQs)
    , mNextCreditPass(hx::time::time_qs() + cPeriodQs * 3 / 2)
    , mNextStatisticsTime(hx::time::time_qs() + cStatisticsPeriodQs)
{
    hx::threading::ThreadObj* const thread
        = this->getOwnerThreadObj() ? this->getOwnerThreadObj() : WindowRelayThread::getSingleton();
    mManagerThread = thread->getInfo();
    mSharedClientControl->moveTo(thread);
    namespace detail = window_manager_proxy_detail;
    detail::logSchemaOnce();
    mClientsStatName = detail::statName(detail::cClientsType);
    mCompressorsStatName = detail::statName(detail::cCompressorsType);
    mEffortStatName = detail::statName(detail::cEffortType);
    for (auto const& [record, type] : { std::pair { &mClientsStatName, &detail::cClientsType },
             { &mCompressorsStatName, &detail::cCompressorsType }, { &mEffortStatName, &detail::cEffortType } })
        HX_LOG(LogProfile) << "<xs:element name=\"" << *record << "\" type=\"" << *type << "\"/>" << std::endl;
    mServerExport.mVisible = true;
}

template <class t_TypeStore> void WindowManagerProxy<t_TypeStore>::onRPC_ServerAdded(SmartPtr<sl::RPC_Server> server)
{
    Base::onRPC_ServerAdded(server);
    using hx::time::LayerTimer;
    hx::threading::ScopedWriteLock lock(this);
    if (mLayerTimerId != LayerTimer::INVALID_HANDLE)
        return;
    int const period = int(LayerTimer::getTicksFromPeriodMs(64));
    std::string const name = std::string(__PRETTY_FUNCTION__) + " (Line " + std::to_string(__LINE__) + ")";
    mSpeedGroupTimerId = LayerTimer::get().SetTimer(
        LayerTimer::QP_FIRST, 99, &WindowManagerProxy::UpdateSpeedGroupAssignmentEx, this, period, nullptr, name);
    mLayerTimerId = LayerTimer::get().SetTimer(
        LayerTimer::QP_NORMAL, 1, &WindowManagerProxy::LayerTimerCallback, this, period, nullptr, name);
}

template <class t_TypeStore> WindowManagerProxy<t_TypeStore>::~WindowManagerProxy()
{
    this->addLifeCycleMark(cServerShutDownMark);
    mServerIsValid->valid = false;
    if (mLayerTimerId != hx::time::LayerTimer::INVALID_HANDLE) {
        hx::time::LayerTimer::get().KillTimer(mSpeedGroupTimerId);
        hx::time::LayerTimer::get().KillTimer(mLayerTimerId);
    }
}

template <class t_TypeStore> void WindowManagerProxy<t_TypeStore>::serialize(sl::Message& message) const
{
    hx::threading::ScopedWriteLock lock(this);
    Base::serialize(message);
    if (!message.mAddressLabel)
        return;
    sl::AddressLabel label(*message.mAddressLabel);
    auto* self = const_cast<WindowManagerProxy*>(this);
    auto const call = [&](auto handler, auto const&... args) {
        label.mPath.clear();
        label.mMethod.clear();
        self->remoteInvoke(label, handler, args...);
    };
    if (this->mOutputLocked)
        call(&Manager::OnLockOutputEvent, true);
    call(&Manager::onChangeResolutionEvent, this->getMonitorList());
    call(&Manager::onChangeViewRegion, this->getViewRegion());
    auto const active = this->mDesktops.find(this->mActiveDesktop);
    if (active != this->mDesktops.end()) {
        auto const& desktop = active->second;
        call(&Manager::OnAddDesktopEvent, active->first, desktop.mRootWindow, desktop.mAutoBackground,
            desktop.mBackgroundColor);
        call(&Manager::OnSelectDesktopEvent, active->first);
    }
    for (auto const& [name, desktop] : this->mDesktops) {
        if (name != this->mActiveDesktop)
            call(&Manager::OnAddDesktopEvent, name, desktop.mRootWindow, desktop.mAutoBackground,
                desktop.mBackgroundColor);
    }
}

template <class t_TypeStore> void WindowManagerProxy<t_TypeStore>::onSubscriberConnected(int index)
{
    Base::onSubscriberConnected(index);
    if (index < 0)
        return;
    hx::threading::ScopedWriteLock lock(this);
    AdjustManagmentStructs(uint32_t(index) + 1);
    mNewClients.Set(unsigned(index), 0u);
}

template <class t_TypeStore>
void WindowManagerProxy<t_TypeStore>::onSubscriberDisconnected(int index, hx::ErrorID reason)
{
    if (index >= 0 && !this->isShutDown()) {
        hx::threading::ScopedWriteLock lock(this);
        AdjustManagmentStructs(uint32_t(index) + 1);
        mNewClients.Reset(unsigned(index), 0u);
        mRemovedClients.Set(unsigned(index), 0u);
    }
    Base::onSubscriberDisconnected(index, reason);
}

template <class t_TypeStore> int WindowManagerProxy<t_TypeStore>::AdjustManagmentStructs(uint32_t count)
{
    HX_CHECK_WRITE_LOCKED(*this, "WindowManagerProxy::AdjustManagmentStructs");
    int64_t const capacity = (int64_t(count) + 31) / 32 * 32;
    if (capacity <= mClientCapacity)
        return mClientCapacity;
    hx::Point const size { int32_t(capacity), 1 };
    for (hx::StatBitArray* set : { &mNewClients, &mRemovedClients })
        set->Resize(size);
    mClientCapacity = int(capacity);
    return mClientCapacity;
}

template <class t_TypeStore> void WindowManagerProxy<t_TypeStore>::fitToCapacity()
{
    if (mLeftGroup[0].size().x >= mClientCapacity)
        return;
    hx::Point const size { mClientCapacity, 1 };
    for (int group = 0; group < cSpeedGroups; ++group) {
        mLeftGroup[size_t(group)].Resize(size);
        mNoClients[size_t(group)].Resize(size);
    }
    mSharedClientControl->Resize(uint32_t(mClientCapacity));
}

template <class t_TypeStore> void WindowManagerProxy<t_TypeStore>::OnSelectDesktopEvent(std::string const& name)
{
    hx::threading::ScopedWriteLock lock(this);
    std::string const old = this->mActiveDesktop;
    Base::OnSelectDesktopEvent(name);
    if (this->mActiveDesktop == old)
        return;
    if (auto const found = this->mDesktops.find(old); found != this->mDesktops.end())
        updateServerRegion(found->second.mRootWindow);
    mServerExport.RequestRegionUpdate();
    resend(&Manager::OnSelectDesktopEvent, name);
}

template <class t_TypeStore>
void WindowManagerProxy<t_TypeStore>::OnAddDesktopEvent(
    std::string const& name, NodePtr& root, bool& autoBackground, unsigned int& backgroundColor)
{
    hx::threading::ScopedWriteLock lock(this);
    Base::OnAddDesktopEvent(name, root, autoBackground, backgroundColor);
    // A refused desktop is not ours to serve.
    auto const stored = this->mDesktops.find(name);
    if (!root || stored == this->mDesktops.end() || stored->second.mRootWindow != root)
        return;
    root->ConnectServerEvents(mServerExport, mSharedClientControl);
    mServerExport.RequestRegionUpdate();
    resend(&Manager::OnAddDesktopEvent, name, root, autoBackground, backgroundColor);
}

template <class t_TypeStore> void WindowManagerProxy<t_TypeStore>::OnRemoveDesktopEvent(std::string const& name)
{
    hx::threading::ScopedWriteLock lock(this);
    std::string const old = this->mActiveDesktop;
    Base::OnRemoveDesktopEvent(name);
    if (this->mActiveDesktop != old && this->mActiveDesktop != Base::cInvalidDesktop)
        mServerExport.RequestRegionUpdate();
    resend(&Manager::OnRemoveDesktopEvent, name);
}

template <class t_TypeStore>
bool WindowManagerProxy<t_TypeStore>::runOnManagerThread(
    SmartPtr<WindowManagerProxy> const& self, std::function<void(WindowManagerProxy&)> const& pass)
{
    if (self->onManagerThread()) {
        pass(*self);
        return true;
    }
    std::function<void()> run = [self, pass]() { pass(*self); };
    return hx::threading::ThreadObj::postByInfo(
        self->mManagerThread, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(run)))
        .second;
}

template <class t_TypeStore>
void WindowManagerProxy<t_TypeStore>::UpdateSpeedGroupAssignmentEx(void* object, unsigned long const& now)
{
    // Nothing runs once the last reference is gone: the timers are killed only in this layer's
    // destructor, after the layers above were destroyed.
    SmartPtr<WindowManagerProxy> const self = reach(object);
    if (!self)
        return;
    uint64_t const time = now;
    runOnManagerThread(self, [time](WindowManagerProxy& manager) { manager.updateSpeedGroupAssignmentEx(time); });
}

template <class t_TypeStore>
void WindowManagerProxy<t_TypeStore>::LayerTimerCallback(void* object, unsigned long const& now)
{
    SmartPtr<WindowManagerProxy> const self = reach(object);
    if (!self || self->mLayerPassQueued.exchange(true))
        return;
    uint64_t const time = now;
    bool const queued = runOnManagerThread(self, [time](WindowManagerProxy& owned) {
        owned.mLayerPassQueued = false;
        owned.onLayerTimer(time);
    });
    // A refused pass is no queued pass: the next tick tries again.
    if (!queued)
        self->mLayerPassQueued = false;
}

template <class t_TypeStore> void WindowManagerProxy<t_TypeStore>::updateSpeedGroupAssignmentEx(uint64_t now)
{
    checkManagerThread("WindowManagerProxy::updateSpeedGroupAssignmentEx");
    sl::RPC_Server::AccessRpcServerContext access(this->getRpcServer());
    if (!access)
        return;
    if (now >= mNextSpeedGroupPass)
        budgetPass(*access.get(), now);
    else if (now >= mNextCreditPass)
        creditPass(*access.get(), now);
    if ((mSpeedGroupPasses & 7) == 0 && !mRequestedGroups.empty())
        moveGroups();
}

template <class t_TypeStore> void WindowManagerProxy<t_TypeStore>::budgetPass(sl::RPC_Server& server, uint64_t now)
{
    SharedClientControl& control = *mSharedClientControl;
    hx::StatBitArray& ready = control.readyClients();
    for (int g = 0; g < cSpeedGroups; ++g) {
        SharedClientControl::SpeedGroupState& group = control.speedGroup(g);
        hx::StatBitArray const& members = control.groupClients(g);
        int64_t const budget = cGroupZeroBudget >> g;
        int32_t const readyBefore = ready.sum();
        int32_t const credit = group.mGroupCredit.load();
        int64_t debt = credit < 0 ? -int64_t(credit) : 0;
        int64_t largest = 0;
        for (int index = 0; index < members.size().x; ++index) {
            ClientDescriptorEx* record = control.client(index);
            if (!members.get(unsigned(index), 0u) || !record)
                continue;
            uint64_t const pending = pendingBytes(server, index);
            largest = std::max<int64_t>(largest, int64_t(std::min<uint64_t>(pending, INT64_MAX / 2)));
            if (g == 4 && record->mCredit < 0)
                debt -= record->mCredit;
            int64_t const over = int64_t(std::min<uint64_t>(pending, INT64_MAX / 2)) - debt;
            if (over > budget) {
                int32_t const units = int32_t(std::min<int64_t>((over - 1) / budget, INT32_MAX));
                record->mBacklogUnits += units;
                record->mUnitsTotal += units;
            }
            record->mPendingAtPass = pending;
            record->mMaxPending = std::max(record->mMaxPending, pending);
            record->mCredit = int32_t(std::min<int64_t>(int64_t(record->mCredit) + budget, budget));
            record->mBytesSentAtPass = record->mBytesSent;
            if (record->mCredit > 0)
                ready.Set(unsigned(index), 0u);
        }
        if (ready.sum() != readyBefore)
            mServerExport.RequestExport();
        int64_t const excess = std::max<int64_t>(largest - budget, 0);
        int64_t const allowance = std::max<int64_t>(budget - excess, 0);
        // Sends spend the credit meanwhile on a content's thread: refill with what they left.
        int32_t spent = group.mGroupCredit.load();
        while (!group.mGroupCredit.compare_exchange_weak(
            spent, int32_t(std::min<int64_t>(int64_t(spent) + allowance, allowance)))) { }
        group.mGroupBytesSentAtPass = group.bytesSent();
    }
    mNextSpeedGroupPass = now + cPeriodQs;
    mNextCreditPass = now + cPeriodQs / 2;
    ++mSpeedGroupPasses;
}

template <class t_TypeStore> void WindowManagerProxy<t_TypeStore>::creditPass(sl::RPC_Server& server, uint64_t now)
{
    SharedClientControl& control = *mSharedClientControl;
    for (int g = 1; g < cSpeedGroups; ++g) {
        SharedClientControl::SpeedGroupState const& group = control.speedGroup(g);
        hx::StatBitArray const& members = control.groupClients(g);
        int64_t const unit = cGroupOneUnit >> (g - 1);
        int64_t const sent = int64_t(group.bytesSent() - group.mGroupBytesSentAtPass);
        if (sent < unit && g != 4)
            continue;
        for (int index = 0; index < members.size().x; ++index) {
            ClientDescriptorEx* record = control.client(index);
            if (!members.get(unsigned(index), 0u) || !record)
                continue;
            int64_t drained = sent + int64_t(record->mPendingAtPass) - int64_t(pendingBytes(server, index));
            if (g == 4)
                drained += int64_t(record->mBytesSent - record->mBytesSentAtPass);
            if (drained >= unit) {
                int32_t const units = int32_t(std::min<int64_t>(drained / unit, INT32_MAX));
                record->mDrainedUnits += units;
                record->mUnitsTotal += units;
            }
        }
    }
    mNextCreditPass = now + cPeriodQs;
}

template <class t_TypeStore> void WindowManagerProxy<t_TypeStore>::moveGroups()
{
    SharedClientControl& control = *mSharedClientControl;
    for (auto entry = mRequestedGroups.begin(); entry != mRequestedGroups.end();) {
        int const index = entry->first;
        // Nothing fills the table yet; a target outside the groups must not index past them.
        int const target = std::clamp(entry->second, 0, cSpeedGroups - 1);
        ClientDescriptorEx const* record = control.client(index);
        int const from = record ? record->mSpeedGroup : 0;
        if (!record || !control.currentClients().get(unsigned(index), 0u)
            || mLeftGroup[size_t(from)].get(unsigned(index), 0u) || target == from) {
            entry = (record && target == from) ? mRequestedGroups.erase(entry) : std::next(entry);
            continue;
        }
        int const to = target > from ? from + 1 : from - 1;
        control.moveToGroup(index, to);
        mLeftGroup[size_t(from)].Set(unsigned(index), 0u);
        entry = to == target ? mRequestedGroups.erase(entry) : std::next(entry);
    }
    control.publish();
    mServerExport.RequestExport();
}

template <class t_TypeStore> void WindowManagerProxy<t_TypeStore>::updateServerRegion(NodePtr const& root)
{
    hx::Rectlist covering;
    covering.reserve(8);
    hx::Point position;
    hx::Region region;
    {
        hx::threading::ScopedReadLock lock(root.get());
        position = root->m_properties.m_position;
        region.CopyFrom(root->m_properties.m_windowRegion);
    }
    hx::Region view;
    view.CopyFrom(region);
    view.OffsetRgn(position);
    root->UpdateServerRegion(
        hx::Point {} - position, region, covering, view, 0, applicationsharing::ColorFilterUrpAdapter(), true);
}

template <class t_TypeStore> void WindowManagerProxy<t_TypeStore>::onLayerTimer(uint64_t now)
{
    checkManagerThread("WindowManagerProxy::onLayerTimer");
    sl::RPC_Server::AccessRpcServerContext access(this->getRpcServer());
    hx::threading::ScopedWriteLock lock(this);
    fitToCapacity();
    if (now >= mNextStatisticsTime) {
        mNextStatisticsTime = now + cStatisticsPeriodQs;
        writeStatistics();
    }
    auto const active = this->mDesktops.find(this->mActiveDesktop);
    bool const valid = active != this->mDesktops.end();
    // Each count is taken and cleared in one step: nodes and contents report from the threads
    // that deliver their events, and a report made while this pass runs is for the next pass.
    if (mServerCollector.GetAndResetRegionChange() != 0) {
        if (valid)
            updateServerRegion(active->second.mRootWindow);
        mServerCollector.AddContentChange();
    }
    SharedClientControl& control = *mSharedClientControl;
    if ((mSpeedGroupPasses & 7) != 0) {
        if (!valid || mServerCollector.GetAndResetContentChange(nullptr) == 0)
            return;
        if (mRemovedClients.sum() != 0)
            control.removeClients(mRemovedClients);
        active->second.mRootWindow->BroadcastDelta(mNoClients[0], mNoClients.data(), mRemovedClients);
        if (mRemovedClients.sum() != 0)
            mRemovedClients.Reset();
        return;
    }
    bool groupsLeft = false;
    for (int g = 0; g < 4; ++g)
        groupsLeft = groupsLeft || mLeftGroup[size_t(g)].sum() != 0;
    bool const contentChanged = valid && mServerCollector.GetAndResetContentChange(nullptr) != 0;
    if (!(contentChanged || mNewClients.sum() != 0 || mRemovedClients.sum() != 0 || groupsLeft))
        return;
    if (mRemovedClients.sum() != 0)
        control.removeClients(mRemovedClients);
    if (mNewClients.sum() != 0)
        control.AddClients(mNewClients);
    for (hx::StatBitArray const& left : mLeftGroup)
        control.countSpeedGroupChanges(left.sum());
    for (auto const& [name, desktop] : this->mDesktops)
        desktop.mRootWindow->BroadcastDelta(mNewClients, mLeftGroup.data(), mRemovedClients);
    mNewClients.Reset();
    mRemovedClients.Reset();
    for (hx::StatBitArray& left : mLeftGroup)
        left.Reset();
}

template <class t_TypeStore> void WindowManagerProxy<t_TypeStore>::writeStatistics() const
{
    SharedClientControl const& control = *mSharedClientControl;
    std::ostringstream effort;
    effort << '"' << mEffortStatName << '"';
    for (size_t counter = 0; counter < SharedClientControl::cEffortCounters; ++counter)
        effort << ' ' << uint32_t(control.effort(counter).read().total / 1000);
    HX_LOG(LogProfile) << effort.str() << std::endl;
    std::ostringstream clients;
    clients << '"' << mClientsStatName << '"' << ' ' << control.currentClients().sum();
    for (int group = 0; group < cSpeedGroups; ++group)
        clients << ' ' << control.groupClients(group).sum();
    clients << ' ' << control.speedGroupChanges() << ' ' << control.dataIn() << ' ' << control.dataDirectOut() << ' '
            << control.dataTrancodedOut();
    HX_LOG(LogProfile) << clients.str() << std::endl;
}

} // namespace service
