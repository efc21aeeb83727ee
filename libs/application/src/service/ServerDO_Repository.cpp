#include "service/ServerDO_Repository.h"

#include "delegate/Observable.h"
#include "delegate/Task.h"
#include "network/KeyValueService.h"
#include "service/ServiceRepository.h"
#include "threading/Post.h"

#include <set>

namespace application::service {

namespace {

void postAnswer(std::function<void()> task)
{
    hx::threading::post2current(
        SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctionTask(std::move(task))));
}

} // namespace

ServerDO_Repository::ServerDO_Repository(DO_Repository* repository, ::service::ServiceRepository* services)
    : mServices(services)
    , mRepository(repository)
    , mCreator(std::make_unique<DomainObjectCreator>())
    , mSelf(std::make_shared<ServerDO_Repository*>(this))
{
}

ServerDO_Repository::~ServerDO_Repository()
{
    disconnect_all();
    mSelf.reset();
    shutDownCache();
}

void ServerDO_Repository::postFound(Found const& found, SmartPtr<dm::DomainObject> const& object)
{
    if (found)
        postAnswer([found, object] { found(object); });
}

void ServerDO_Repository::dropIfStale(dm::Identity const& identity)
{
    SmartPtr<dm::ServerDO> const cached = findWithinCache(identity);
    if (cached && !(cached->syncState() & dm::ServerDO::DataReceived))
        mObservers.erase(identity);
}

void ServerDO_Repository::create(dm::Identity const& identity, std::string const& lockCode, Configure const& configure,
    Found const& found, Failed const& failed)
{
    checkThread("ServerDO_Repository::create");
    dropIfStale(identity);
    if (SmartPtr<dm::ServerDO> const cached = findWithinCache(identity)) {
        postFound(found, cached.get());
        return;
    }
    SmartPtr<ObserveServerObj> observer = findObserver(identity);
    if (!observer) {
        observer = new ObserveServerObj(mRepository, mServices, mCreator.get(), identity.type(), identity);
        addToRepository(observer);
    }
    observer->awaitCreateResult(configure, found, failed);
    observer->createOnServer(lockCode);
    observer->mLockCode = lockCode;
    observer->resubscribeServerObjChanges();
}

void ServerDO_Repository::create(
    dm::Identity const& identity, std::string const& lockCode, Found const& found, Failed const& failed)
{
    checkThread("ServerDO_Repository::create");
    create(identity, lockCode, nullptr, found, failed);
}

void ServerDO_Repository::find_w_lockCode(
    dm::Identity const& identity, std::string const& lockCode, Found const& found, Failed const& failed)
{
    checkThread("ServerDO_Repository::find_w_lockCode");
    dropIfStale(identity);
    if (identity.empty()) {
        if (failed)
            postAnswer([failed] { failed(hx::hx_WrongName); });
        return;
    }
    if (SmartPtr<dm::ServerDO> const cached = findWithinCache(identity)) {
        postFound(found, cached.get());
        return;
    }
    SmartPtr<ObserveServerObj> observer = findObserver(identity);
    if (!observer) {
        observer = new ObserveServerObj(mRepository, mServices, mCreator.get(), identity);
        addToRepository(observer);
    }
    // A failed find takes the observer out of the cache, so the next find subscribes anew.
    std::weak_ptr<ServerDO_Repository*> self = mSelf;
    // Compared only; a counted reference here would keep the observer alive through its own handler.
    ObserveServerObj const* failing = observer.get();
    observer->awaitFindResult(found, [self, identity, failing, failed](hx::ErrorID error) {
        if (auto alive = self.lock()) {
            auto const current = (*alive)->mObservers.find(identity);
            if (current != (*alive)->mObservers.end() && current->second.get() == failing)
                (*alive)->mObservers.erase(current);
        }
        if (failed)
            failed(error);
    });
    observer->mLockCode = lockCode;
    observer->resubscribeServerObjChanges();
}

