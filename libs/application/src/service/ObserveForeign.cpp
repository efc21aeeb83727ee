#include "service/ObserveForeign.h"

#include "domainmodel/Identity.h"
#include "service/DO_Repository.h"
#include "service/DomainObjectCreator.h"
#include "service/StoreEntry.h"

#include "FullLog.h"
#include "delegate/Signal.h"
#include "delegate/Task.h"
#include "presentation/LogText.h"
#include "rpc/Addr.h"
#include "threading/Post.h"

namespace application::service {

namespace {

template <class... P>
void postTo(SmartPtr<hx::threading::ThreadInfo> const& thread, std::function<void(P...)> const& callback,
    std::type_identity_t<P>... values)
{
    SmartPtr<hx::delegate::Foo_w_ArgsBase> task(hx::delegate::bind_w_args(callback, values...));
    hx::threading::post2thread(thread, task);
}

} // namespace

ObserveForeign::ObserveForeign(DO_Repository* facade, ::service::ServiceRepository* services,
    DomainObjectCreator* creator, SmartPtr<::service::KeyValueService> const& store, std::string address)
    : mService(store)
    , mAddress(std::move(address))
    , mServices(services)
    , mFacade(facade)
    , mCreator(creator)
    , mThread(hx::threading::currentThreadInfo())
{
    mService->changeSignal().connect(this, &ObserveForeign::renewSubscription, mThread);
    mService->notifyChange();
}

ObserveForeign::~ObserveForeign()
{
    disconnect_all();
}

void ObserveForeign::awaitFindResult(OnFound const& onFound, OnFailure const& onFailure)
{
    checkThread("ObserveForeign::awaitFindResult");
    mPending.emplace_back(onFound, onFailure);
}

void ObserveForeign::reportSuccess()
{
    SmartPtr<dm::DomainObject> const found(mCopy.get());
    for (auto const& find : mPending)
        postTo<SmartPtr<dm::DomainObject> const&>(mThread, find.first, found);
    mPending.clear();
}

void ObserveForeign::reportFailure(hx::ErrorID error)
{
    for (auto const& find : mPending)
        postTo<hx::ErrorID>(mThread, find.second, error);
    mPending.clear();
}

void ObserveForeign::renewSubscription()
{
    checkThread("ObserveForeign::renewSubscription");
    if (!mService->isWorking()) {
        mSubscribed = false;
        if (mCopy)
            mCopy->clearSyncBits(dm::DistributedDO_Base::cFollowed);
        reportFailure(hx::sl_ConnectionClosed);
        return;
    }
    if (mSubscribed)
        return;
    mSubscribed = true;
    // Slots of this observer, so a delivery after its end is dropped.
    hx::delegate::signal<void(Map const&)> const value
        = hx::delegate::bind(this, &ObserveForeign::onObjectFoundOrChanged);
    hx::delegate::signal<void(hx::ErrorID)> const failed
        = hx::delegate::bind(this, &ObserveForeign::onObjectNotFoundOrDisconnected);
    mService->subscribe(
        mAddress, [value](Map const& fields) { value(fields); }, [failed](hx::ErrorID error) { failed(error); });
}

void ObserveForeign::onObjectFoundOrChanged(Map const& fields)
{
    if (!mCopy) {
        onObjectFound(fields);
        return;
    }
    if (!namesOwnType(fields)) {
        HX_LOG(LogWarning) << "entry " << sl::textForLog(mAddress) << " names the type "
                           << sl::textForLog(get(fields, cType)) << "; the copy stays as it was" << std::endl;
        return;
    }
    if (deserialize(fields))
        mCopy->notifyChange();
}

void ObserveForeign::onObjectFound(Map const& fields)
{
    std::string const type = get(fields, cType);
    if (!namesOwnType(fields)) {
        HX_LOG(LogWarning) << "entry " << sl::textForLog(mAddress) << " names the type " << sl::textForLog(type)
                           << "; no copy made" << std::endl;
        reportFailure(hx::sl_WrongType);
        return;
    }
    if (!create(type)) {
        reportFailure(hx::sl_UnknownType);
        return;
    }
    if (!deserialize(fields)) {
        mCopy = nullptr;
        reportFailure(hx::sl_DataContentError);
        return;
    }
    mCopy->onCreationDone();
    reportSuccess();
}

bool ObserveForeign::create(std::string const& type)
{
    mCopy = hx::smart_ptr::static_pointer_cast<dm::DistributedDO_Base>(mCreator->create(type));
    if (!mCopy)
        return false;
    mCopy->setAddr(mAddress);
    mCopy->setServices(mServices);
    mCopy->setRepository(mFacade);
    mCopy->setForeignCopy(true);
    mCopy->setSyncState(0);
    return true;
}

bool ObserveForeign::deserialize(Map const& fields)
{
    std::string const value = get(fields, cValue);
    if (!mCopy->fromJsonString(value, get(fields, cVersion))) {
        // The value is the owner's record and may carry passwords (a screen's URL does): never its text.
        HX_LOG(LogWarning) << "entry " << sl::textForLog(mAddress) << " of type \""
                           << sl::lineForLog(get(fields, cType)) << "\", version \""
                           << sl::lineForLog(get(fields, cVersion)) << "\": a value of " << value.size()
                           << " characters that does not read" << std::endl;
        return false;
    }
    dm::HomeState home = dm::HOME_OFFLINE;
    bool const online = readHomeState(get(fields, cState), home) && home == dm::HOME_ONLINE;
    uint32_t state = mCopy->syncState() | dm::DistributedDO_Base::cFollowed | dm::DistributedDO_Base::cValuePresent;
    if (online)
        state |= dm::DistributedDO_Base::cOwnerOnline;
    else
        state &= ~uint32_t(dm::DistributedDO_Base::cOwnerOnline);
    mCopy->setSyncState(state);
    return true;
}

void ObserveForeign::onObjectNotFoundOrDisconnected(hx::ErrorID error)
{
    if (!mCopy) {
        mSubscribed = false;
        reportFailure(error);
        return;
    }
    if (error == hx::dl_KeyRemoved) {
        mCopy->clearSyncBits(dm::DistributedDO_Base::cFollowed | dm::DistributedDO_Base::cValuePresent);
    } else {
        mSubscribed = false;
        mCopy->clearSyncBits(dm::DistributedDO_Base::cFollowed);
    }
    mCopy->onDisconnected(error);
}

void ObserveForeign::shutdown()
{
    checkThread("ObserveForeign::shutdown");
    if (mCopy)
        mCopy->onShutdownBegin();
}

std::string ObserveForeign::get(Map const& fields, std::string const& key)
{
    auto const found = fields.find(key);
    return found == fields.end() ? std::string() : found->second;
}

bool ObserveForeign::namesOwnType(Map const& fields) const
{
    ::service::middleware::Addr const addr(mAddress);
    return get(fields, cType) == dm::Identity(addr.object).type();
}

} // namespace application::service
