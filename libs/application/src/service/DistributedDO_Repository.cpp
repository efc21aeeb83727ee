#include "service/DistributedDO_Repository.h"

#include "service/DO_Repository.h"
#include "service/StoreEntry.h"

#include "LogTiming.h"
#include "delegate/Signal.h"
#include "delegate/Task.h"
#include "rpc/Addr.h"
#include "service/ServiceRepository.h"
#include "threading/Post.h"

#include <memory>
#include <set>
#include <utility>

namespace application::service {

namespace {

// Matches no identity: an address at another home is never an own object.
std::string const cNotLocal = "it's not a local object";

// The line the renewal timer's label has carried since the first release.
constexpr int cRenewalLabelLine = 479;

template <class... P>
SmartPtr<hx::delegate::Foo_w_ArgsBase> taskOf(
    std::function<void(P...)> const& callback, std::type_identity_t<P>... values)
{
    return SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(callback, values...));
}

} // namespace

DistributedDO_Repository::DistributedDO_Repository(
    DO_Repository* facade, ::service::ServiceRepository* services, uint32_t renewalPeriodMs)
    : mFacade(facade)
    , mServices(services)
    , mThread(hx::threading::currentThreadInfo())
{
    SmartPtr<hx::delegate::Foo_w_ArgsBase> const renew(hx::delegate::bind_w_args(
        this, &DistributedDO_Repository::renewExpirationTime, mThread, SmartPtr<hx::threading::CountableEvent>()));
    mRenewal.start_wo_initialCall(renew, renewalPeriodMs,
        MakeMSVCLikeFuncAndLine("application::service::DistributedDO_Repository::init", cRenewalLabelLine),
        hx::time::LayerTimer::QP_NORMAL);
}

DistributedDO_Repository::~DistributedDO_Repository()
{
    disconnect_all();
    mLocal.shutDown();
    mForeign.shutDown();
    mRenewal.stopTimer();
}

SmartPtr<dm::DomainObject> DistributedDO_Repository::create(std::string const& type)
{
    SmartPtr<dm::DomainObject> const object = resolve(type);
    if (object)
        onCreationDone(object);
    return object;
}

SmartPtr<dm::DomainObject> DistributedDO_Repository::resolve(std::string const& type)
{
    checkThread("DistributedDO_Repository::resolve");
    SmartPtr<dm::DomainObject> const made = mCreator.create(type);
    if (!made)
        return made;
    auto* object = static_cast<dm::DistributedDO_Base*>(made.get());
    object->setServices(mServices);
    object->setRepository(mFacade);
    object->setForeignCopy(false);
    object->setSyncState(dm::DistributedDO_Base::cInSync);
    object->setIdentity(::service::middleware::Addr::trim(createUniqueID(type)));
    return made;
}

void DistributedDO_Repository::onCreationDone(SmartPtr<dm::DomainObject> const& object)
{
    object->onCreationDone();
    observeLocal(object);
}

std::string DistributedDO_Repository::createUniqueID(std::string const& type)
{
    return type + "~" + std::to_string(++mCounter);
}

void DistributedDO_Repository::observeLocal(SmartPtr<dm::DomainObject> const& object)
{
    SmartPtr<ObserveLocal> const observer(
        new ObserveLocal(hx::smart_ptr::static_pointer_cast<dm::DistributedDO_Base>(object)));
    observer->addToStore(keyValueStore());
    mLocal.add(object->getIdentity(), observer);
}

void DistributedDO_Repository::find(std::string const& name, OnFound const& onFound, OnFailure const& onFailure)
{
    checkThread("DistributedDO_Repository::find");
    if (name.empty()) {
        postHere(taskOf<hx::ErrorID>(onFailure, hx::hx_WrongName));
        return;
    }
    if (SmartPtr<ObserveLocal> const own = mLocal.find(localName(name))) {
        postHere(taskOf<SmartPtr<dm::DomainObject> const&>(onFound, SmartPtr<dm::DomainObject>(own->object().get())));
        return;
    }
    trySubscribeAtStore(name, onFound, onFailure);
}

