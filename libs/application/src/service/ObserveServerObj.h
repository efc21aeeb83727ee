// application::service::ObserveServerObj: keeps one server object in step with its entry in the
// server's key-value store. It writes a new entry ("$type", "$version", guarded by a lock code),
// subscribes to the entry, makes the object from the first data and merges every later change,
// pushes the object's pending changes with their transaction numbers, and after every change of
// the server connection writes the expiring keys again and subscribes again.
//
// Callers wait in two lists, finds and creates; each is told once, find callers first, always
// through a task posted to the current thread, never inside the observer's own call.
//
// The entry's "$type" must be the type part of the key: a peer that writes another type gets no
// object of its choice (sl_WrongType for the waiting callers). A "$version" that is not a version
// text makes no object (sl_DataContentError) and leaves an existing object as it was. Both are
// logged here, once per delivery.
//
// States, from mObject, mSubscribing and mKeyRemoved:
//   New (no object, idle) -> Waiting (no object, subscribing) -> Live (object, bits 1 and 2)
//   Live -> Dropped (error or connection down: bit 2 cleared, resubscribed at the next change)
//   any with object -> Removed (the store reported the entry removed; final, no more pushes)
//
// Made and held by the server object repository on the domain model's thread; no lock. Store
// replies arrive on that thread; after the destructor they reach nobody.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/ServerDO.h"
#include "policies/CallPolicy.h"
#include "service/StoreEntry.h"

#include "ErrorID.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace service {
class KeyValueService;
class ServiceRepository;
} // namespace service

namespace application::service {

class DO_Repository;
class DomainObjectCreator;

class ObserveServerObj : public hx::delegate::CallBack, public hx::smart_ptr::Obj, public hx::SingleThreadPolicy {
public:
    using Entry = std::map<std::string, std::string>;
    using Configure = std::function<void(SmartPtr<dm::ServerDO> const&)>;
    using Found = std::function<void(SmartPtr<dm::DomainObject> const&)>;
    using Failed = std::function<void(hx::ErrorID)>;

    struct ResultHandler {
        Configure mConfigure;
        Found mFound;
        Failed mFailed;
    };

    // For a find: the type is taken from the entry.
    ObserveServerObj(DO_Repository* repository, ::service::ServiceRepository* services, DomainObjectCreator* creator,
        std::string const& key);
    // For a creation: the entry is written with this type and its registered version.
    ObserveServerObj(DO_Repository* repository, ::service::ServiceRepository* services, DomainObjectCreator* creator,
        std::string const& typeName, std::string const& key);
    ~ObserveServerObj() override;

    void awaitFindResult(Found const& found, Failed const& failed);
    void awaitCreateResult(Configure const& configure, Found const& found, Failed const& failed);
    // Writes {"$type", "$version"} under the key with the lock code; the object comes from the
    // subscription's first data, never from this reply.
    void createOnServer(std::string const& lockCode);
    // Subscribes unless a subscription is outstanding.
    void resubscribeServerObjChanges();
    void tryPushToStore();
    void forcePushExpiringKeysAndResubscribe();
    // Tells the object; waiting callers are not told.
    void shutdown();

    // The entry without the keys that begin with "$".
    static Entry valueOf(Entry const& entry);
    static std::string get(Entry const& entry, std::string const& key);

    SmartPtr<dm::ServerDO> const& object() const { return mObject; }

    std::string const mKey;
    std::string mLockCode;
    bool mKeyRemoved = false;

private:
    void reportSuccess(std::vector<ResultHandler>& handlers);
    void reportFailure(std::vector<ResultHandler>& handlers, hx::ErrorID error);
    void reportFailureToAll(hx::ErrorID error);
    void onObjectNotCreatedOrDisconnected(hx::ErrorID error);
    void onObjectOnServerFoundOrChanged(Entry const& entry);
    void onObjectOnServerFound(Entry const& entry);
    void onObjectOnServerChanged(Entry const& entry);
    void onObjectNotFoundOrDisconnected(hx::ErrorID error);
    void updateAtStoreSuccess(uint32_t transaction);
    void updateAtStoreFailed(hx::ErrorID error, uint32_t sentBefore);
    void _tryPushToStore(bool force);
    bool isWorking() const;
    // Wraps a reply handler so that it does nothing once this observer is gone.
    template <class... A> std::function<void(A...)> guarded(void (ObserveServerObj::*handler)(A...));

    std::vector<ResultHandler> mFindHandlers;
    std::vector<ResultHandler> mCreateHandlers;
    SmartPtr<dm::ServerDO> mObject;
    SmartPtr<::service::KeyValueService> mKeyValueService;
    std::string mTypeName;
    std::string mVersion;
    ::service::ServiceRepository* mServices;
    DO_Repository* mRepository;
    DomainObjectCreator* mCreator;
    bool mSubscribing = false;
    // Replies hold it weakly; the destructor drops it.
    std::shared_ptr<ObserveServerObj*> mSelf;
};

} // namespace application::service
