// sl::TypeRepository: tells a receiver which reflected class stands behind a type name on the wire
// and in which role. Every RPC server owns one and every message being read carries one; it is
// filled at set-up with the descriptions of the classes an endpoint can receive, then serves
// creation by name and role, type look-ups, and the index of static methods.
// Any thread: every operation but GetMethodNameHelper holds the repository's recursive lock for its
// whole run (also while a creation function runs, which may call back on the same thread).
// The descriptions are process-wide statics; the repository never owns them.
#pragma once

#include "Naming.h"
#include "delegate/SmartPtr.h"
#include "presentation/FuncKey.h"
#include "threading/Lockable.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sl {

class ISerializable;
class MethodInfo;
class TypeInfo;
struct LifeCycleCfg;

using TypeRepositoryKey = std::pair<std::string, BehaviourTraitsConstants>;

class TypeRepository : public hx::smart_ptr::Obj,
                       public hx::threading::Lockable,
                       public std::multimap<TypeRepositoryKey, TypeInfo const*> {
public:
    using StaticMethod = std::pair<std::string, MethodInfo const*>;

    TypeRepository() = default;
    ~TypeRepository() override;

    // Registers the type under (name, role) for role 0 and, when trait AND mask is at most 64, for
    // each role bit of it; a type without creation function is not registered. The last
    // registration of a key wins.
    void SetType(std::string const& name, TypeInfo const* type, uint32_t mask);
    void SetType(TypeInfo const* type);
    void SetType(TypeInfo const* type, uint32_t mask);
    void SetType(std::string const& name, TypeInfo const* type);
    void SetType(std::vector<TypeInfo const*> const& types);
    void SetType(std::vector<TypeInfo const*> const& types, uint32_t mask);

    void InsertStaticMethods(TypeInfo const* type);
    void RemoveStaticMethods(TypeInfo const* type);
    // Removes the type's entries under its own XML name and its own static methods.
    void RemoveType(TypeInfo const* type);

    // The one type registered for every role bit of `behaviour`; null for 0, a missing or a
    // disagreeing role.
    TypeInfo const* GetType(std::string const& name, BehaviourTraitsConstants behaviour) const;
    bool HasType(std::string const& name, BehaviourTraitsConstants behaviour) const;
    // The first entry at or after (name, 0) when its type's XML name is `name`.
    TypeInfo const* GetType(std::string const& name) const;
    bool HasType(std::string const& name) const;

    // A new object of the type behind the name (a role suffix stripped) in that role, or null.
    ISerializable* Create(std::string const& typeName, BehaviourTraitsConstants behaviour,
        std::string const& objectName, bool flag, LifeCycleCfg const& config) const;
    // As Create, in the role of the object being read on this thread (else 64), then in role 64.
    ISerializable* ContextAwareCreate(std::string const& typeName) const;

    // No lock: only while no registration or removal runs on this repository.
    StaticMethod const& GetMethodNameHelper(FuncKey const& function) const;

private:
    void registerKey(std::string const& name, BehaviourTraitsConstants role, TypeInfo const* type);

    // Function to (registering type's XML name, method); the first registration wins.
    std::vector<std::pair<FuncKey, StaticMethod>> mStaticMethods;
};

} // namespace sl
