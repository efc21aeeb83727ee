// application::dm::ObserveUsersSFTP_AsLongAsInSession: follows a user's file transfers while the user is in a session.
//
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/DomainObject.h"

#include <string>

namespace application::dm {

class ObserveUsersSFTP_AsLongAsInSession : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static std::string type() { return "ObserveUsersSFTP_AsLongAsInSession"; }
    std::string getType() const override { return type(); }
};

} // namespace application::dm
