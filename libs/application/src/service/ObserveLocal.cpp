#include "service/ObserveLocal.h"

#include "service/StoreEntry.h"

#include "delegate/Signal.h"
#include "threading/Post.h"

#include <utility>

namespace application::service {

ObserveLocal::ObserveLocal(SmartPtr<dm::DistributedDO_Base> const& object)
    : mObject(object)
{
}

ObserveLocal::~ObserveLocal()
{
    disconnect_all();
}

void ObserveLocal::addToStore(SmartPtr<::service::KeyValueService> const& service)
{
    checkThread("ObserveLocal::addToStore");
    mService = service;
    SmartPtr<hx::threading::ThreadInfo> const home = hx::threading::currentThreadInfo();
    if (mService)
        mService->changeSignal().connect(this, &ObserveLocal::tryAddToStore, home);
    mObject->changeSignal().connect(this, &ObserveLocal::tryUpdateAtStore, home);
    tryAddToStore();
    tryUpdateAtStore();
}

bool ObserveLocal::mayWrite() const
{
    return mService && mService->isWorking() && !mRemoved;
}

void ObserveLocal::tryAddToStore()
{
    if (!mayWrite())
        return;
    std::string const key = objHome();
    mService->combine_and_rm_after_logoff(key, "", Map { { cState, homeStateText(dm::HOME_OFFLINE) } }, {},
        succeeded(&ObserveLocal::configureLogoffBehaviourSuccess), failed());
    dm::DistributedDO_Base const& object = *mObject;
    Map const entry { { cValue, object.asJsonString() }, { cType, object.getType() }, { cVersion, object.getVersion() },
        { cState, homeStateText(dm::HOME_ONLINE) } };
    mServerState = entry;
    mService->combine_and_expire(key, entry, cEntryLifeSeconds, succeeded(&ObserveLocal::addToStoreSuccess), failed());
}

void ObserveLocal::tryUpdateAtStore()
{
    if (!mayWrite())
        return;
    Map const value { { cValue, mObject->asJsonString() } };
    if (!willChangeServerState(value))
        return;
    updateServerStateCopy(value);
    mService->combine(objHome(), value, succeeded(&ObserveLocal::addToStoreSuccess), failed());
}

void ObserveLocal::removeFromStore(
    std::function<void()> const& onDone, std::function<void(hx::ErrorID)> const& onFailure)
{
    if (mService) {
        mService->remove({ objHome() }, onDone, onFailure);
        mService->changeSignal().disconnect(this, &ObserveLocal::tryAddToStore);
    } else {
        // Never added: there is no store to ask.
        hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
            std::function<void(hx::ErrorID)>(onFailure), hx::ErrorID(hx::sl_NotConnectedToServer))));
    }
    mObject->changeSignal().disconnect(this, &ObserveLocal::tryUpdateAtStore);
    mRemoved = true;
    mObject->clearSyncBits(dm::DistributedDO_Base::cValuePresent);
}

void ObserveLocal::shutdown()
{
    if (mObject)
        mObject->onShutdownBegin();
}

bool ObserveLocal::willChangeServerState(Map const& fields) const
{
    Map merged = fields;
    merged.insert(mServerState.begin(), mServerState.end());
    return merged != mServerState;
}

void ObserveLocal::updateServerStateCopy(Map const& fields)
{
    Map merged = fields;
    merged.insert(mServerState.begin(), mServerState.end());
    mServerState = std::move(merged);
}

std::string ObserveLocal::objHome() const
{
    return (mService ? mService->home() : std::string()) + "/" + mObject->getIdentity();
}

void ObserveLocal::addToStoreSuccess()
{
    mObject->setSyncBits(dm::DistributedDO_Base::cValuePresent);
}

void ObserveLocal::configureLogoffBehaviourSuccess()
{
    mObject->setSyncBits(dm::DistributedDO_Base::cValuePresent);
}

void ObserveLocal::addToStoreFailed(hx::ErrorID)
{
    mServerState.clear();
}

::service::KeyValueService::Done ObserveLocal::succeeded(void (ObserveLocal::*slot)())
{
    // A slot of this observer, so an answer after its end is dropped.
    hx::delegate::signal<void()> const answer = hx::delegate::bind(this, slot);
    return [answer] { answer(); };
}

::service::KeyValueService::Failed ObserveLocal::failed()
{
    hx::delegate::signal<void(hx::ErrorID)> const answer = hx::delegate::bind(this, &ObserveLocal::addToStoreFailed);
    return [answer](hx::ErrorID error) { answer(error); };
}

} // namespace application::service
