/*
 * Keeps cached objects in two containers: the map answers look-ups by identity, the list keeps the
 * order of entry for shutdown(). addToCache() writes to both and removeFromCache() erases from
 * both. The map key is the identity at the time of entry, so an object must not change its
 * identity while cached, or its removal would miss the entry. cleanUpCache() relies on exact
 * reference counts, so each container's share matters.
 */
#include "service/LocalDO_Repository.h"

#include "service/DO_Repository.h"

#include <set>
#include <vector>

namespace application::service {

namespace {

// Held by the cache entry, the list element and the clean-up's own list, and by nobody else.
constexpr int32_t cHeldOnlyByCleanUp = 3;

} // namespace

LocalDO_Repository::LocalDO_Repository(DO_Repository* repository, ::service::ServiceRepository* services)
    : mRepository(repository)
    , mServices(services)
{
}

LocalDO_Repository::~LocalDO_Repository()
{
    // After an explicit shutdown() the list is empty, so no hook runs a second time here.
    shutdown();
}

SmartPtr<dm::DomainObject> LocalDO_Repository::instance(std::string const& typeName)
{
    checkThread("LocalDO_Repository::instance");
    auto const cached = mCache.find(typeName);
    if (cached != mCache.end())
        return cached->second;
    SmartPtr<dm::DomainObject> const object = mCreator.create(typeName);
    if (!object)
        return object;
    // The identity has to be set before addToCache(), which uses it as the key.
    prepare(object, object->getType());
    // Cached before the hook runs: a request for this type from inside the hook finds it.
    addToCache(object);
    object->onCreationDone();
    // Read again because the hook may have replaced or removed the entry; after a removal the
    // result is empty.
    return getFromCache(typeName);
}

SmartPtr<dm::DomainObject> LocalDO_Repository::resolve(std::string const& typeName)
{
    checkThread("LocalDO_Repository::resolve");
    return mCreator.create(typeName);
}

SmartPtr<dm::DomainObject> LocalDO_Repository::add(SmartPtr<dm::DomainObject> const& object)
{
    addToCache(object);
    return object;
}

void LocalDO_Repository::addToCache(SmartPtr<dm::DomainObject> const& object)
{
    checkThread("LocalDO_Repository::addToCache");
    if (!object)
        return;
    mCache[object->getIdentity()] = object;
    // An object entered twice under one identity has one map entry but two list elements, and
    // shutdown() runs its hook for each.
    mAllObjects.push_back(object);
}

SmartPtr<dm::DomainObject> LocalDO_Repository::find(std::string const& identity)
{
    return getFromCache(identity);
}

SmartPtr<dm::DomainObject> LocalDO_Repository::getFromCache(std::string const& identity)
{
    checkThread("LocalDO_Repository::getFromCache");
    auto const cached = mCache.find(identity);
    return cached == mCache.end() ? SmartPtr<dm::DomainObject>() : cached->second;
}

bool LocalDO_Repository::isCached(std::string const& identity) const
{
    checkThread("LocalDO_Repository::isCached");
    return mCache.count(identity) != 0;
}

SmartPtr<LocalDO_Repository::ObjectList> LocalDO_Repository::find(std::deque<dm::Identity> const& identities)
{
    checkThread("LocalDO_Repository::find");
    SmartPtr<ObjectList> found(new ObjectList());
    // The set sorts and drops duplicates: asked for "b", "a", "b" with only "b" cached, the result
    // holds "b" once. Positions do not match the request.
    std::set<std::string> const ordered(identities.begin(), identities.end());
    for (std::string const& identity : ordered) {
        auto const cached = mCache.find(identity);
        if (cached != mCache.end())
            found->push_back(cached->second);
    }
    return found;
}

void LocalDO_Repository::fireCreationDoneEvent(SmartPtr<dm::DomainObject> const& object)
{
    if (object)
        object->onCreationDone();
}

void LocalDO_Repository::remove(SmartPtr<dm::DomainObject> const& object)
{
    // Runs while the object is still cached, so the hook can find it there.
    object->onShutdownBegin();
    removeFromCache(object);
}

void LocalDO_Repository::removeFromCache(SmartPtr<dm::DomainObject> const& object)
{
    checkThread("LocalDO_Repository::removeFromCache");
    // The caller's reference keeps the object alive until this returns.
    mCache.erase(object->getIdentity());
    for (auto element = mAllObjects.begin(); element != mAllObjects.end(); ++element) {
        if (*element == object) {
            mAllObjects.erase(element);
            // The erased iterator is no longer valid, so the walk has to end here.
            break;
        }
    }
}

void LocalDO_Repository::cleanUpCache()
{
    checkThread("LocalDO_Repository::cleanUpCache");
    std::vector<SmartPtr<dm::DomainObject>> resources;
    // Only collects: removing an entry during this walk would invalidate the map's iterator.
    for (auto const& [identity, object] : mCache) {
        if (object->getBehaviour() == dm::DomainObjectBehaviour::CurrentResource)
            resources.push_back(object);
    }
    std::vector<SmartPtr<dm::DomainObject>> unheld;
    for (auto const& resource : resources) {
        // Map, list and `resources` make 3; one outside holder makes 4 and the resource stays. So
        // does one held only by another resource that goes now, until a later call.
        if (resource->getRefCount() == cHeldOnlyByCleanUp)
            unheld.push_back(resource);
    }
    resources.clear();
    // `unheld` keeps each resource alive through its hook and its removal.
    for (auto const& resource : unheld) {
        resource->onShutdownBegin();
        removeFromCache(resource);
    }
}

void LocalDO_Repository::shutdown()
{
    checkThread("LocalDO_Repository::shutdown");
    // A copy: a hook may remove objects while the list is walked.
    std::list<SmartPtr<dm::DomainObject>> const entered = mAllObjects;
    for (auto const& object : entered)
        object->onShutdownBegin();
    // Emptied only after the last hook, so hooks can still look up other objects; the copy
    // releases its references when the function returns.
    mAllObjects.clear();
    mCache.clear();
}

// make() calls this ahead of set(...) and the creation hook, so both can rely on identity,
// services and facade.
void LocalDO_Repository::prepare(SmartPtr<dm::DomainObject> const& object, std::string const& identity) const
{
    object->setIdentity(identity);
    object->setServices(mServices);
    object->setRepository(mRepository);
}

} // namespace application::service
