#include "domainmodel/DomainObject.h"

#include "threading/ThreadObj.h"

namespace application::dm {

// Owned by the constructing thread, so a reference dropped elsewhere deletes the object here.
DomainObject::DomainObject()
    : hx::smart_ptr::Obj(hx::threading::ThreadObj::currentThreadObj())
{
}

DomainObject::~DomainObject() = default;

DomainObjectBehaviour DomainObject::getBehaviour() const
{
    return DomainObjectBehaviour::None;
}

std::string DomainObject::getType() const
{
    return type();
}

std::string DomainObject::getIdentity() const
{
    return mIdentity;
}

std::string DomainObject::getVersion()
{
    return std::string();
}

void DomainObject::onCreationDone()
{
    checkThread("DomainObject::onCreationDone");
    mCreationDone = true;
}

void DomainObject::onShutdownBegin()
{
    checkThread("DomainObject::onShutdownBegin");
    mShutdownBegun = true;
}

void DomainObject::setIdentity(std::string const& identity)
{
    mIdentity = identity;
}

void DomainObject::setServices(::service::ServiceRepository* services)
{
    mServices = services;
}

void DomainObject::setRepository(DO_Shortcuts* repository)
{
    mRepository = repository;
}

} // namespace application::dm
