// sl::IPersistable: the base of remote objects whose configuration another party can save and use
// later to re-create them (getConfiguration, sl::ObjectCfg::apply), and which publish a weak
// reference to themselves at a publish location. It keeps three persistence settings (set
// remotely by "setCfgPersistenceRequest", confirmed by "onCfgPersistenceResponse"), follows the
// root server of its RPC server through the name resolution's mUpdateRootServerEvent, and tries to
// publish when it joins a server, when the root server changes and, while it is placed on a
// server, when the answer of the process-wide interactive-desktop poll changes. Derived classes
// say what publishing means.
//
// Any thread. The settings and the root address are read and changed under the object lock.
// The poll runs on the layer-timer thread every 150 ms while at least one persistable object
// lives, and once on the thread that makes the first one; slots run on the object's working
// thread (on the emitting thread when it has none), never in an object that is being made or
// destroyed. It never publishes on its own: the base's publishWeakReference does nothing but
// answer vorna_NotImplemented.
//
// The slots are connected, whatever the class, by onRPC_ServerAdded, once the object is whole and
// placed. An object placed while its base constructor runs (a path constructor under a context
// server, the copy constructor) hears only the base's handler then; its own join is posted to the
// thread that makes it and runs after the task that does, through the virtual onRPC_ServerAdded
// of the whole object. A thread that takes no tasks gets it at once instead, at the end of this
// base's constructor, where the event may still meet the derived constructors: make such objects
// on a thread that takes tasks. A derived class places itself through the base's constructors,
// never in its own constructor body.
#pragma once

#include "ErrorID.h"
#include "delegate/Signal.h"
#include "presentation/IExternizableDecl.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace hx::threading {
class InteractiveDesktopLCI;
} // namespace hx::threading

namespace sl {

class NameResolution;
class ObjectCfg;

class IPersistable : public IExternizable {
    SL_REMOTE_REFLECTION(IPersistable, IExternizable)

public:
    static constexpr uint32_t cPollPeriodMs = 150;

    struct PersistenceSettings {
        bool mPersistence = false;
        std::string mAutoPublishLocationUrpName;
        std::vector<std::string> mAutoPublishLocationKey;
    };

    IPersistable();
    explicit IPersistable(hx::Empty const& empty);
    explicit IPersistable(std::string const& path);
    IPersistable(std::string const& path, SmartPtr<hx::threading::ThreadInfo> const& thread);
    explicit IPersistable(hx::threading::ThreadObj* thread);
    IPersistable(std::string const& path, hx::threading::ThreadObj* thread);
    explicit IPersistable(SmartPtr<hx::threading::ThreadInfo> const& thread);
    // The other object's persistence settings are not taken over.
    IPersistable(IPersistable const& other, std::string const& name, bool copySubscriptions, bool copyHomeState);
    ~IPersistable() override;

    // A new record, filled with leach(*this).
    virtual SmartPtr<ObjectCfg> getConfiguration() const = 0;
    virtual hx::ErrorID publishWeakReference();
    // Remote request (to the object's home, on the delivering thread): stores the settings and,
    // when any changed, answers "onCfgPersistenceResponse" with them to the requester.
    virtual void setCfgPersistenceRequest(
        bool persistence, std::string const& urpName, std::vector<std::string> const& keys);
    virtual void onCfgPersistenceResponse(bool, std::string const&, std::vector<std::string> const&) { }
    virtual void onUpdateRootServer(NameResolution const* names);
    virtual void onChangeInteractiveDesktop();

    void onRPC_ServerAdded(SmartPtr<RPC_Server> server) override;
    void onRPC_ServerRemoving() override;

    // Stores the settings; true when any of them changed (a key list in another order is a change).
    bool configureCfgPersistence(bool persistence, std::string const& urpName, std::vector<std::string> const& keys);
    PersistenceSettings getPersistenceSettings() const;
    std::string getRootServerNetworkAddress() const;
    // sl_CannotResolveRoute without publish location, keys or root server, sl_WrongBehaviour
    // without the server role, else what publishWeakReference answers.
    hx::ErrorID tryPublishWeakReference();

    // The poll: asks the layer-timer thread's desktop object and raises the event on a change.
    static void onTimerEvent(void* data, unsigned long const& tick);
    static void triggerInteractiveDesktopEvent();
    static bool withinInteractiveDesktop() { return gWithinInteractiveDesktop.load(); }
    static uint32_t pollingTimer() { return mPollingTimer.load(); }

    static std::atomic<int32_t> mInstances;
    static std::atomic<uint32_t> mPollingTimer;
    static std::atomic<bool> gWithinInteractiveDesktop;
    static hx::delegate::signal0<void> gWithinInteractiveDesktopEvent;

protected:
    hx::threading::InteractiveDesktopLCI* mInteractiveDesktop = nullptr;

private:
    void init();
    // The rest of joining `server` for an object the base constructor placed on it.
    void joinOnceWhole(SmartPtr<RPC_Server> const& server);
    // The event's slot while placed on a server: the handler, unless the object is being destroyed.
    void onInteractiveDesktopEvent();

    bool mPersistence = false;
    std::string mAutoPublishLocationUrpName;
    std::vector<std::string> mAutoPublishLocationKey;
    std::string mRootServerNetworkAddress;
};

} // namespace sl
