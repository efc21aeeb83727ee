// application::dm::TaskList: the tasks of this process's sessions, a local singleton reached by its type name.
//
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/DomainObject.h"

#include <string>

namespace application::dm {

class TaskList : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static std::string type() { return "TaskList"; }
    std::string getType() const override { return type(); }
};

} // namespace application::dm
