#include "service/ObserveServerObj.h"

#include "domainmodel/Identity.h"
#include "service/DO_Repository.h"
#include "service/DomainObjectCreator.h"

#include "FullLog.h"
#include "delegate/Task.h"
#include "network/KeyValueService.h"
#include "service/ServiceRepository.h"
#include "threading/Post.h"

#include <regex>

namespace application::service {

namespace {

void postReport(std::function<void()> task)
{
    hx::threading::post2current(
        SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctionTask(std::move(task))));
}

// Versions are numbers joined by full stops ("1.0").
bool readsAsVersion(std::string const& version)
{
    static std::regex const cForm("[0-9]{1,9}(\\.[0-9]{1,9})*");
    return std::regex_match(version, cForm);
}

} // namespace

ObserveServerObj::ObserveServerObj(DO_Repository* repository, ::service::ServiceRepository* services,
    DomainObjectCreator* creator, std::string const& key)
    : ObserveServerObj(repository, services, creator, "unknown", key)
{
    mVersion.clear();
}

ObserveServerObj::ObserveServerObj(DO_Repository* repository, ::service::ServiceRepository* services,
    DomainObjectCreator* creator, std::string const& typeName, std::string const& key)
    : mKey(key)
    , mKeyValueService(services ? services->instance<::service::KeyValueService>() : nullptr)
    , mTypeName(typeName)
    , mVersion(creator ? creator->versionOf(typeName) : std::string())
    , mServices(services)
    , mRepository(repository)
    , mCreator(creator)
    , mSelf(std::make_shared<ObserveServerObj*>(this))
{
}

ObserveServerObj::~ObserveServerObj()
{
    disconnect_all();
    mSelf.reset();
}

template <class... A> std::function<void(A...)> ObserveServerObj::guarded(void (ObserveServerObj::*handler)(A...))
{
    std::weak_ptr<ObserveServerObj*> self = mSelf;
    return [self, handler](A... args) {
        if (auto alive = self.lock())
            ((*alive)->*handler)(args...);
    };
}

void ObserveServerObj::awaitFindResult(Found const& found, Failed const& failed)
{
    checkThread("ObserveServerObj::awaitFindResult");
    mFindHandlers.push_back({ nullptr, found, failed });
}

void ObserveServerObj::awaitCreateResult(Configure const& configure, Found const& found, Failed const& failed)
{
    checkThread("ObserveServerObj::awaitCreateResult");
    mCreateHandlers.push_back({ configure, found, failed });
}

bool ObserveServerObj::isWorking() const
{
    checkThread("ObserveServerObj::isWorking");
    return mKeyValueService && mKeyValueService->isWorking();
}

void ObserveServerObj::createOnServer(std::string const& lockCode)
{
    checkThread("ObserveServerObj::createOnServer");
    if (!isWorking()) {
        reportFailureToAll(hx::sl_ConnectionClosed);
        return;
    }
    // The lock-code form also without a lock code: the entry is made under the store's guard.
    mKeyValueService->combine_w_lockCode(mKey, lockCode, { { cType, mTypeName }, { cVersion, mVersion } }, nullptr,
        guarded(&ObserveServerObj::onObjectNotCreatedOrDisconnected));
}

void ObserveServerObj::onObjectNotCreatedOrDisconnected(hx::ErrorID error)
{
    checkThread("ObserveServerObj::onObjectNotCreatedOrDisconnected");
    if (mObject) {
        mSubscribing = false;
        mObject->removeState(dm::ServerDO::Subscribed);
        return;
    }
    reportFailureToAll(error);
}

void ObserveServerObj::resubscribeServerObjChanges()
{
    checkThread("ObserveServerObj::resubscribeServerObjChanges");
    if (!isWorking() || mKeyRemoved) {
        mSubscribing = false;
        if (mObject)
            mObject->removeState(dm::ServerDO::Subscribed);
        reportFailureToAll(isWorking() ? hx::dl_KeyRemoved : hx::sl_ConnectionClosed);
        return;
    }
    if (mSubscribing)
        return;
    mSubscribing = true;
    auto const data = guarded(&ObserveServerObj::onObjectOnServerFoundOrChanged);
    auto const failed = guarded(&ObserveServerObj::onObjectNotFoundOrDisconnected);
    if (mLockCode.empty())
        mKeyValueService->subscribe(mKey, data, failed);
    else
        mKeyValueService->subscribe_w_lockCode(mKey, mLockCode, data, failed);
}

