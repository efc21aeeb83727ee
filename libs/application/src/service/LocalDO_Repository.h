// application::service::LocalDO_Repository: keeps the domain objects that exist only in this
// process, local objects and current resources. It makes local singletons on the first request
// for their type name and caches them; makes configured objects for the facade's typed create
// operations without caching them; caches objects handed to it and finds them by identity; drops
// cached current resources that nobody else holds; runs every cached object's shutdown hook when
// it shuts down, in the order the objects entered the cache.
//
// The cache maps identity texts to objects; beside it a list holds every object in the order of
// entry, one element per entry, so an object whose cache entry was replaced still lives and still
// gets its shutdown hook. Every cached object is in the list.
//
// A typed create configures the new object through its class's set(...): with all arguments at
// once where the class has such a set, else one set per argument, in order.
//
// Owned by the repository facade; bound to the domain model's thread; no lock. Hooks run inside
// the calls that trigger them.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/Identity.h"
#include "policies/CallPolicy.h"
#include "service/DomainObjectCreator.h"

#include <deque>
#include <list>
#include <map>
#include <string>
#include <utility>

namespace service {
class ServiceRepository;
}

namespace application::service {

class DO_Repository;

class LocalDO_Repository : public hx::SingleThreadPolicy {
public:
    using ObjectList = hx::smart_ptr::CreatePtrType<std::deque<SmartPtr<dm::DomainObject>>>;

    LocalDO_Repository(DO_Repository* repository, ::service::ServiceRepository* services);
    // Shuts down, then releases the creator registry.
    ~LocalDO_Repository() override;

    // The registry of the local types, filled by the model builder.
    DomainObjectCreator& creator() { return mCreator; }

    // The cached singleton, made, cached and announced on the first request; empty for a type name
    // without creator. A request from inside the new object's hook gets the same object.
    SmartPtr<dm::DomainObject> instance(std::string const& typeName);
    // A new object straight from the registry: not configured, not cached, no hook.
    SmartPtr<dm::DomainObject> resolve(std::string const& typeName);

    // A new configured object of T's type with its type name as identity, hook run; not cached.
    template <class T, class... Args> SmartPtr<dm::DomainObject> create(Args&&... args)
    {
        return make<T>(nullptr, std::forward<Args>(args)...);
    }
    // The same with `name` as identity.
    template <class T, class... Args> SmartPtr<dm::DomainObject> create_w_name(std::string const& name, Args&&... args)
    {
        return make<T>(&name, std::forward<Args>(args)...);
    }

    SmartPtr<dm::DomainObject> add(SmartPtr<dm::DomainObject> const& object);
    // Enters the object under its current identity, replacing an entry there; an empty reference
    // is ignored.
    void addToCache(SmartPtr<dm::DomainObject> const& object);
    SmartPtr<dm::DomainObject> find(std::string const& identity);
    SmartPtr<dm::DomainObject> getFromCache(std::string const& identity);
    bool isCached(std::string const& identity) const;
    // The cached objects among the identities, each once, in byte order of the identities; never
    // an empty reference.
    SmartPtr<ObjectList> find(std::deque<dm::Identity> const& identities);

    void fireCreationDoneEvent(SmartPtr<dm::DomainObject> const& object);
    // The object's shutdown hook, then removeFromCache. The object is not empty.
    void remove(SmartPtr<dm::DomainObject> const& object);
    // Erases the entry under the object's identity, whichever object it holds, and the first list
    // element holding this object. The object is not empty.
    void removeFromCache(SmartPtr<dm::DomainObject> const& object);
    // Drops, with their shutdown hooks, the current resources that only this repository holds.
    void cleanUpCache();
    // The shutdown hook of every list element, first entered first, then empties cache and list.
    void shutdown();

private:
    template <class T, class... Args> SmartPtr<dm::DomainObject> make(std::string const* name, Args&&... args)
    {
        SmartPtr<dm::DomainObject> object = resolve(T::type());
        if (!object)
            return object;
        prepare(object, name ? *name : object->getType());
        configure(static_cast<T*>(object.get()), std::forward<Args>(args)...);
        fireCreationDoneEvent(object);
        return object;
    }

    template <class T, class... Args> static void configure(T* object, Args&&... args)
    {
        if constexpr (sizeof...(Args) == 0)
            return;
        else if constexpr (requires { object->set(std::forward<Args>(args)...); })
            object->set(std::forward<Args>(args)...);
        else
            (object->set(std::forward<Args>(args)), ...);
    }

    // Identity, service registry and facade.
    void prepare(SmartPtr<dm::DomainObject> const& object, std::string const& identity) const;

    DO_Repository* mRepository;
    ::service::ServiceRepository* mServices;
    DomainObjectCreator mCreator;
    std::map<std::string, SmartPtr<dm::DomainObject>> mCache;
    std::list<SmartPtr<dm::DomainObject>> mAllObjects;
};

} // namespace application::service
