#include "block_device/ObjectCache.h"

#include "LogTiming.h"
#include "Serialization.h"
#include "block_device/ObjectProxyLCI.h"
#include "policies/Singleton.h"
#include "presentation/IExternizableDecl.h"
#include "presentation/RPC_Server.h"
#include "time/LayerTimer.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace service::block_device {

using hx::threading::ScopedLock;
using hx::time::LayerTimer;

std::map<ObjectCache::Key, SmartPtr<ObjectCache>> ObjectCache::gCaches;
hx::threading::Lockable ObjectCache::gCreator;
uint32_t ObjectCache::gCheckCacheTimer = LayerTimer::INVALID_HANDLE;
int32_t ObjectCache::mManagerInitializations = 0;

namespace {

// Undoes a registration, with the cache's lock held when there is a cache.
void leaveLocked(ObjectProxyLCI* object)
{
    if (object->isMaster()) {
        object->undeclareAsMaster();
        object->resetSizeCounter();
    } else if (object->isSlave()) {
        if (ObjectProxyLCI* master = object->getMaster())
            master->removeSlave(object);
        object->removeMaster();
    }
}

} // namespace

ObjectCache& ObjectCache::getSingleton(sl::RPC_Server const* server, sl::TypeInfo const* type)
{
    return *cacheFor(server, type);
}

SmartPtr<ObjectCache> ObjectCache::cacheFor(sl::RPC_Server const* server, sl::TypeInfo const* type)
{
    ScopedLock lock(gCreator);
    if (gCheckCacheTimer == LayerTimer::INVALID_HANDLE) {
        // The signal refuses a second connection of the same slot.
        if (mManagerInitializations == 0)
            sl::getSerializationLifetimeEvent()->connect(&ObjectCache::onShutdown);
        mManagerInitializations = hx::ISingletonBase::GetManagerInitCount();
        gCheckCacheTimer = LayerTimer::get().SetTimer(LayerTimer::QP_NORMAL, 0, &ObjectCache::onPeriodicCheckCache,
            nullptr, int(LayerTimer::getTicksFromPeriodMs(cCheckPeriodMs)), nullptr,
            MakeMSVCLikeFuncAndLine("static service::block_device::ObjectCache& "
                                    "service::block_device::ObjectCache::getSingleton(const sl::RPC_Server*, "
                                    "const sl::TypeInfo*)",
                229));
    }
    SmartPtr<ObjectCache>& cache = gCaches[Key(server, type)];
    if (!cache)
        cache = new ObjectCache();
    return cache;
}

ObjectCache& ObjectCache::getSingleton(ObjectProxyLCI* object)
{
    sl::IExternizable* remote = object->getIExternizable();
    return getSingleton(remote->getRpcServer().get(), remote->getTypeInfo());
}

void ObjectCache::registerObj(ObjectProxyLCI* object)
{
    if (!object)
        return;
    sl::IExternizable* remote = object->getIExternizable();
    SmartPtr<sl::RPC_Server> const server = remote->getRpcServer();
    // Held while the object joins: a shutdown that has begun refuses it, and one that begins now
    // removes the server's objects (and so lets them leave) only after this registration.
    sl::RPC_Server::AccessRpcServerContext access(server);
    if (!access)
        return;
    std::string const hash = object->getHash();
    if (hash.empty())
        return;
    SmartPtr<ObjectCache> const cache = cacheFor(server.get(), remote->getTypeInfo());
    SmartPtr<sl::IExternizable> master;
    ScopedLock lock(*cache);
    if (object->isMaster() || object->isSlave())
        return;
    auto entry = cache->mMasters.find(hash);
    if (entry != cache->mMasters.end()) {
        // Its destructor waits for the cache lock to leave, so the entry's object is still there.
        master = SmartPtr<sl::IExternizable>::tryFrom(entry->second.mObject);
        if (master) {
            ObjectProxyLCI* proxy = entry->second.mProxy;
            proxy->addSlave(object);
            object->setMaster(proxy);
            object->syncWith(proxy);
            return;
        }
        // A dying master is not called: it leaves the counter from its own destructor.
        cache->mMasters.erase(entry);
    }
    object->declareAsMaster();
    object->setSizeCounter(&cache->mSizeCounter);
    ++cache->mCounterHolders;
    cache->mMasters.emplace(hash, Master { object, remote });
}

void ObjectCache::unregisterObj(ObjectProxyLCI* object)
{
    if (!object)
        return;
    SmartPtr<ObjectCache> cache = findCacheOf(object);
    if (!cache) {
        leaveLocked(object);
        return;
    }
    ScopedLock lock(*cache);
    cache->unregisterLocked(object);
}

