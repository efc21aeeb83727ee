// The configurator's registration of this computer with a company account: the waits for the
// server connection, the two lookups and this computer's object, each bounded.
#include "startup/Templates/AsRemoteHostConfigurator.h"

#include "startup/Templates/StartWaits.h"

#include "FullLog.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/authentication/AssignedComputers.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalComputer.h"
#include "network/NetworkConnectionService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

namespace application::controller {

namespace {

using Found = ResultCollector<SmartPtr<dm::DomainObject>>;

// The error of a lookup the collectors saw: the failure's, sl_TimeOut when neither answered.
hx::ErrorID lookupError(bool answered, FailureCollector const& failure)
{
    if (!answered)
        return hx::sl_TimeOut;
    return failure.wasCalled() ? failure.lastError() : hx::NoError;
}

} // namespace

hx::ErrorID AsRemoteHostConfigurator::awaitOnlineState(
    service::DO_Repository* objects, ::service::ServiceRepository* services, unsigned limitMs)
{
    SmartPtr<::service::NetworkConnectionService> const network
        = services->instance<::service::NetworkConnectionService>();
    ChangeWake wake;
    wake.follow(objects->changedConnectionEvent());
    if (network)
        wake.follow(network->changeSignal());
    auto const networkError = [&network] { return network ? network->lastError() : hx::NoError; };
    awaitUntil([&] { return objects->isConnectedToServer() || networkError() != hx::NoError; }, limitMs);
    if (objects->isConnectedToServer())
        return hx::NoError;
    hx::ErrorID const error = networkError();
    return error != hx::NoError ? error : hx::sl_GeneralException;
}

hx::ErrorID AsRemoteHostConfigurator::addMyselfToRemoteHostListOfSupporter(dm::CompanyAccountNameIdentity const& name,
    service::DO_Repository* objects, ::service::ServiceRepository*, RegistrationLimits const& limits)
{
    Found found;
    FailureCollector failure;
    objects->findCompanyAccountFromCompanyAccountNameIdentity(name, found.callback(), failure.callback());
    hx::ErrorID error = lookupError(awaitEither(found, failure, limits.lookupMs), failure);
    SmartPtr<dm::CompanyAccount> const account = hx::smart_ptr::dynamic_pointer_cast<dm::CompanyAccount>(found.value());
    if (error == hx::NoError && !account)
        error = hx::sl_WrongType;
    found.clear();
    failure.clear();
    if (error != hx::NoError)
        return error;

    objects->findAssignedComputersFromCompanyAccount(account, found.callback(), failure.callback());
    error = lookupError(awaitEither(found, failure, limits.lookupMs), failure);
    SmartPtr<dm::AssignedComputers> const list
        = hx::smart_ptr::dynamic_pointer_cast<dm::AssignedComputers>(found.value());
    if (error == hx::NoError && !list)
        error = hx::sl_WrongType;
    if (error != hx::NoError)
        return error;

    SmartPtr<dm::LocalComputer> const local = objects->instance<dm::LocalComputer>();
    ChangeWake wake;
    wake.follow(local->changeSignal());
    if (!awaitUntil([&local] { return bool(local->computer()); }, limits.computerMs))
        return hx::hx_DoesNotExists;
    list->addComputerIfNew(dm::ComputerIdentity(local->computer()->getIdentity()), account);
    return hx::NoError;
}

} // namespace application::controller
