// The introspection service of an RPC server, offered only when the process runs with the
// diagnostic option "enableIntrospection": the service shows every object of its server to any
// peer that subscribes, so it is off unless someone asks for it.
//
// sl::presentation::IntrospectorRMI: the replicated face, registered as "IntrospectorRMI": the
// object tree ("mObjectRepository", nodes of SerializableObjectInfo) and the refresh period in
// units of 100 ms, with the requests that change the period.
// sl::presentation::IntrospectorServer: the home of that object and at the same time its server's
// object repository. While at least one client is subscribed (onClientsChangingSubscribtion) it
// keeps the tree current with every registration, removal and renaming of an object; when the
// last client leaves the tree is dropped.
//
// Any thread. The repository's table and the introspector share one reader-writer lock (the
// common virtual base). The tree is changed under that lock and the tree lock (in this order), so
// the state sent to a new subscriber, which is written under the first, never meets a change half
// made. A node is built before either is taken: building reads the described object through its
// own lock, and a registration on one thread and a rename on another cannot block each other.
// Nothing is sent while either is held: a change is passed on to the subscribers after both are
// released, under a third lock that keeps the changes passed on in the order they were made. The
// refresh runs on the layer-timer thread under the tree lock alone, so stopping its timer with the
// introspector's lock held never waits for it.
#pragma once

#include "presentation/IExternizableDecl.h"
#include "presentation/ObjectRepository.h"
#include "presentation/SerializableObjectInfo.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace sl::presentation {

class IntrospectorRMI : public IExternizable {
    SL_REMOTE_REFLECTION(IntrospectorRMI, IExternizable)

public:
    static inline std::string const IntrospectorSingletonInstanceName = "IntrospectorRMI";
    // One second until a client asks for another period.
    static constexpr uint32_t cDefaultUpdatePeriod = 10;

    IntrospectorRMI();
    ~IntrospectorRMI() override;

    // At the home: 0 becomes 1; the period goes to every subscriber, then to this object.
    virtual void SetUpdatePeriodRequest(unsigned int period);
    virtual void OnSetUpdatePeriodEvent(unsigned int period);

    // Never empty; written as the tree's root node.
    SmartPtr<SerializableObjectInfo> mObjectRepository;
    uint32_t mUpdatePeriod = cDefaultUpdatePeriod;
};

class IntrospectorServer : public IntrospectorRMI, public ObjectRepository {
public:
    static std::string const cOptionName;

    IntrospectorServer();
    ~IntrospectorServer() override;

    // The repository an RPC server files its objects in: an introspector when the process runs
    // with the option, a plain repository otherwise.
    static std::shared_ptr<ObjectRepository> createServerRepository();
    static bool isOffered();

    bool assignObject(IExternizable* object) override;
    IExternizable* removeObject(hx::smart_ptr::HoldAlive& hold, std::string const& path) override;
    bool renameObject(std::string const& oldPath, std::string const& newPath, IExternizable const* object) override;
    using ObjectRepository::equals;

    // The node the object is listed under: its owner's, else the root node.
    SmartPtr<SerializableObjectInfo> GetOwnerDescr(IExternizable const* object) const;
    void onClientsChangingSubscribtion(bool hasSubscribers) override;
    void OnSetUpdatePeriodEvent(unsigned int period) override;
    static void PeriodicRefreshProperties(void* data, unsigned long const& tick);

    bool isActive() const { return mIsActive.load(); }
    uint32_t refreshTimer() const;

protected:
    bool comparesObject(IExternizable const* object) const override;

private:
    // The owner's name, read before the tree lock; "" for an object without owner.
    static std::string ownerNameOf(IExternizable const* object);
    SmartPtr<SerializableObjectInfo> ownerNode(std::string const& ownerName) const;
    void record(IExternizable* object);
    void startRefreshTimer(char const* function, int line);
    void stopRefreshTimer();

    mutable std::recursive_mutex mTreeLock;
    // Recursive: a node that goes while a change is passed on is removed from the tree in turn.
    std::recursive_mutex mForwardLock;
    mutable std::mutex mTimerLock;
    uint32_t mRefreshTimerId;
    std::atomic<bool> mIsActive { false };
};

} // namespace sl::presentation
