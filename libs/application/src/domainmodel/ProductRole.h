// application::dm::ProductRole: which product this process runs as (the component role), how it
// was started (the start privilege) and how the copy is used (installed, from a memory stick, from
// the internet, incognito), with the questions views, states and services ask of them. One local
// domain object per process, made by the local repository under its type name with the role and
// privilege of the command line; nothing changes it afterwards. The usage mode is never set, so a
// copy counts as installed. Main thread only (checked in debug builds).
#pragma once

#include "StartVocabulary.h"
#include "domainmodel/DomainObject.h"
#include "vorna/VornaEnums.h"

#include <string>

namespace application::dm {

class ProductRole : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static std::string type() { return "ProductRole"; }
    std::string getType() const override;

    // Store the value; nobody is told.
    void set(vorna::COMPONENT_ROLE role);
    void set(tavolux::PrivilegeOfProcess privilege);
    void set(tavolux::UsageMode mode);

    vorna::COMPONENT_ROLE role() const { return mRole; }
    tavolux::PrivilegeOfProcess privilege() const { return mPrivilege; }

    // The setup role of guest, remote host and host; any other role unchanged.
    vorna::COMPONENT_ROLE setupRole() const;
    // Started interactively, by the service or by the user.
    bool isInteractiveMode() const;
    bool isInstalledMode() const;
    bool isUSBMode() const;
    bool isWebMode() const;

private:
    vorna::COMPONENT_ROLE mRole = vorna::roleUndefined;
    tavolux::PrivilegeOfProcess mPrivilege = tavolux::UNDEFINED_PRIVILEGE_MODE;
    tavolux::UsageMode mUsageMode = tavolux::UndefinedUsagemode;
};

} // namespace application::dm
