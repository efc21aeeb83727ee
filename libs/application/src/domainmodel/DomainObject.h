// application::dm::DomainObject: the base of every object of the domain model. It gives shared
// ownership (deleted on its owner thread), a change notification, the binder operations, an
// identity, the service registry through which the object reaches services, and the facade's
// look-ups (DO_Shortcuts) through which it reaches other domain objects. DomainObjectTraits fixes
// an object's kind (its behaviour) and gives the default version of its type.
//
// Users never construct domain objects: a creator registry makes them by type name, and the
// repository that keeps them sets identity, registry and facade, runs the type's configuration
// and then the hooks. Life of an object:
//   constructed (identity "unknown", inactive) --repository--> configured
//   --onCreationDone--> active --onShutdownBegin--> inactive --last reference--> deleted
// The base calls neither hook itself; an override calls the base's. Objects that follow other
// objects ignore changes while inactive.
//
// Bound to the thread that constructs it, the domain model's thread; not locked.
#pragma once

#include "delegate/Observable.h"
#include "delegate/SmartPtr.h"
#include "delegate/SyncCallbacks.h"
#include "domainmodel/DO_Binder.h"

#include <cstdint>
#include <string>

namespace service {
class ServiceRepository;
}

namespace application::dm {

class DO_Shortcuts;

// The kind of a domain object, and the repository that makes and keeps it.
enum class DomainObjectBehaviour : int32_t {
    None = 0, // the bare base
    LocalObject = 1, // the local repository
    CurrentResource = 2, // the local repository, dropped by its clean-up once nobody else holds it
    ServerObject = 3, // the server object repository
    DistributedObject = 4, // the distributed object repository
};

class DomainObject : public hx::smart_ptr::Obj, public hx::delegate::Observable, public DO_Binder {
public:
    DomainObject();
    ~DomainObject() override;

    static DomainObjectBehaviour behaviour() { return DomainObjectBehaviour::None; }
    static std::string type() { return "unknown type"; }

    virtual DomainObjectBehaviour getBehaviour() const;
    virtual std::string getType() const;
    virtual std::string getIdentity() const;
    // Always empty; the version of a type is the constant getVersion of DomainObjectTraits.
    virtual std::string getVersion();
    virtual void onCreationDone();
    virtual void onShutdownBegin();

    // Set by the repository that makes the object, before onCreationDone.
    void setIdentity(std::string const& identity);
    void setServices(::service::ServiceRepository* services);
    void setRepository(DO_Shortcuts* repository);

    ::service::ServiceRepository* services() const { return mServices; }
    DO_Shortcuts* repository() const { return mRepository; }
    bool isCreationDone() const { return mCreationDone; }
    bool isShutdownBegun() const { return mShutdownBegun; }
    // Between onCreationDone and onShutdownBegin.
    bool isActive() const { return mCreationDone && !mShutdownBegun; }

protected:
    ::service::ServiceRepository* mServices = nullptr;
    DO_Shortcuts* mRepository = nullptr;
    std::string mIdentity = "unknown";
    bool mCreationDone = false;
    bool mShutdownBegun = false;
};

// The base of every concrete domain object: fixes its behaviour and the version of its type.
template <DomainObjectBehaviour Behaviour> class DomainObjectTraits : public DomainObject {
public:
    static DomainObjectBehaviour behaviour() { return Behaviour; }

    DomainObjectBehaviour getBehaviour() const override { return Behaviour; }
    std::string getType() const override { return "DomainObjectTraits"; }
    void onCreationDone() override { DomainObject::onCreationDone(); }
    void onShutdownBegin() override { DomainObject::onShutdownBegin(); }

    using DomainObject::getVersion;
    // The version of the type: "$version" of a published entry, and the creator registry's answer.
    virtual std::string getVersion() const { return "1.0"; }
};

// Joins several look-ups that deliver domain objects into one result.
using SyncDO_Callbacks = hx::delegate::SyncObjCallbacks<DomainObject>;

} // namespace application::dm
