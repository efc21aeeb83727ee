#include "service/DO_Repository.h"

#include "delegate/Task.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/authentication/CompanyAccountName.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/CurrentResource.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/computer/PeriodicUpdater.h"
#include "domainmodel/computer/WindowsSessionResource.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/session/SessionName.h"
#include "domainmodel/user/Supporter.h"
#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "rpc/RpcService.h"
#include "service/CompanyAccountFactory.h"
#include "service/PeriodicUpdaterFactory.h"
#include "service/ServerDO_Repository.h"
#include "service/ServiceRepository.h"
#include "service/SupporterConfigFactory.h"
#include "threading/ThreadObj.h"

#include <map>

namespace application::service {

DO_Repository* DO_Repository::createIsolated_Repository(::service::ServiceRepository* services)
{
    return new DO_Repository(services, SetupProperties::Isolated);
}

DO_Repository* DO_Repository::createConnected_Repository(::service::ServiceRepository* services)
{
    return new DO_Repository(services, SetupProperties::Connected);
}

DO_Repository::DO_Repository(::service::ServiceRepository* services, SetupProperties setup)
    : mServices(services)
    , mLocalRepo(new LocalDO_Repository(this, services))
{
    if (setup == SetupProperties::Connected) {
        mDistributedRepo = new DistributedDO_Repository(this, services);
        mServerRepo = new ServerDO_Repository(this, services);
        mPeriodicUpdaterFactory = new PeriodicUpdaterFactory(this);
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

SmartPtr<dm::DomainObject> DO_Repository::localInstance(std::string const& type)
{
    return mLocalRepo->instance(type);
}

SmartPtr<dm::DomainObject> DO_Repository::findLocalObject(std::string const& type) const
{
    return mLocalRepo->find(type);
}

SmartPtr<dm::DomainObject> DO_Repository::createDistributedObject(std::string const& type)
{
    return mDistributedRepo ? mDistributedRepo->create(type) : nullptr;
}

void DO_Repository::findDistributed(std::deque<dm::Identity> const& identities, OnList const& onDone)
{
    if (!mDistributedRepo) {
        onDone({});
        return;
    }
    mDistributedRepo->find(identities, onDone);
}

SmartPtr<dm::ProductVersion> DO_Repository::instanceOfProductVersion()
{
    checkThread("DO_Repository::instanceOfProductVersion");
    if (SmartPtr<dm::ProductVersion> const cached = findLocal<dm::ProductVersion>())
        return cached;
    vorna::VersionInfo version;
    version.initMin(hx::io::getModuleVersion(hx::io::Path::mProcessPathWithName));
    SmartPtr<dm::ProductVersion> const made = createLocalSingleton<dm::ProductVersion>(version);
    mLocalRepo->addToCache(made);
    return made;
}

SmartPtr<dm::CurrentResource> DO_Repository::instanceOfCurrentResource(
    SmartPtr<dm::Session> const& session, SmartPtr<dm::User> const& user)
{
    checkThread("DO_Repository::instanceOfCurrentResource");
    std::string const address = session->getAddr();
    if (SmartPtr<dm::DomainObject> const cached = mLocalRepo->find(address))
        return checkedCast<dm::CurrentResource>(cached);
    SmartPtr<dm::CurrentResource> const made = createLocal_w_Name<dm::CurrentResource>(address, session, user);
    mLocalRepo->addToCache(made);
    return made;
}

SmartPtr<dm::PeriodicUpdater> DO_Repository::instanceOfPeriodicUpdater(
    vorna::VersionRange const& versions, vorna::COMPONENT_ROLE role)
{
    checkThread("DO_Repository::instanceOfPeriodicUpdater");
    return mPeriodicUpdaterFactory ? mPeriodicUpdaterFactory->instance(versions, role) : nullptr;
}

SmartPtr<dm::PeriodicUpdater> DO_Repository::instanceOfPeriodicUpdaterWithCurrentProperties()
{
    checkThread("DO_Repository::instanceOfPeriodicUpdaterWithCurrentProperties");
    return mPeriodicUpdaterFactory ? mPeriodicUpdaterFactory->instanceWithCurrentProperties() : nullptr;
}

SmartPtr<dm::SupporterConfig> DO_Repository::createSupporterConfig(
    SmartPtr<::service::SupporterDescriptionValue> const& description, dm::Supporter const& supporter)
{
    checkThread("DO_Repository::createSupporterConfig");
    return SupporterConfigFactory::create(this)->createSupporterConfig(description, supporter);
}

void DO_Repository::postList(OnList const& onDone, ObjectList const& list) const
{
    getThreadObj()->post(
        SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctionTask([onDone, list] { onDone(list); })));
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

bool DO_Repository::given(bool present, OnError const& onError) const
{
    if (!present)
        postError(onError, hx::sl_WrongState);
    return present;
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
    postList(onDone, ObjectList(new LocalDO_Repository::ObjectList()));
}

void DO_Repository::findServerObjects(std::deque<dm::Identity> const& identities, OnList const& onDone)
{
    dm::IdentitiesBase<dm::Identity> listed;
    for (dm::Identity const& identity : identities)
        listed.add(identity);
    findOnServer(listed, onDone);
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

void DO_Repository::findSupporter(dm::Identity const& identity, OnSupporter const& onFound, OnError const& onError)
{
    checkThread("DO_Repository::findSupporter");
    if (connected(onError))
        mDistributedRepo->find(identity, typedFound(onFound, onError), onError);
}

void DO_Repository::findComputer(dm::Identity const& identity, OnComputer const& onFound, OnError const& onError)
{
    findOnServer(identity, typedFound(onFound, onError), onError);
}

void DO_Repository::findComputerByUser(
    SmartPtr<dm::User> const& user, OnComputer const& onFound, OnError const& onError)
{
    findComputer(user->computerIdentity(), onFound, onError);
}

void DO_Repository::findComputerByUserIdentity(
    dm::UserIdentity const& identity, OnComputer const& onFound, OnError const& onError)
{
    findUser(identity, bindStep(this, &DO_Repository::findComputerByUser, onFound, onError), onError);
}

void DO_Repository::findComputerInquiriesByUser(
    SmartPtr<dm::User> const& user, OnComputerInquiries const& onFound, OnError const& onError)
{
    findComputer(user->computerIdentity(),
        bindStep(this, &DO_Repository::findComputerInquiriesByComputer, onFound, onError), onError);
}

void DO_Repository::findComputerInquiriesByComputer(
    SmartPtr<dm::Computer> const& computer, OnComputerInquiries const& onFound, OnError const& onError)
{
    createOnServer(dm::Identity(computer->computerInquriesIdentity()), typedFound(onFound, onError), onError);
}

void DO_Repository::findComputerInquiriesByComputerIdentity(
    dm::Identity const& identity, OnComputerInquiries const& onFound, OnError const& onError)
{
    findOnServer(identity, bindStep(this, &DO_Repository::findComputerInquiriesByComputer, onFound, onError), onError);
}

void DO_Repository::findInquiriesByComputerInquiries(
    SmartPtr<dm::ComputerInquiries> const& list, OnList const& onDone, OnError const&)
{
    dm::IdentitiesBase<dm::Identity> inquiries;
    for (dm::Identity const& inquiry : list->inquiryTreatments())
        inquiries.add(inquiry);
    findOnServer(inquiries, onDone);
}

void DO_Repository::findInquiriesByLocalComputer(
    SmartPtr<dm::LocalComputer> const& localComputer, OnList const& onDone, OnError const& onError)
{
    checkThread("DO_Repository::findInquiriesByLocalComputer");
    if (!localComputer) {
        onError(hx::sl_WrongState);
        return;
    }
    SmartPtr<dm::Computer> const computer = localComputer->computer();
    if (!computer) {
        postError(onError, hx::hx_DoesNotExists);
        return;
    }
    findOnServer(dm::Identity(computer->computerInquriesIdentity()),
        bindStep(this, &DO_Repository::findInquiriesByComputerInquiries, onDone, onError), onError);
}

void DO_Repository::findCompanyAccountOfSupporter(
    SmartPtr<dm::Supporter> const& supporter, OnCompanyAccount const& onFound, OnError const& onError)
{
    findOnServer(supporter->companyAccountIdentity(), typedFound(onFound, onError), onError);
}

void DO_Repository::findCompanyAccountOfUserIdentity(
    dm::UserIdentity const& identity, OnCompanyAccount const& onFound, OnError const& onError)
{
    findSupporter(identity, bindStep(this, &DO_Repository::findCompanyAccountOfSupporter, onFound, onError), onError);
}

void DO_Repository::findCompanyAccountOfInquiryOwner(
    SmartPtr<dm::Inquiry> const& inquiry, OnCompanyAccount const& onFound, OnError const& onError)
{
    checkThread("DO_Repository::findCompanyAccountOfInquiryOwner");
    if (!inquiry) {
        onError(hx::sl_WrongState);
        return;
    }
    SmartPtr<dm::OwnerOfInquiryDescription> const owner = inquiry->assignedSupporter();
    if (!owner) {
        postError(onError, hx::hx_DoesNotExists);
        return;
    }
    findCompanyAccountOfUserIdentity(owner->userIdentity(), onFound, onError);
}

void DO_Repository::findCompanyAccountOfInquiryOwnerBySessionNameIdentity(
    dm::SessionNameIdentity const& identity, OnCompanyAccount const& onFound, OnError const& onError)
{
    findInquiryBySessionNameIdentity(
        identity, bindStep(this, &DO_Repository::findCompanyAccountOfInquiryOwner, onFound, onError), onError);
}

void DO_Repository::findCompanyAccountFromCompanyAccountIdentity(
    dm::CompanyAccountIdentity const& identity, OnFound const& onFound, OnError const& onError)
{
    CompanyAccountFactory::create(this)->find(identity, onFound, onError);
}

void DO_Repository::fromAccountIdentity(
    dm::CompanyAccountIdentity const& identity, AccountStep step, OnFound const& onFound, OnError const& onError)
{
    findCompanyAccountFromCompanyAccountIdentity(identity, bindStep(this, step, onFound, onError), onError);
}

void DO_Repository::findInquiriesFromCompanyAccountIdentity(
    dm::CompanyAccountIdentity const& identity, OnFound const& onFound, OnError const& onError)
{
    fromAccountIdentity(identity, &DO_Repository::findInquiriesFromCompanyAccount, onFound, onError);
}

void DO_Repository::findOrCreateInquiriesFromCompanyAccountIdentity(
    dm::CompanyAccountIdentity const& identity, OnFound const& onFound, OnError const& onError)
{
    fromAccountIdentity(identity, &DO_Repository::findOrCreateInquiriesFromCompanyAccount, onFound, onError);
}

void DO_Repository::findInquiriesArchiveFromCompanyAccountIdentity(
    dm::CompanyAccountIdentity const& identity, OnFound const& onFound, OnError const& onError)
{
    fromAccountIdentity(identity, &DO_Repository::findInquiriesArchiveFromCompanyAccount, onFound, onError);
}

void DO_Repository::findOrCreateInquiriesArchiveFromCompanyAccountIdentity(
    dm::CompanyAccountIdentity const& identity, OnFound const& onFound, OnError const& onError)
{
    fromAccountIdentity(identity, &DO_Repository::findOrCreateInquiriesArchiveFromCompanyAccount, onFound, onError);
}

void DO_Repository::findAssignedComputersFromCompanyAccountIdentity(
    dm::CompanyAccountIdentity const& identity, OnFound const& onFound, OnError const& onError)
{
    fromAccountIdentity(identity, &DO_Repository::findAssignedComputersFromCompanyAccount, onFound, onError);
}

void DO_Repository::findOrCreateAssignedComputersFromCompanyAccountIdentity(
    dm::CompanyAccountIdentity const& identity, OnFound const& onFound, OnError const& onError)
{
    fromAccountIdentity(identity, &DO_Repository::findOrCreateAssignedComputersFromCompanyAccount, onFound, onError);
}

void DO_Repository::findInquiriesFromSupporter(
    SmartPtr<dm::Supporter> const& supporter, OnFound const& onFound, OnError const& onError)
{
    findInquiriesFromCompanyAccountIdentity(supporter->companyAccountIdentity(), onFound, onError);
}

void DO_Repository::findInquiriesArchiveFromSupporter(
    SmartPtr<dm::Supporter> const& supporter, OnFound const& onFound, OnError const& onError)
{
    findInquiriesArchiveFromCompanyAccountIdentity(supporter->companyAccountIdentity(), onFound, onError);
}

void DO_Repository::findOrCreateInquiriesArchiveFromSupporter(
    SmartPtr<dm::Supporter> const& supporter, OnFound const& onFound, OnError const& onError)
{
    findOrCreateInquiriesArchiveFromCompanyAccountIdentity(supporter->companyAccountIdentity(), onFound, onError);
}

void DO_Repository::findCompanyAccountFromCompanyAccountNameIdentity(
    dm::CompanyAccountNameIdentity const& identity, OnFound const& onFound, OnError const& onError)
{
    findOnServer(
        identity, bindStep(this, &DO_Repository::findCompanyAccountFromCompanyAccountName, onFound, onError), onError);
}

void DO_Repository::createOrFindCompanyAccountForLocalAdmin(
    dm::CompanyAccountIdentity const& identity, OnFound const& onFound, OnError const& onError)
{
    CompanyAccountFactory::create(this)->findOrCreateForLocalAdmin(identity, onFound, onError);
}

void DO_Repository::createOrFindCompanyAccountForTeamAdmin(SmartPtr<::service::CompanyProperties> const& properties,
    dm::CompanyAccountIdentity const& identity, OnFound const& onFound, OnError const& onError)
{
    CompanyAccountFactory::create(this)->findOrCreateForTeamAdmin(properties, identity, onFound, onError);
}

void DO_Repository::findCompanyAccountFromCompanyAccountName(
    SmartPtr<dm::CompanyAccountName> const& name, OnFound const& onFound, OnError const& onError)
{
    if (!name || name->getType() != dm::CompanyAccountName::type()) {
        onError(hx::sl_WrongType);
        return;
    }
    findOnServer(name->companyAccountIdentity(), onFound, onError);
}

void DO_Repository::findInquiriesFromCompanyAccountNameIdentity(
    dm::CompanyAccountNameIdentity const& identity, OnFound const& onFound, OnError const& onError)
{
    findCompanyAccountFromCompanyAccountNameIdentity(
        identity, bindStep(this, &DO_Repository::findInquiriesFromCompanyAccount, onFound, onError), onError);
}

void DO_Repository::findAssignedComputersFromCompanyAccountNameIdentity(
    dm::CompanyAccountNameIdentity const& identity, OnFound const& onFound, OnError const& onError)
{
    findCompanyAccountFromCompanyAccountNameIdentity(
        identity, bindStep(this, &DO_Repository::findAssignedComputersFromCompanyAccount, onFound, onError), onError);
}

void DO_Repository::findOrCreateAssignedComputersFromCompanyAccountIdentity(
    dm::CompanyAccountNameIdentity const& identity, OnFound const& onFound, OnError const& onError)
{
    findCompanyAccountFromCompanyAccountNameIdentity(identity,
        bindStep(this, &DO_Repository::findOrCreateAssignedComputersFromCompanyAccount, onFound, onError), onError);
}

void DO_Repository::findInquiriesFromCompanyAccount(
    SmartPtr<dm::CompanyAccount> const& account, OnFound const& onFound, OnError const& onError)
{
    findOnServer(dm::Identity(account->inquiriesIdentity()), onFound, onError);
}

void DO_Repository::findOrCreateInquiriesFromCompanyAccount(
    SmartPtr<dm::CompanyAccount> const& account, OnFound const& onFound, OnError const& onError)
{
    findOrCreateList(
        account->inquiriesIdentity(), account, &DO_Repository::createInquiriesFromCompanyAccount, onFound, onError);
}

void DO_Repository::createInquiriesFromCompanyAccount(
    hx::ErrorID, SmartPtr<dm::CompanyAccount> const& account, OnFound const& onFound, OnError const& onError)
{
    createOnServer(dm::Identity(account->inquiriesIdentity()), onFound, onError);
}

void DO_Repository::findInquiriesArchiveFromCompanyAccount(
    SmartPtr<dm::CompanyAccount> const& account, OnFound const& onFound, OnError const& onError)
{
    findOnServer(dm::Identity(account->inquiriesArchiveIdentity()), onFound, onError);
}

void DO_Repository::findOrCreateInquiriesArchiveFromCompanyAccount(
    SmartPtr<dm::CompanyAccount> const& account, OnFound const& onFound, OnError const& onError)
{
    findOrCreateList(account->inquiriesArchiveIdentity(), account,
        &DO_Repository::createInquiriesArchiveFromCompanyAccount, onFound, onError);
}

void DO_Repository::createInquiriesArchiveFromCompanyAccount(
    hx::ErrorID, SmartPtr<dm::CompanyAccount> const& account, OnFound const& onFound, OnError const& onError)
{
    createOnServer(dm::Identity(account->inquiriesArchiveIdentity()), onFound, onError);
}

void DO_Repository::findAssignedComputersFromCompanyAccount(
    SmartPtr<dm::CompanyAccount> const& account, OnFound const& onFound, OnError const& onError)
{
    findOnServer(dm::Identity(account->assignedComputersIdentity()), onFound, onError);
}

void DO_Repository::findOrCreateAssignedComputersFromCompanyAccount(
    SmartPtr<dm::CompanyAccount> const& account, OnFound const& onFound, OnError const& onError)
{
    findOrCreateList(account->assignedComputersIdentity(), account,
        &DO_Repository::createAssignedComputersFromCompanyAccount, onFound, onError);
}

void DO_Repository::createAssignedComputersFromCompanyAccount(
    hx::ErrorID, SmartPtr<dm::CompanyAccount> const& account, OnFound const& onFound, OnError const& onError)
{
    createOnServer(dm::Identity(account->assignedComputersIdentity()), onFound, onError);
}

void DO_Repository::findOrCreateList(std::string const& list, SmartPtr<dm::CompanyAccount> const& account,
    CreateListStep create, OnFound const& onFound, OnError const& onError)
{
    hx::delegate::signal4<hx::ErrorID, SmartPtr<dm::CompanyAccount> const&, OnFound const&, OnError const&> step;
    step.connect(this, create);
    // Creation writes the list's entry: after any other failure (a lost connection, a refused read,
    // another class under the key) an existing list would be overwritten with an empty one.
    OnError const createWhenMissing = [step, account, onFound, onError](hx::ErrorID error) {
        if (error != hx::hx_DoesNotExists) {
            onError(error);
            return;
        }
        step(error, account, onFound, onError);
    };
    findOnServer(dm::Identity(list), onFound, createWhenMissing);
}

void DO_Repository::findUser(dm::UserIdentity const& identity, OnUser const& onFound, OnError const& onError)
{
    checkThread("DO_Repository::findUser");
    if (connected(onError))
        mDistributedRepo->find(identity, typedFound(onFound, onError), onError);
}

void DO_Repository::findUsersOfComputer(SmartPtr<dm::Computer> const& computer, OnList const& onDone, OnError const&)
{
    checkThread("DO_Repository::findUsersOfComputer");
    if (!computer) {
        onDone(ObjectList(new LocalDO_Repository::ObjectList()));
        return;
    }
    if (!mDistributedRepo) {
        postList(onDone, ObjectList(new LocalDO_Repository::ObjectList()));
        return;
    }
    mDistributedRepo->find(computer->allUsersIdentities(), onDone);
}

void DO_Repository::findWindowsResource(dm::Identity const& identity, OnResource const& onFound, OnError const& onError)
{
    checkThread("DO_Repository::findWindowsResource");
    if (connected(onError))
        mDistributedRepo->find(identity, typedFound(onFound, onError), onError);
}

void DO_Repository::findWindowsResourceOfUser(
    SmartPtr<dm::User> const& user, OnResource const& onFound, OnError const& onError)
{
    findWindowsResource(dm::Identity(user->resourceIdentity()), onFound, onError);
}

void DO_Repository::findWindowsResourceOfUserIdentity(
    dm::UserIdentity const& identity, OnResource const& onFound, OnError const& onError)
{
    findUser(identity, bindStep(this, &DO_Repository::findWindowsResourceOfUser, onFound, onError), onError);
}

void DO_Repository::findWindowsResourceOfUsers(ObjectList const& users, OnList const& onDone, OnError const&)
{
    checkThread("DO_Repository::findWindowsResourceOfUsers");
    std::deque<dm::Identity> resources;
    for (SmartPtr<dm::DomainObject> const& object : *users)
        if (SmartPtr<dm::User> const user = checkedCast<dm::User>(object))
            resources.emplace_back(user->resourceIdentity());
    if (!mDistributedRepo) {
        postList(onDone, ObjectList(new LocalDO_Repository::ObjectList()));
        return;
    }
    mDistributedRepo->find(resources, [onDone](ObjectList const& found) {
        ObjectList const kept(new LocalDO_Repository::ObjectList());
        for (SmartPtr<dm::DomainObject> const& object : *found)
            if (checkedCast<dm::WindowsSessionResource>(object))
                kept->push_back(object);
        onDone(kept);
    });
}

void DO_Repository::findResourcesByComputer(
    SmartPtr<dm::Computer> const& computer, OnList const& onDone, OnError const& onError)
{
    // Owned by the facade: a facade gone before the users arrive takes no further step.
    hx::delegate::signal3<ObjectList const&, OnList const&, OnError const&> step;
    step.connect(this, &DO_Repository::findWindowsResourceOfUsers);
    findUsersOfComputer(
        computer, [step, onDone, onError](ObjectList const& users) { step(users, onDone, onError); }, onError);
}

void DO_Repository::findUserWithResourcesByUsers(
    ObjectList const& users, OnUsersWithResources const& onDone, OnError const& onError)
{
    // The pairing needs nothing of the facade, so it reports also once the facade is gone.
    findWindowsResourceOfUsers(
        users, [users, onDone](ObjectList const& found) { zipResourcesAndUser(found, users, onDone); }, onError);
}

void DO_Repository::findUserWithResourcesByComputer(
    SmartPtr<dm::Computer> const& computer, OnUsersWithResources const& onDone, OnError const& onError)
{
    // Owned by the facade: a facade gone before the users arrive takes no further step.
    hx::delegate::signal3<ObjectList const&, OnUsersWithResources const&, OnError const&> step;
    step.connect(this, &DO_Repository::findUserWithResourcesByUsers);
    findUsersOfComputer(
        computer, [step, onDone, onError](ObjectList const& users) { step(users, onDone, onError); }, onError);
}

void DO_Repository::zipResourcesAndUser(
    ObjectList const& resources, ObjectList const& users, OnUsersWithResources const& onDone)
{
    std::map<std::string, SmartPtr<dm::WindowsSessionResource>> byAddress;
    for (SmartPtr<dm::DomainObject> const& object : *resources)
        if (SmartPtr<dm::WindowsSessionResource> const resource = checkedCast<dm::WindowsSessionResource>(object))
            byAddress.emplace(resource->getAddr(), resource);
    UsersWithResources const pairs(new UsersWithResources::element_type());
    for (SmartPtr<dm::DomainObject> const& object : *users) {
        SmartPtr<dm::User> const user = checkedCast<dm::User>(object);
        if (!user)
            continue;
        auto const found = byAddress.find(user->resourceIdentity());
        if (found != byAddress.end())
            pairs->emplace_back(user, found->second);
    }
    onDone(pairs);
}

} // namespace application::service
