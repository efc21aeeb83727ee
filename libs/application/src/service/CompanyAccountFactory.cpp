#include "service/CompanyAccountFactory.h"

namespace application::service {

SmartPtr<CompanyAccountFactory> CompanyAccountFactory::create(DO_Repository* facade)
{
    return SmartPtr<CompanyAccountFactory>(new CompanyAccountFactory(facade));
}

CompanyAccountFactory::CompanyAccountFactory(DO_Repository* facade)
    : mFacade(facade)
{
}

void CompanyAccountFactory::find(
    dm::CompanyAccountIdentity const& identity, DO_Repository::OnFound const& onFound, OnError const& onError)
{
    mIdentity = identity;
    mFacade->findOnServer(mIdentity, onFound, onError);
}

} // namespace application::service
