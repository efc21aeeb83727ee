#include "service/CompanyAccountFactory.h"

#include "FullLog.h"
#include "delegate/Signal.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/authentication/AssignedComputers.h"
#include "domainmodel/authentication/Authentication.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/authentication/CompanyAccountName.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "network/CompanyProperties.h"
#include "presentation/LogText.h"
#include "service/ServerDO_Repository.h"
#include "str_utils.h"

#include <utility>

namespace application::service {

SmartPtr<CompanyAccountFactory> CompanyAccountFactory::create(DO_Repository* facade)
{
    return SmartPtr<CompanyAccountFactory>(new CompanyAccountFactory(facade));
}

CompanyAccountFactory::CompanyAccountFactory(DO_Repository* facade)
    : mFacade(facade)
{
    mFacade->onDestroy().connect(this, &CompanyAccountFactory::shutdown);
}

CompanyAccountFactory::~CompanyAccountFactory()
{
    disconnect_all();
}

void CompanyAccountFactory::find(
    dm::CompanyAccountIdentity const& identity, DO_Repository::OnFound const& onFound, OnError const& onError)
{
    mIdentity = identity;
    mFacade->findOnServer(mIdentity, onFound, onError);
}

void CompanyAccountFactory::findOrCreateForLocalAdmin(
    dm::CompanyAccountIdentity const& identity, DO_Repository::OnFound const& onFound, OnError const& onError)
{
    findOrCreate(nullptr, identity, true, onFound, onError);
}

void CompanyAccountFactory::findOrCreateForTeamAdmin(SmartPtr<::service::CompanyProperties> const& properties,
    dm::CompanyAccountIdentity const& identity, DO_Repository::OnFound const& onFound, OnError const& onError)
{
    findOrCreate(properties, identity, false, onFound, onError);
}

void CompanyAccountFactory::findOrCreate(SmartPtr<::service::CompanyProperties> const& properties,
    dm::CompanyAccountIdentity const& identity, bool readOnly, DO_Repository::OnFound const& onFound,
    OnError const& onError)
{
    checkThread("CompanyAccountFactory::findOrCreate");
    SmartPtr<dm::Authentication> const login = mFacade->instance<dm::Authentication>();
    if (!login || !login->isLoggedIn()) {
        onError(hx::sl_SessionNotAuthenticated);
        return;
    }
    mProperties = properties;
    mOnFound = onFound;
    mOnError = onError;
    mSelf = this;
    mIdentity = identity;
    mReadOnly = readOnly;
    mFacade->findOnServer(mIdentity, hx::delegate::bind(this, &CompanyAccountFactory::onCompanyAccountFound),
        hx::delegate::bind(this, &CompanyAccountFactory::onCompanyAccountError));
}

void CompanyAccountFactory::onCompanyAccountFound(SmartPtr<dm::DomainObject> const& found)
{
    SmartPtr<dm::CompanyAccount> const account = checkedCast<dm::CompanyAccount>(found);
    if (!account) {
        onFailure(hx::sl_WrongType);
        return;
    }
    if (mProperties)
        account->set(mProperties);
    DO_Repository::OnFound const onFound = mOnFound;
    end();
    onFound(account);
}

void CompanyAccountFactory::onCompanyAccountError(hx::ErrorID error)
{
    // Creation writes the account's entries: after any other failure (a lost connection, a
    // refused read, another class under the key) an existing account would be overwritten.
    if (error != hx::hx_DoesNotExists) {
        onFailure(error);
        return;
    }
    tryCreateCompanyAccountName(generateCompanyAccountName());
}

std::string CompanyAccountFactory::generateCompanyAccountName()
{
    return std::createUniqueNumber(std::string(10, '~'));
}

void CompanyAccountFactory::tryCreateCompanyAccountName(std::string const& number)
{
    ServerDO_Repository* const server = mFacade->serverDO_Repo();
    if (!server) {
        onFailure(hx::sl_NotConnectedToServer);
        return;
    }
    ++mNumberAttempts;
    // The lock code guards the public number: 0-8 and a-y from the kernel's generator.
    server->create<dm::CompanyAccountName>(number, std::createSecretUID(std::string(16, '~')),
        ServerDO_Repository::setUp<dm::CompanyAccountName>(mIdentity),
        hx::delegate::bind(this, &CompanyAccountFactory::onCompanyAccountNameCreated),
        hx::delegate::bind(this, &CompanyAccountFactory::onCompanyAccountNameError));
}

void CompanyAccountFactory::onCompanyAccountNameError(hx::ErrorID error)
{
    if (mNumberAttempts < cMaxNumberAttempts) {
        tryCreateCompanyAccountName(generateCompanyAccountName());
        return;
    }
    HX_LOG(LogWarning) << "no public number for " << sl::textForLog(mIdentity) << " after " << mNumberAttempts
                       << " attempts, the last failed with " << int(error) << std::endl;
    onFailure(error);
}

void CompanyAccountFactory::onCompanyAccountNameCreated(SmartPtr<dm::DomainObject> const& name)
{
    mCompanyAccountName = name;
    SmartPtr<dm::SyncDO_Callbacks> const lists(
        new dm::SyncDO_Callbacks(hx::delegate::bind(this, &CompanyAccountFactory::onAllObjsFound),
            hx::delegate::bind(this, &CompanyAccountFactory::onFailure)));
    ServerDO_Repository* const server = mFacade->serverDO_Repo();
    std::string const account = mIdentity.name();
    for (std::string const& type :
        { dm::Inquiries::type(), dm::AssignedComputers::type(), dm::InquiriesArchive::type() })
        server->create(
            dm::Identity(dm::ServerDO::createKey(type, account)), "", lists->bindSuccess(nullptr), lists->bindError());
    lists->triggerUpdate();
}

void CompanyAccountFactory::onAllObjsFound()
{
    dm::CompanyAccountNameIdentity const name(mCompanyAccountName->getIdentity());
    // The repository reports the account, or its error, straight to the caller.
    mFacade->serverDO_Repo()->create<dm::CompanyAccount>(mIdentity.name(), "",
        ServerDO_Repository::setUp<dm::CompanyAccount>(name, mProperties, mReadOnly), mOnFound, mOnError);
    end();
}

void CompanyAccountFactory::onFailure(hx::ErrorID error)
{
    hx::merge(&mError, error);
    OnError const onError = mOnError;
    hx::ErrorID const stored = mError;
    end();
    onError(stored);
}

void CompanyAccountFactory::shutdown()
{
    end();
}

void CompanyAccountFactory::end()
{
    disconnect_all();
    mOnFound = nullptr;
    mOnError = nullptr;
    mProperties = nullptr;
    mCompanyAccountName = nullptr;
    // May end this factory: nothing of it is touched after.
    SmartPtr<CompanyAccountFactory> const self = std::move(mSelf);
}

} // namespace application::service