void ObserveServerObj::onObjectOnServerFoundOrChanged(Entry const& entry)
{
    checkThread("ObserveServerObj::onObjectOnServerFoundOrChanged");
    if (!mObject)
        onObjectOnServerFound(entry);
    else
        onObjectOnServerChanged(entry);
    if (mObject && !mObject->subscribingServerChanges())
        mKeyValueService->unsubscribe(mKey, nullptr, guarded(&ObserveServerObj::onObjectNotFoundOrDisconnected));
}

void ObserveServerObj::onObjectOnServerFound(Entry const& entry)
{
    std::string const type = get(entry, cType);
    std::string const version = get(entry, cVersion);
    if (type != dm::Identity(mKey).type()) {
        HX_LOG(LogError) << "store entry " << mKey << " names the type \"" << type << "\": no object made" << std::endl;
        reportFailureToAll(hx::sl_WrongType);
        return;
    }
    if (!readsAsVersion(version)) {
        HX_LOG(LogError) << "store entry " << mKey << " has the version \"" << version << "\": no object made"
                         << std::endl;
        reportFailureToAll(hx::sl_DataContentError);
        return;
    }
    SmartPtr<dm::DomainObject> const made = mCreator ? mCreator->create(type) : nullptr;
    if (!made) {
        reportFailureToAll(hx::sl_UnknownType);
        return;
    }
    // The registry under which this observer runs makes server objects only.
    mObject = hx::smart_ptr::static_pointer_cast<dm::ServerDO>(made);
    mObject->setIdentity(mKey);
    mObject->setServices(mServices);
    mObject->setRepository(mRepository);
    if (!mCreateHandlers.empty() && mCreateHandlers.front().mConfigure)
        mCreateHandlers.front().mConfigure(mObject);
    if (mKeyValueService)
        mKeyValueService->changeSignal().connect(this, &ObserveServerObj::forcePushExpiringKeysAndResubscribe);
    mObject->changeSignal().connect(this, &ObserveServerObj::tryPushToStore);
    mObject->combine(valueOf(entry), version);
    mObject->onCreationDone();
    mObject->addState(dm::ServerDO::Subscribed);
    mObject->addState(dm::ServerDO::DataReceived);
    _tryPushToStore(false);
    reportSuccess(mFindHandlers);
    reportSuccess(mCreateHandlers);
}

void ObserveServerObj::onObjectOnServerChanged(Entry const& entry)
{
    mObject->addState(dm::ServerDO::Subscribed);
    mObject->addState(dm::ServerDO::DataReceived);
    std::string const version = get(entry, cVersion);
    if (!readsAsVersion(version)) {
        HX_LOG(LogError) << "store entry " << mKey << " has the version \"" << version << "\": change ignored"
                         << std::endl;
        return;
    }
    mObject->combine(valueOf(entry), version);
}

void ObserveServerObj::onObjectNotFoundOrDisconnected(hx::ErrorID error)
{
    checkThread("ObserveServerObj::onObjectNotFoundOrDisconnected");
    if (!mObject) {
        mSubscribing = false;
        reportFailureToAll(error);
    } else if (error == hx::dl_KeyRemoved) {
        mKeyRemoved = true;
        mObject->removeState(dm::ServerDO::Subscribed);
        mObject->removeState(dm::ServerDO::DataReceived);
    } else {
        mSubscribing = false;
        mObject->removeState(dm::ServerDO::Subscribed);
    }
}

void ObserveServerObj::tryPushToStore()
{
    checkThread("ObserveServerObj::tryPushToStore");
    _tryPushToStore(false);
}

