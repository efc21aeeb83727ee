// service::block_device::ObjectCache: pairs the remote objects of one RPC server and type that
// stand for the same data, and keeps the data their masters cache within a limit. Objects are keyed
// by their hash: the first registered becomes the master, later ones slaves of it (ObjectProxyLCI).
// Every 2000 ms the layer-timer thread trims each cache whose masters hold more than 10,000,000
// bytes, asking the least recently used masters first to give back the excess.
//
// The map holds no references. A master's last reference may go on any thread while it is still
// entered, so the cache reaches a master only through a counted reference taken under its lock
// (SmartPtr::tryFrom), never by calling into an object that is being destroyed; a dead master is
// replaced by the next object registered under its hash and leaves on its own.
// A cache lives until the serialization library is released and no master points to its counter.
// Lock order: gCreator, then a cache's lock, then an object's lock. Trimming calls freeContent
// with no cache lock held. Callers never hold an object lock when they register or unregister.
#pragma once

#include "delegate/SmartPtr.h"
#include "manager.h"
#include "threading/Lockable.h"
#include "threading/SaveCounter.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace sl {
class IExternizable;
class RPC_Server;
class TypeInfo;
} // namespace sl

namespace service::block_device {

class ObjectProxyLCI;

class ObjectCache : public hx::smart_ptr::Obj, public hx::threading::Lockable {
public:
    static constexpr uint32_t cCheckPeriodMs = 2000;
    static constexpr uint32_t cCacheLimitBytes = 10000000;

    // The cache of that server and type, made on first use; the first cache starts the periodic check.
    static ObjectCache& getSingleton(sl::RPC_Server const* server, sl::TypeInfo const* type);
    static ObjectCache& getSingleton(ObjectProxyLCI* object);
    // Makes the object the master of its hash or a slave of the live master. Nothing for an object
    // with an empty hash, without an RPC server, or whose server has begun to shut down.
    static void registerObj(ObjectProxyLCI* object);
    // A master leaves the counter and, while it is the one entered, its hash; a slave leaves its master.
    static void unregisterObj(ObjectProxyLCI* object);
    // The live master of the hash, held through `hold`; null when there is none.
    static ObjectProxyLCI* getCachedObj(hx::smart_ptr::HoldAlive& hold, sl::RPC_Server const* server,
        sl::TypeInfo const* type, std::string const& hash);
    static bool isEmpty(ObjectProxyLCI* object);
    static unsigned int dataSize(ObjectProxyLCI* object);

    unsigned int getCacheLevel() const { return mSizeCounter.get(); }
    // Asks the masters, least recently used first, for the bytes above `limit` until none are left.
    void reshapeCache(unsigned int limit);

    static void onPeriodicCheckCache(void* data, unsigned long const& tick);
    // On the release of the serialization library: stops the check and drops the caches no master
    // points to.
    static void onShutdown(LAYER_LIFETIME lifetime);

private:
    struct Master {
        ObjectProxyLCI* mProxy;
        // The same object, kept so that a dying master is recognised without calling into it.
        sl::IExternizable* mObject;
    };
    using Key = std::pair<sl::RPC_Server const*, sl::TypeInfo const*>;

    // The cache of that server and type, counted: a release of the library may drop it meanwhile.
    static SmartPtr<ObjectCache> cacheFor(sl::RPC_Server const* server, sl::TypeInfo const* type);
    // The cache that an object belongs to, without making one: by its server and type, or by its
    // entry once its server is gone.
    static SmartPtr<ObjectCache> findCacheOf(ObjectProxyLCI* object);
    void unregisterLocked(ObjectProxyLCI* object);

    std::map<std::string, Master> mMasters; // under the cache lock
    hx::threading::SaveCounter mSizeCounter;
    // Masters that hold a pointer to mSizeCounter, entered or replaced while dying.
    uint32_t mCounterHolders = 0; // under the cache lock

    static std::map<Key, SmartPtr<ObjectCache>> gCaches; // under gCreator
    static hx::threading::Lockable gCreator;
    static uint32_t gCheckCacheTimer; // under gCreator
    static int32_t mManagerInitializations; // under gCreator
};

} // namespace service::block_device
