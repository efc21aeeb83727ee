// application::service::DomainObjectCreator: makes domain objects by type name. It holds one
// creator per type name; a creator knows its type name, the version of that type and how to make
// a new object of its class. Each object repository has its own registry, so a type name is known
// only to the repository whose registry holds it. Every create makes a new object; that a local
// type is a singleton comes from the local repository's cache.
//
// Filled once on the domain model's thread before any object is asked for, read only from then
// on, destroyed with its repository. Bound to the thread that constructs it; no lock.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"
#include "policies/CallPolicy.h"

#include <map>
#include <string>
#include <utility>

namespace application::service {

class DomainObjectCreator : public hx::SingleThreadPolicy {
public:
    class CreatorBase : public hx::smart_ptr::Obj {
    public:
        ~CreatorBase() override = default;
        virtual std::string getVersion() const = 0;
        virtual std::string getType() const = 0;
        // A new object in the state its default constructor gives.
        virtual SmartPtr<dm::DomainObject> create() const = 0;
    };

    template <class T> class Creator : public CreatorBase {
    public:
        std::string getVersion() const override
        {
            // The version is a virtual of the class: only an object can answer it.
            SmartPtr<T> const probe(new T());
            return std::as_const(*probe).getVersion();
        }
        std::string getType() const override { return T::type(); }
        SmartPtr<dm::DomainObject> create() const override { return SmartPtr<dm::DomainObject>(new T()); }
    };

    DomainObjectCreator() = default;
    ~DomainObjectCreator() override;

    // Enters the creator under its getType(), replacing one entered under that name.
    void registerType(SmartPtr<CreatorBase> const& creator);
    template <class T> void registerType() { registerType(SmartPtr<CreatorBase>(new Creator<T>())); }

    // Empty when no creator has exactly this type name.
    SmartPtr<dm::DomainObject> create(std::string const& typeName);
    // Empty when no creator has exactly this type name.
    std::string versionOf(std::string const& typeName) const;

private:
    std::map<std::string, SmartPtr<CreatorBase>> mCreators;
};

} // namespace application::service