void ObserveServerObj::forcePushExpiringKeysAndResubscribe()
{
    checkThread("ObserveServerObj::forcePushExpiringKeysAndResubscribe");
    _tryPushToStore(true);
    resubscribeServerObjChanges();
}

void ObserveServerObj::_tryPushToStore(bool force)
{
    if (!mObject || !isWorking() || mKeyRemoved)
        return;
    dm::ServerDO::Values values;
    dm::ServerDO::Keys erased;
    dm::ServerDO::Keys lifecycleChanged;
    dm::ServerDO::Keys expiring;
    if (mObject->changesNotYetSent())
        mObject->appendPendingTransactions(values, erased, lifecycleChanged);
    if (force)
        mObject->appendExpiringKeyValues(values, expiring);
    if (!lifecycleChanged.empty()) {
        // The registration below lists every key that is expiring now.
        dm::ServerDO::Values scratch;
        expiring.clear();
        mObject->appendExpiringKeyValues(scratch, expiring);
    }
    uint32_t const sentBefore = mObject->mSentTransaction;
    auto const failed = guarded(&ObserveServerObj::updateAtStoreFailed);
    auto const onFailure = [failed, sentBefore](hx::ErrorID error) { failed(error, sentBefore); };
    if (!lifecycleChanged.empty() || !expiring.empty())
        mKeyValueService->combine_and_rm_after_logoff(mKey, mLockCode, {}, expiring, nullptr, onFailure);
    if (!values.empty() || !erased.empty()) {
        uint32_t const transaction = mObject->currentTransaction();
        auto const succeeded = guarded(&ObserveServerObj::updateAtStoreSuccess);
        auto const onSuccess = [succeeded, transaction] { succeeded(transaction); };
        if (!mLockCode.empty() || !erased.empty())
            mKeyValueService->combine_and_rm_w_lockCode(mKey, mLockCode, values, erased, onSuccess, onFailure);
        else
            mKeyValueService->combine(mKey, values, onSuccess, onFailure);
    }
    mObject->mSentTransaction = mObject->currentTransaction();
}

void ObserveServerObj::updateAtStoreSuccess(uint32_t transaction)
{
    checkThread("ObserveServerObj::updateAtStoreSuccess");
    if (mObject)
        mObject->clearTransactions(transaction);
}

void ObserveServerObj::updateAtStoreFailed(hx::ErrorID /*error*/, uint32_t sentBefore)
{
    checkThread("ObserveServerObj::updateAtStoreFailed");
    // No retry of its own: the next local change or connection change sends everything pending.
    if (mObject)
        mObject->mSentTransaction = sentBefore;
}

void ObserveServerObj::shutdown()
{
    checkThread("ObserveServerObj::shutdown");
    if (mObject)
        mObject->onShutdownBegin();
}

void ObserveServerObj::reportSuccess(std::vector<ResultHandler>& handlers)
{
    SmartPtr<dm::DomainObject> const object(mObject.get());
    for (ResultHandler const& handler : handlers)
        if (handler.mFound)
            postReport([found = handler.mFound, object] { found(object); });
    handlers.clear();
}

void ObserveServerObj::reportFailure(std::vector<ResultHandler>& handlers, hx::ErrorID error)
{
    for (ResultHandler const& handler : handlers)
        if (handler.mFailed)
            postReport([failed = handler.mFailed, error] { failed(error); });
    handlers.clear();
}

void ObserveServerObj::reportFailureToAll(hx::ErrorID error)
{
    checkThread("ObserveServerObj::reportFailureToAll");
    reportFailure(mFindHandlers, error);
    reportFailure(mCreateHandlers, error);
}

ObserveServerObj::Entry ObserveServerObj::valueOf(Entry const& entry)
{
    Entry values;
    for (auto const& [key, value] : entry)
        if (key.compare(0, cPrivatePrefix.size(), cPrivatePrefix) != 0)
            values.emplace(key, value);
    return values;
}

std::string ObserveServerObj::get(Entry const& entry, std::string const& key)
{
    auto const found = entry.find(key);
    return found == entry.end() ? std::string() : found->second;
}

} // namespace application::service
