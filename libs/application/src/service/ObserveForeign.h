// application::service::ObserveForeign: keeps this process's copy of one distributed object that
// another process owns. It subscribes to the owner's entry (home, "/", identity) in the server's
// key-value store, makes the copy from the first delivery, reads every later delivery into it, keeps
// the copy's sync bits in step with the subscription and answers the finds that wait for the copy.
//
// The entry is the peer's word: its "$type" must be the type part of the key's identity, or no
// copy is made (the finds fail with sl_WrongType), so a peer cannot choose the class we make; a
// "$value" or "$version" that does not read fails the waiting finds (sl_DataContentError) or leaves
// an existing copy as it was. Both are logged once; a value that does not read by its length only,
// as it may hold passwords.
//
// States: waiting (no copy; subscription requested or not) --first readable delivery of a
// registered type--> copied (for good; only the sync bits change). Every change notification of the
// key-value service renews the subscription when none stands; the observer never unsubscribes.
//
// Belongs to the thread that made it (checked in debug builds): find answers are posted there, the service's change
// slot runs there; deliveries run where the service delivers them and are dropped once the observer is gone. No lock.
#pragma once

#include "domainmodel/DistributedDO_Base.h"

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "network/KeyValueService.h"
#include "policies/CallPolicy.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace service {
class ServiceRepository;
}

namespace hx::threading {
class ThreadInfo;
}

namespace application::service {

class DO_Repository;
class DomainObjectCreator;

class ObserveForeign : public hx::delegate::CallBack, public hx::smart_ptr::Obj, public hx::SingleThreadPolicy {
public:
    using Map = ::service::KeyValueService::Map;
    using OnFound = std::function<void(SmartPtr<dm::DomainObject> const&)>;
    using OnFailure = std::function<void(hx::ErrorID)>;

    // Follows the service's changes and raises its change notification, which subscribes.
    ObserveForeign(DO_Repository* facade, ::service::ServiceRepository* services, DomainObjectCreator* creator,
        SmartPtr<::service::KeyValueService> const& store, std::string address);
    ~ObserveForeign() override;

    void awaitFindResult(OnFound const& onFound, OnFailure const& onFailure);
    // Posts every waiting find's answer to this observer's thread, in arrival order.
    void reportSuccess();
    void reportFailure(hx::ErrorID error);

    // Subscribes when no subscription stands; fails the waiting finds while the service is down.
    void renewSubscription();
    void onObjectFoundOrChanged(Map const& fields);
    void onObjectNotFoundOrDisconnected(hx::ErrorID error);
    // Runs the copy's shutdown hook.
    void shutdown();

    // The field's value, empty when it is missing.
    static std::string get(Map const& fields, std::string const& key);

    SmartPtr<dm::DistributedDO_Base> const& copy() const { return mCopy; }
    std::string const& address() const { return mAddress; }
    bool isSubscribed() const { return mSubscribed; }

private:
    void onObjectFound(Map const& fields);
    // False, and no copy, for a type without creator.
    bool create(std::string const& type);
    // False, logged, the copy as it was, when "$value" or "$version" does not read.
    bool deserialize(Map const& fields);
    // The entry names the type of the key's identity.
    bool namesOwnType(Map const& fields) const;

    std::vector<std::pair<OnFound, OnFailure>> mPending;
    SmartPtr<dm::DistributedDO_Base> mCopy;
    SmartPtr<::service::KeyValueService> mService;
    std::string mAddress;
    ::service::ServiceRepository* mServices;
    DO_Repository* mFacade;
    DomainObjectCreator* mCreator;
    SmartPtr<hx::threading::ThreadInfo> mThread;
    bool mSubscribed = false;
};

} // namespace application::service
