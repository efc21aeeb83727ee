// application::service::AssignedComputerFactory: makes the entry of a computer newly added to a
// company's computer list and gives it the account's defaults (IO devices, access, session end),
// writing the entry back to the list after each step. It keeps no state between calls; the list
// calls it on the domain model's thread.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/Identity.h"
#include "domainmodel/authentication/AssignedComputer.h"

#include <memory>

namespace service {
class ServiceRepository;
}

namespace application::dm {
class AssignedComputers;
class CompanyAccount;
} // namespace application::dm

namespace application::service {

class AssignedComputerFactory {
public:
    static std::unique_ptr<AssignedComputerFactory> create();

    // An empty account asks for nothing: input and monitor on, wallpaper kept, access by password,
    // nothing at session end.
    SmartPtr<dm::AssignedComputer> createAssignedComputer(dm::ComputerIdentity const& computer,
        SmartPtr<dm::CompanyAccount> const& account, dm::AssignedComputers* list,
        ::service::ServiceRepository& services) const;
};

} // namespace application::service
