// application::service::ObserveLocal: publishes one own distributed object as an entry of the
// server's key-value store under home, "/", identity. At every change notification of the
// key-value service (each change of the server connection) it writes the whole entry again: first
// the logoff behaviour (merge "$home" "HOME_OFFLINE" when this process's login ends), then the
// entry with a life of 72 hours. At every change notification of the object it sends "$value"
// alone, and only when the text differs from what it last sent. A copy of what was sent keeps
// unchanged texts off the wire; any failed answer empties it, so the next change is sent whatever
// its text.
//
// States: created (writes nothing) --addToStore--> observing --removeFromStore--> removed
// (terminal: nothing is written any more). The entry outlives the observer; shutdown only runs the
// object's shutdown hook.
//
// Belongs to the thread that made it: the change slots run there, the store's answers run where the
// key-value service delivers them and are dropped once the observer is gone. No lock.
#pragma once

#include "domainmodel/DistributedDO_Base.h"

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "network/KeyValueService.h"
#include "policies/CallPolicy.h"

#include <functional>
#include <string>

namespace application::service {

class ObserveLocal : public hx::delegate::CallBack, public hx::smart_ptr::Obj, public hx::SingleThreadPolicy {
public:
    using Map = ::service::KeyValueService::Map;

    explicit ObserveLocal(SmartPtr<dm::DistributedDO_Base> const& object);
    ~ObserveLocal() override;

    // Follows the service's and the object's changes, then writes the entry and its value.
    void addToStore(SmartPtr<::service::KeyValueService> const& service);
    // The whole entry and the logoff behaviour, when the service works and the entry is not removed.
    void tryAddToStore();
    // "$value" alone, when it differs from what was sent last.
    void tryUpdateAtStore();
    // Withdraws the entry and stops writing; `onDone` or `onFailure` gets the store's answer where
    // the service delivers it.
    void removeFromStore(std::function<void()> const& onDone, std::function<void(hx::ErrorID)> const& onFailure);
    void shutdown();

    // Whether merging `fields` into the copy of what was sent would change it.
    bool willChangeServerState(Map const& fields) const;
    // The copy becomes `fields` plus its own fields that `fields` does not name.
    void updateServerStateCopy(Map const& fields);
    // The entry's key from the service's current home.
    std::string objHome() const;

    SmartPtr<dm::DistributedDO_Base> const& object() const { return mObject; }
    Map const& serverStateCopy() const { return mServerState; }
    bool isRemoved() const { return mRemoved; }

private:
    void addToStoreSuccess();
    void configureLogoffBehaviourSuccess();
    void addToStoreFailed(hx::ErrorID error);
    bool mayWrite() const;
    ::service::KeyValueService::Done succeeded(void (ObserveLocal::*slot)());
    ::service::KeyValueService::Failed failed();

    SmartPtr<dm::DistributedDO_Base> mObject;
    SmartPtr<::service::KeyValueService> mService;
    Map mServerState;
    bool mRemoved = false;
};

} // namespace application::service
