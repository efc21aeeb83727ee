#include "service/DO_Repository.h"

#include "delegate/Task.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/session/SessionName.h"
#include "rpc/RpcService.h"
#include "service/ServerDO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/ThreadObj.h"

namespace application::service {

DO_Repository* DO_Repository::createIsolated_Repository(::service::ServiceRepository* services)
{
    return new DO_Repository(services, Setup::Isolated);
}

DO_Repository* DO_Repository::createConnected_Repository(::service::ServiceRepository* services)
{
    return new DO_Repository(services, Setup::Connected);
}

DO_Repository::DO_Repository(::service::ServiceRepository* services, Setup setup)
    : mServices(services)
    , mLocalRepo(new LocalDO_Repository(this, services))
{
    if (setup == Setup::Connected) {
        mDistributedRepo = new DistributedDO_Repository(this, services);
        mServerRepo = new ServerDO_Repository(this, services);
    }
}

DO_Repository::~DO_Repository()
{
    mOnDestroy();
    // No step of a chained look-up may run on a facade that is going.
    disconnect_all();
    delete mServerRepo;
    delete mDistributedRepo;
    delete mLocalRepo;
}

bool DO_Repository::isConnectedToServer() const
{
    checkThread("DO_Repository::isConnectedToServer");
    SmartPtr<::service::RpcService> const rpc = mServices->instance<::service::RpcService>();
    return rpc && rpc->isConnected();
}

hx::delegate::signal0<void>& DO_Repository::changedConnectionEvent() const
{
    checkThread("DO_Repository::changedConnectionEvent");
    // The registry keeps the service, so its signal outlives this reference.
    return mServices->instance<::service::RpcService>()->changeSignal();
}

void DO_Repository::cleanUpCaches()
{
    mLocalRepo->cleanUpCache();
}

void DO_Repository::postError(OnError const& onError, hx::ErrorID error) const
{
    getThreadObj()->post(
        SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctionTask([onError, error] { onError(error); })));
}

bool DO_Repository::connected(OnError const& onError) const
{
    if (mServerRepo)
        return true;
    postError(onError, hx::sl_NotConnectedToServer);
    return false;
}

void DO_Repository::findOnServer(dm::Identity const& identity, OnFound const& onFound, OnError const& onError)
{
    checkThread("DO_Repository::findOnServer");
    if (!connected(onError))
        return;
    if (!identity.empty() && !identity.hasTypeAndName()) {
        postError(onError, hx::hx_WrongParameter);
        return;
    }
    mServerRepo->find(identity, onFound, onError);
}

void DO_Repository::findOnServer(
    dm::Identity const& identity, std::string const& lockCode, OnFound const& onFound, OnError const& onError)
{
    checkThread("DO_Repository::findOnServer");
    if (connected(onError))
        mServerRepo->find_w_lockCode(identity, lockCode, onFound, onError);
}

void DO_Repository::findOnServer(dm::IdentitiesBase<dm::Identity> const& identities, OnList const& onDone)
{
    checkThread("DO_Repository::findOnServer");
    if (mServerRepo) {
        mServerRepo->find(identities.identities(), onDone);
        return;
    }
    // A list find never fails: nothing is found without a server.
    ObjectList const nothing(new LocalDO_Repository::ObjectList());
    getThreadObj()->post(
        SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctionTask([onDone, nothing] { onDone(nothing); })));
}

void DO_Repository::createOnServer(dm::Identity const& identity, OnFound const& onFound, OnError const& onError)
{
    checkThread("DO_Repository::createOnServer");
    if (connected(onError))
        mServerRepo->create(identity, "", onFound, onError);
}

void DO_Repository::removeServerDOs(
    dm::IdentitiesBase<dm::Identity> const& identities, OnDone const& onDone, OnError const& onError)
{
    checkThread("DO_Repository::removeServerDOs");
    if (connected(onError))
        mServerRepo->remove(identities.identities(), onDone, onError);
}

void DO_Repository::removeDistributedDO(
    SmartPtr<dm::DistributedDO_Base> const& object, OnDone const& onDone, OnError const& onError)
{
    checkThread("DO_Repository::removeDistributedDO");
    if (connected(onError))
        mDistributedRepo->remove(object, onDone, onError);
}

void DO_Repository::findSessionName(
    dm::SessionNameIdentity const& identity, OnSessionName const& onFound, OnError const& onError)
{
    findOnServer(identity, typedFound(onFound, onError), onError);
}

void DO_Repository::findInquiryByIdentity(
    dm::InquiryIdentity const& identity, OnInquiry const& onFound, OnError const& onError)
{
    findOnServer(identity, typedFound(onFound, onError), onError);
}

void DO_Repository::findInquiry(
    SmartPtr<dm::SessionName> const& sessionName, OnInquiry const& onFound, OnError const& onError)
{
    checkThread("DO_Repository::findInquiry");
    if (!(sessionName->syncState() & dm::ServerDO::DataReceived)) {
        postError(onError, hx::hx_DoesNotExists);
        return;
    }
    findInquiryByIdentity(sessionName->inquiryIdentity(), onFound, onError);
}

void DO_Repository::findSessionByInquiry(
    SmartPtr<dm::Inquiry> const& inquiry, OnSession const& onFound, OnError const& onError)
{
    checkThread("DO_Repository::findSessionByInquiry");
    if (!inquiry) {
        onError(hx::sl_WrongState);
        return;
    }
    if (connected(onError))
        mDistributedRepo->find(inquiry->assignedSession(), typedFound(onFound, onError), onError);
}

void DO_Repository::findInquiryBySessionNameIdentity(
    dm::SessionNameIdentity const& identity, OnInquiry const& onFound, OnError const& onError)
{
    findSessionName(identity, bindStep(this, &DO_Repository::findInquiry, onFound, onError), onError);
}

void DO_Repository::findSessionByInquiryIdentity(
    dm::InquiryIdentity const& identity, OnSession const& onFound, OnError const& onError)
{
    findInquiryByIdentity(identity, bindStep(this, &DO_Repository::findSessionByInquiry, onFound, onError), onError);
}

void DO_Repository::findSessionBySessionNameIdentity(
    dm::SessionNameIdentity const& identity, OnSession const& onFound, OnError const& onError)
{
    OnInquiry const toSession = bindStep(this, &DO_Repository::findSessionByInquiry, onFound, onError);
    findSessionName(identity, bindStep(this, &DO_Repository::findInquiry, toSession, onError), onError);
}

} // namespace application::service
