#include "domainmodel/Configuration.h"

namespace application::dm {

StorageMode UserStorage::create(tavolux::PrivilegeOfProcess privilege)
{
    switch (privilege) {
    case tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE:
    case tavolux::STARTED_BY_USER_AS_INTERACTIVE:
        return cStorageIni;
    default:
        return cStorageNone;
    }
}

StorageMode GlobalStorage::create(tavolux::PrivilegeOfProcess privilege)
{
    switch (privilege) {
    case tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE:
    case tavolux::STARTED_BY_SERVICE_AS_NON_INTERACTIVE:
        return cStorageIni;
    default:
        return cStorageNone;
    }
}

Configuration::~Configuration()
{
    disconnect_all();
}

void Configuration::onCreationDone()
{
    DomainObjectTraits::onCreationDone();
}

void Configuration::onShutdownBegin()
{
    disconnect_all();
    DomainObjectTraits::onShutdownBegin();
}

} // namespace application::dm
