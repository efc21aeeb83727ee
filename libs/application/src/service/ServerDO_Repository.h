// application::service::ServerDO_Repository: creates server objects on the server, finds them there,
// caches them and removes them. It keeps one observer per identity; an observer that holds its
// object answers at once (posted), otherwise it writes or subscribes to the entry and answers
// when the server's data has made the object. A batch find reports the objects it found in one
// list, in the order the finds answered, and never fails.
//
// The cache maps identity strings to the current observer. An object whose sync state lacks bit 1
// (removed locally or on the server) is stale: the next request drops its observer and makes a new
// one. Every observer ever made stays in a second list until the cache is shut down, and is shut
// down then, newest first. A request still waiting at shutdown is not answered.
//
// Owned by the repository facade; bound to the domain model's thread; no lock. Every answer is
// posted; none runs inside the call that asked.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/Identity.h"
#include "domainmodel/ServerDO.h"
#include "policies/CallPolicy.h"
#include "service/DomainObjectCreator.h"
#include "service/ObserveServerObj.h"

#include "ErrorID.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace service {
class ServiceRepository;
}

namespace application::service {

class DO_Repository;

class ServerDO_Repository : public hx::SingleThreadPolicy, public hx::delegate::CallBack {
public:
    using ObjectList = hx::smart_ptr::CreatePtrType<std::deque<SmartPtr<dm::DomainObject>>>;
    using Configure = ObserveServerObj::Configure;
    using Found = ObserveServerObj::Found;
    using Failed = ObserveServerObj::Failed;
    using ListDone = std::function<void(SmartPtr<ObjectList> const&)>;
    using Done = std::function<void()>;
    using Identities = std::deque<dm::Identity>;

    // Set-up values of a new object of type T: `set` hands each, in its order, to T's `set`.
    template <class T, class... Values> class ApplyConfiguration {
    public:
        explicit ApplyConfiguration(Values... values)
            : mValues(std::move(values)...)
        {
        }
        void set(dm::ServerDO* object) const
        {
            T* const typed = static_cast<T*>(object);
            std::apply([typed](Values const&... values) { (typed->set(values), ...); }, mValues);
        }

    private:
        std::tuple<Values...> mValues;
    };
    template <class T, class... Values> static ApplyConfiguration<T, std::decay_t<Values>...> setUp(Values&&... values)
    {
        return ApplyConfiguration<T, std::decay_t<Values>...>(std::forward<Values>(values)...);
    }

    ServerDO_Repository(DO_Repository* repository, ::service::ServiceRepository* services);
    // Disconnects, shuts the cache down and drops the creator registry.
    ~ServerDO_Repository() override;

    // The registry of the server-object types, filled by the model builder.
    DomainObjectCreator& creator() { return *mCreator; }

    // Writes the entry with the lock code and answers with the object made from its first data;
    // a cached object is answered as it is, without writing and without `configure`.
    void create(dm::Identity const& identity, std::string const& lockCode, Configure const& configure,
        Found const& found, Failed const& failed);
    void create(dm::Identity const& identity, std::string const& lockCode, Found const& found, Failed const& failed);
    // The object of T's type named `name`; the set-up runs on the new object before `found`.
    template <class T, class... Values>
    void create(std::string const& name, std::string const& lockCode, ApplyConfiguration<T, Values...> const& setUp,
        Found const& found, Failed const& failed)
    {
        create(
            dm::Identity(dm::Identity::createIdentifier(T::type(), name)), lockCode,
            [setUp](SmartPtr<dm::ServerDO> const& object) { setUp.set(object.get()); }, found, failed);
    }
    template <class T>
    void create(std::string const& name, std::string const& lockCode, Found const& found, Failed const& failed)
    {
        create(dm::Identity(dm::Identity::createIdentifier(T::type(), name)), lockCode, found, failed);
    }
    // Subscribes with the lock code (none when empty); an empty identity fails with hx_WrongName.
    void find_w_lockCode(
        dm::Identity const& identity, std::string const& lockCode, Found const& found, Failed const& failed);
    void find(dm::Identity const& identity, Found const& found, Failed const& failed);
    // Each distinct identity once; done once, with what was found.
    void find(Identities const& identities, ListDone const& done);
    // Marks the observers removed and clears both sync bits of their objects, then "kvs::remove".
    void remove(Identities const& identities, Done const& done, Failed const& failed);
    void remove_local(Identities const& identities);
    void remove_on_server(Identities const& identities, Done const& done, Failed const& failed);

    static std::deque<std::string> keys(Identities const& identities);
    bool withinCache(dm::Identity const& identity) const;
    SmartPtr<dm::ServerDO> findWithinCache(dm::Identity const& identity) const;
    bool observerWithinCache(dm::Identity const& identity) const;
    SmartPtr<ObserveServerObj> findObserver(dm::Identity const& identity) const;
    // Every observer ever made, newest first, shut down; then both lists emptied.
    void shutDownCache();

private:
    // Drops the cache entry of a stale object.
    void dropIfStale(dm::Identity const& identity);
    void addToRepository(SmartPtr<ObserveServerObj> const& observer);
    void postFound(Found const& found, SmartPtr<dm::DomainObject> const& object);

    ::service::ServiceRepository* mServices;
    DO_Repository* mRepository;
    std::unique_ptr<DomainObjectCreator> mCreator;
    std::map<std::string, SmartPtr<ObserveServerObj>> mObservers;
    std::deque<SmartPtr<ObserveServerObj>> mAllObservers;
    // Posted answers and failed finds hold it weakly; the destructor drops it.
    std::shared_ptr<ServerDO_Repository*> mSelf;
};

} // namespace application::service