void ServerDO_Repository::find(dm::Identity const& identity, Found const& found, Failed const& failed)
{
    checkThread("ServerDO_Repository::find");
    find_w_lockCode(identity, std::string(), found, failed);
}

void ServerDO_Repository::find(Identities const& identities, ListDone const& done)
{
    checkThread("ServerDO_Repository::find");
    SmartPtr<ObjectList> const list(new ObjectList());
    auto const strands = std::make_shared<hx::delegate::SyncStrands>();
    std::set<std::string> distinct;
    for (dm::Identity const& identity : identities) {
        strands->addStrand(identity);
        if (!identity.empty())
            distinct.insert(identity);
    }
    if (distinct.empty()) {
        postAnswer([done, list] { done(list); });
        return;
    }
    for (std::string const& identity : distinct) {
        auto const answered = [strands, identity, done, list] {
            strands->removeStrand(identity);
            if (!strands->hasActiveStrands())
                done(list);
        };
        find(
            dm::Identity(identity),
            [list, answered](SmartPtr<dm::DomainObject> const& object) {
                list->push_back(object);
                answered();
            },
            [answered](hx::ErrorID) { answered(); });
    }
}

void ServerDO_Repository::remove(Identities const& identities, Done const& done, Failed const& failed)
{
    checkThread("ServerDO_Repository::remove");
    remove_local(identities);
    remove_on_server(identities, done, failed);
}

void ServerDO_Repository::remove_local(Identities const& identities)
{
    checkThread("ServerDO_Repository::remove_local");
    for (dm::Identity const& identity : identities) {
        SmartPtr<ObserveServerObj> const observer = findObserver(identity);
        if (!observer)
            continue;
        observer->mKeyRemoved = true;
        if (SmartPtr<dm::ServerDO> const object = observer->object()) {
            object->removeState(dm::ServerDO::Subscribed);
            object->removeState(dm::ServerDO::DataReceived);
        }
    }
}

void ServerDO_Repository::remove_on_server(Identities const& identities, Done const& done, Failed const& failed)
{
    checkThread("ServerDO_Repository::remove_on_server");
    SmartPtr<::service::KeyValueService> const store
        = mServices ? mServices->instance<::service::KeyValueService>() : nullptr;
    if (!store) {
        if (failed)
            postAnswer([failed] { failed(hx::sl_NotConnectedToServer); });
        return;
    }
    store->remove(keys(identities), done, failed);
}

std::deque<std::string> ServerDO_Repository::keys(Identities const& identities)
{
    return std::deque<std::string>(identities.begin(), identities.end());
}

bool ServerDO_Repository::withinCache(dm::Identity const& identity) const
{
    checkThread("ServerDO_Repository::withinCache");
    return bool(findWithinCache(identity));
}

SmartPtr<dm::ServerDO> ServerDO_Repository::findWithinCache(dm::Identity const& identity) const
{
    checkThread("ServerDO_Repository::findWithinCache");
    SmartPtr<ObserveServerObj> const observer = findObserver(identity);
    return observer ? observer->object() : SmartPtr<dm::ServerDO>();
}

bool ServerDO_Repository::observerWithinCache(dm::Identity const& identity) const
{
    checkThread("ServerDO_Repository::observerWithinCache");
    return bool(findObserver(identity));
}

SmartPtr<ObserveServerObj> ServerDO_Repository::findObserver(dm::Identity const& identity) const
{
    checkThread("ServerDO_Repository::findObserver");
    auto const found = mObservers.find(identity);
    return found == mObservers.end() ? SmartPtr<ObserveServerObj>() : found->second;
}

void ServerDO_Repository::addToRepository(SmartPtr<ObserveServerObj> const& observer)
{
    mObservers[observer->mKey] = observer;
    mAllObservers.push_front(observer);
}

void ServerDO_Repository::shutDownCache()
{
    checkThread("ServerDO_Repository::shutDownCache");
    for (SmartPtr<ObserveServerObj> const& observer : mAllObservers)
        observer->shutdown();
    mObservers.clear();
    mAllObservers.clear();
}

} // namespace application::service
