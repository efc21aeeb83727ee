// application::service::CompanyAccountFactory: finds a company account for one request of the
// facade. Counted; one factory serves one request and takes no reference to itself while it
// finds, so it ends when its creator drops it. Bound to the facade's thread; no lock.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/Identity.h"
#include "service/DO_Repository.h"

namespace application::service {

class CompanyAccountFactory : public hx::smart_ptr::Obj {
public:
    static SmartPtr<CompanyAccountFactory> create(DO_Repository* facade);

    // The account on the server, as the facade's findOnServer reports it.
    void find(
        dm::CompanyAccountIdentity const& identity, DO_Repository::OnFound const& onFound, OnError const& onError);

private:
    explicit CompanyAccountFactory(DO_Repository* facade);

    DO_Repository* mFacade;
    dm::CompanyAccountIdentity mIdentity;
};

} // namespace application::service