void ObjectCache::unregisterLocked(ObjectProxyLCI* object)
{
    if (object->isMaster()) {
        --mCounterHolders;
        auto entry = mMasters.find(object->getHash());
        // A master replaced while it was dying must not take its successor's entry along.
        if (entry != mMasters.end() && entry->second.mProxy == object)
            mMasters.erase(entry);
    }
    leaveLocked(object);
}

SmartPtr<ObjectCache> ObjectCache::findCacheOf(ObjectProxyLCI* object)
{
    sl::IExternizable* remote = object->getIExternizable();
    SmartPtr<sl::RPC_Server> const server = remote->getRpcServer();
    ScopedLock lock(gCreator);
    if (server) {
        auto found = gCaches.find(Key(server.get(), remote->getTypeInfo()));
        return found == gCaches.end() ? SmartPtr<ObjectCache>() : found->second;
    }
    for (auto const& [key, cache] : gCaches) {
        ScopedLock cacheLock(*cache);
        for (auto const& [hash, master] : cache->mMasters)
            if (master.mProxy == object)
                return cache;
    }
    return {};
}

ObjectProxyLCI* ObjectCache::getCachedObj(
    hx::smart_ptr::HoldAlive& hold, sl::RPC_Server const* server, sl::TypeInfo const* type, std::string const& hash)
{
    SmartPtr<ObjectCache> const cache = cacheFor(server, type);
    ScopedLock lock(*cache);
    auto entry = cache->mMasters.find(hash);
    if (entry == cache->mMasters.end())
        return nullptr;
    hold.set(entry->second.mObject);
    return hold ? entry->second.mProxy : nullptr;
}

bool ObjectCache::isEmpty(ObjectProxyLCI* object)
{
    sl::IExternizable* remote = object->getIExternizable();
    SmartPtr<ObjectCache> const cache = cacheFor(remote->getRpcServer().get(), remote->getTypeInfo());
    ScopedLock lock(*cache);
    return cache->mMasters.empty();
}

unsigned int ObjectCache::dataSize(ObjectProxyLCI* object)
{
    sl::IExternizable* remote = object->getIExternizable();
    return cacheFor(remote->getRpcServer().get(), remote->getTypeInfo())->getCacheLevel();
}

void ObjectCache::reshapeCache(unsigned int limit)
{
    if (mSizeCounter.get() <= limit)
        return;
    // Counted references, so that no master is destroyed while it frees; freeContent takes the
    // master's lock, so it runs without the cache's.
    std::vector<std::tuple<uint64_t, SmartPtr<sl::IExternizable>, ObjectProxyLCI*>> masters;
    {
        ScopedLock lock(this);
        for (auto const& [hash, master] : mMasters) {
            SmartPtr<sl::IExternizable> held = SmartPtr<sl::IExternizable>::tryFrom(master.mObject);
            if (held)
                masters.emplace_back(master.mProxy->getLastAccessMs(), std::move(held), master.mProxy);
        }
    }
    std::stable_sort(
        masters.begin(), masters.end(), [](auto const& a, auto const& b) { return std::get<0>(a) < std::get<0>(b); });
    for (auto const& master : masters) {
        int64_t const excess = int64_t(mSizeCounter.get()) - int64_t(limit);
        if (excess <= 0)
            break;
        std::get<2>(master)->freeContent(unsigned(excess));
    }
}

void ObjectCache::onPeriodicCheckCache(void*, unsigned long const&)
{
    std::vector<SmartPtr<ObjectCache>> caches;
    {
        ScopedLock lock(gCreator);
        for (auto const& [key, cache] : gCaches)
            caches.push_back(cache);
    }
    for (SmartPtr<ObjectCache> const& cache : caches)
        cache->reshapeCache(cCacheLimitBytes);
}

void ObjectCache::onShutdown(LAYER_LIFETIME lifetime)
{
    if (lifetime != LAYER_RELEASE_BEGINS)
        return;
    uint32_t timer;
    {
        ScopedLock lock(gCreator);
        timer = gCheckCacheTimer;
        gCheckCacheTimer = LayerTimer::INVALID_HANDLE;
    }
    // Outside gCreator: the kill waits for a running check, which takes gCreator.
    if (timer != LayerTimer::INVALID_HANDLE)
        LayerTimer::get().KillTimer(timer);
    std::vector<SmartPtr<ObjectCache>> dropped;
    ScopedLock lock(gCreator);
    for (auto it = gCaches.begin(); it != gCaches.end();) {
        ScopedLock cacheLock(*it->second);
        // A master still points to the counter: the cache stays until it has left.
        if (it->second->mCounterHolders != 0) {
            ++it;
            continue;
        }
        dropped.push_back(it->second);
        it = gCaches.erase(it);
    }
}

} // namespace service::block_device