void DistributedDO_Repository::find(std::deque<dm::Identity> const& identities, OnList const& onDone)
{
    // Lives until the last answer; answers arrive on this thread, posted.
    struct Batch {
        std::set<std::string> pending;
        ObjectList result { new ObjectList::element_type() };
        OnList onDone;
        bool finished = false;
        void settle(std::string const& identity)
        {
            pending.erase(identity);
            if (pending.empty() && !finished) {
                finished = true;
                onDone(result);
            }
        }
    };
    auto batch = std::make_shared<Batch>();
    batch->onDone = onDone;
    std::set<std::string> const distinct(identities.begin(), identities.end());
    for (std::string const& identity : distinct)
        if (!identity.empty())
            batch->pending.insert(identity);
    if (distinct.empty()) {
        postHere(taskOf<ObjectList const&>(onDone, batch->result));
        return;
    }
    for (std::string const& identity : distinct) {
        find(
            identity,
            [batch, identity](SmartPtr<dm::DomainObject> const& object) {
                batch->result->push_back(object);
                batch->settle(identity);
            },
            [batch, identity](hx::ErrorID) { batch->settle(identity); });
    }
}

void DistributedDO_Repository::remove(
    SmartPtr<dm::DistributedDO_Base> const& object, std::function<void()> const& onDone, OnFailure const& onFailure)
{
    SmartPtr<hx::threading::ThreadInfo> const caller = hx::threading::currentThreadInfo();
    SmartPtr<ObserveLocal> const own = object ? mLocal.find(localName(object->getAddr())) : SmartPtr<ObserveLocal>();
    if (!own || own->object().get() != object.get()) {
        hx::threading::post2thread(caller, taskOf<hx::ErrorID>(onFailure, hx::sl_ObjectIsNotLocal));
        return;
    }
    // The store answers on the endpoint's thread; the caller hears it on its own.
    own->removeFromStore([caller, onDone] { hx::threading::post2thread(caller, taskOf<>(onDone)); },
        [caller, onFailure](
            hx::ErrorID error) { hx::threading::post2thread(caller, taskOf<hx::ErrorID>(onFailure, error)); });
}

bool DistributedDO_Repository::withinCacheOfLocalObjs(std::string const& name) const
{
    return bool(mLocal.find(localName(name)));
}

bool DistributedDO_Repository::withinCacheOfForeignObjs(std::string const& address) const
{
    return bool(mForeign.find(address));
}

void DistributedDO_Repository::trySubscribeAtStore(
    std::string const& address, OnFound const& onFound, OnFailure const& onFailure)
{
    SmartPtr<ObserveForeign> observer = mForeign.find(address);
    if (!observer) {
        SmartPtr<::service::KeyValueService> const store = keyValueStore();
        if (!store) {
            postHere(taskOf<hx::ErrorID>(onFailure, hx::sl_ConnectionClosed));
            return;
        }
        observer = new ObserveForeign(mFacade, mServices, &mCreator, store, address);
        mForeign.add(address, observer);
    }
    observer->awaitFindResult(onFound, onFailure);
    if (observer->copy())
        observer->reportSuccess();
    else
        observer->renewSubscription();
}

std::string DistributedDO_Repository::localName(std::string const& name) const
{
    ::service::middleware::Addr addr;
    addr.setAddr(name);
    if (!addr.home.empty() && addr.home != home())
        return cNotLocal;
    return addr.object;
}

SmartPtr<::service::KeyValueService> DistributedDO_Repository::keyValueStore() const
{
    if (!mStore && mServices)
        mStore = mServices->instance<::service::KeyValueService>();
    return mStore;
}

std::string DistributedDO_Repository::home() const
{
    SmartPtr<::service::KeyValueService> const store = keyValueStore();
    return store ? store->home() : std::string();
}

void DistributedDO_Repository::renewExpirationTime()
{
    SmartPtr<::service::KeyValueService> const store = keyValueStore();
    if (!store)
        return;
    // The next renewal, or the next full write, tries again.
    store->expire(
        cachedAndAliveObjAddrs(), cEntryLifeSeconds, [] {}, [](hx::ErrorID) {});
}

std::deque<std::string> DistributedDO_Repository::cachedAndAliveObjAddrs() const
{
    std::deque<std::string> addresses;
    for (auto const& [identity, observer] : mLocal.byKey())
        if (observer->object()->syncState() & dm::DistributedDO_Base::cValuePresent)
            addresses.push_back(observer->object()->getAddr());
    return addresses;
}

void DistributedDO_Repository::postHere(SmartPtr<hx::delegate::Foo_w_ArgsBase> const& task) const
{
    hx::threading::post2thread(mThread, task);
}

} // namespace application::service
