// application::service::DistributedDO_Repository: every distributed object this process knows.
// Own objects are made here by type name, numbered "<type>~<n>" with one counter for all types,
// published through one ObserveLocal each and found from that cache without asking the store.
// Objects of other processes are found by their address (home, "/", identity) through one
// ObserveForeign per address, which subscribes to the owner's entry and keeps the copy. Every
// published entry's life is renewed every 36 hours (the period can be given shorter).
//
// Finds never answer inside the call: own objects and refusals are posted to the repository's
// thread, foreign answers come from their observer. A list find drops what it cannot find and
// answers once. `remove` hands on the store's answer, posted to the thread that asked.
// Observers stay cached until the repository goes: its destructor cuts its connections, shuts the
// own then the foreign observers down, newest first, and stops the renewal. It neither removes nor
// unsubscribes entries.
//
// Bound to the thread that made it (the domain model's); no lock but the atomic counter.
#pragma once

#include "domainmodel/DistributedDO_Base.h"
#include "domainmodel/Identity.h"
#include "service/DomainObjectCreator.h"
#include "service/ObserveForeign.h"
#include "service/ObserveLocal.h"

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "network/KeyValueService.h"
#include "policies/CallPolicy.h"
#include "time/PeriodicTimer.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

namespace service {
class ServiceRepository;
}

namespace application::service {

class DO_Repository;

// Observers by key, and in a deque with the newest first. Entries are never removed.
template <class T> class ObserverRepository {
public:
    SmartPtr<T> find(std::string const& key) const
    {
        auto const found = mByKey.find(key);
        return found == mByKey.end() ? SmartPtr<T>() : found->second;
    }
    // Replaces an entry under the same key in the map; the deque keeps both.
    void add(std::string const& key, SmartPtr<T> const& observer)
    {
        mByKey[key] = observer;
        mNewestFirst.push_front(observer);
    }
    std::map<std::string, SmartPtr<T>> const& byKey() const { return mByKey; }
    // Shuts every observer down, newest first, then empties the cache.
    void shutDown()
    {
        for (SmartPtr<T> const& observer : mNewestFirst)
            observer->shutdown();
        mNewestFirst.clear();
        mByKey.clear();
    }

private:
    std::map<std::string, SmartPtr<T>> mByKey;
    std::deque<SmartPtr<T>> mNewestFirst;
};

class DistributedDO_Repository : public hx::SingleThreadPolicy, public hx::delegate::CallBack {
public:
    using OnFound = ObserveForeign::OnFound;
    using OnFailure = ObserveForeign::OnFailure;
    using ObjectList = SmartPtr<hx::smart_ptr::CreatePtrType<std::deque<SmartPtr<dm::DomainObject>>>>;
    using OnList = std::function<void(ObjectList const&)>;

    static constexpr uint32_t cRenewalPeriodMs = 129600000;

    DistributedDO_Repository(
        DO_Repository* facade, ::service::ServiceRepository* services, uint32_t renewalPeriodMs = cRenewalPeriodMs);
    ~DistributedDO_Repository() override;

    // The distributed types, filled by the model builder.
    DomainObjectCreator& creator() { return mCreator; }

    // resolve, then onCreationDone; empty for a type without creator.
    SmartPtr<dm::DomainObject> create(std::string const& type);
    // A new own object of the type, in sync and numbered, not yet published.
    SmartPtr<dm::DomainObject> resolve(std::string const& type);
    // The object's creation hook, then its publication.
    void onCreationDone(SmartPtr<dm::DomainObject> const& object);
    std::string createUniqueID(std::string const& type);
    void observeLocal(SmartPtr<dm::DomainObject> const& object);

    // One object by identity or address; hx_WrongName for an empty name.
    void find(std::string const& name, OnFound const& onFound, OnFailure const& onFailure);
    // Every distinct identity once, in the order the answers arrive; missing ones left out.
    void find(std::deque<dm::Identity> const& identities, OnList const& onDone);
    // Withdraws an own object's entry; the store's answer, or sl_ObjectIsNotLocal for anything
    // else, is posted to the calling thread.
    void remove(SmartPtr<dm::DistributedDO_Base> const& object, std::function<void()> const& onDone,
        OnFailure const& onFailure);

    bool withinCacheOfLocalObjs(std::string const& name) const;
    bool withinCacheOfForeignObjs(std::string const& address) const;
    void trySubscribeAtStore(std::string const& address, OnFound const& onFound, OnFailure const& onFailure);
    // The identity of an own object's address or a bare identity; a text that matches none for an
    // address at another home.
    std::string localName(std::string const& name) const;
    SmartPtr<::service::KeyValueService> keyValueStore() const;
    std::string home() const;

    // Sets the life of every published, alive entry to 72 hours again; the answer is ignored.
    void renewExpirationTime();
    // getAddr of every own object whose value is at the server, in identity order.
    std::deque<std::string> cachedAndAliveObjAddrs() const;

private:
    void postHere(SmartPtr<hx::delegate::Foo_w_ArgsBase> const& task) const;

    DO_Repository* mFacade;
    ::service::ServiceRepository* mServices;
    DomainObjectCreator mCreator;
    mutable SmartPtr<::service::KeyValueService> mStore;
    ObserverRepository<ObserveLocal> mLocal;
    ObserverRepository<ObserveForeign> mForeign;
    SmartPtr<hx::threading::ThreadInfo> mThread;
    hx::time::PeriodicTimer mRenewal;
    std::atomic<int32_t> mCounter { 0 };
};

} // namespace application::service
