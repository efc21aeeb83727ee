/*
 * Maps a wire name and a role to a type description and creates objects from that mapping. The
 * SetType overloads end in the one that takes name, type and mask, which stores one map entry per
 * role through registerKey and then indexes the static methods of the type and its bases. Create
 * strips the role suffix from a name, looks the type up by role and calls its creation function;
 * ContextAwareCreate picks the role from the object being read. The lock is recursive because
 * these methods call each other while holding it.
 */
#include "presentation/TypeRepository.h"

#include "presentation/ArgCoder.h"
#include "presentation/CppTypeInfo.h"
#include "presentation/IExternizableDecl.h"
#include "presentation/IProperty.h"
#include "presentation/ObjectCfg.h"
#include "presentation/SerializationContext.h"

#include <algorithm>

namespace sl {

namespace {

using hx::threading::ScopedLock;

// As a mask it leaves the type's behaviour trait unchanged.
constexpr uint32_t cAllRoles = 0xFFFFFFFFu;
// The range of one name's keys: roles 0 to 64 and the one above.
constexpr auto cRoleRangeEnd = static_cast<BehaviourTraitsConstants>(65);

} // namespace

TypeRepository::~TypeRepository() = default;

void TypeRepository::registerKey(std::string const& name, BehaviourTraitsConstants role, TypeInfo const* type)
{
    // The multimap would accept a second entry for the same key, so an existing one is
    // overwritten. This keeps one type per name and role, which the role look-up in GetType relies
    // on.
    auto found = find({ name, role });
    if (found == end())
        emplace(TypeRepositoryKey { name, role }, type);
    else
        found->second = type;
}

void TypeRepository::SetType(std::string const& name, TypeInfo const* type, uint32_t mask)
{
    ScopedLock lock(this);
    // Leaves before the static methods are indexed too, so a type that can't be created adds
    // nothing at all. The type itself must not be null.
    if (!type->mCreateFunction)
        return;
    uint32_t m = static_cast<uint32_t>(type->GetCustomTrait(ISerializable::C_BEHAVIOUR_TRAIT)) & mask;
    uint32_t v = 0;
    // With m = 5 the loop registers roles 0, 1 and 4 and stops when v reaches 8. With m = 0 it
    // registers role 0 alone. From m = 65 on it also ends after role 0, so the shift never gets
    // near 32.
    for (uint32_t i = 0;;) {
        if (v == 0 || (v & m) != 0)
            registerKey(name, static_cast<BehaviourTraitsConstants>(v), type);
        v = 1u << i;
        if (v > m)
            break;
        ++i;
        if (m >= 65)
            break;
    }
    InsertStaticMethods(type);
}

void TypeRepository::SetType(TypeInfo const* type)
{
    SetType(type->mXmlName, type, cAllRoles);
}

void TypeRepository::SetType(TypeInfo const* type, uint32_t mask)
{
    SetType(type->mXmlName, type, mask);
}

void TypeRepository::SetType(std::string const& name, TypeInfo const* type)
{
    SetType(name, type, cAllRoles);
}

void TypeRepository::SetType(std::vector<TypeInfo const*> const& types)
{
    SetType(types, cAllRoles);
}

void TypeRepository::SetType(std::vector<TypeInfo const*> const& types, uint32_t mask)
{
    // Held across the whole list, so other threads see either none or all of these types.
    ScopedLock lock(this);
    for (TypeInfo const* type : types)
        SetType(type->mXmlName, type, mask);
}

void TypeRepository::InsertStaticMethods(TypeInfo const* type)
{
    if (!type)
        return;
    ScopedLock lock(this);
    // Bases go first and the first registration wins, so an inherited static method is listed
    // under the base's name.
    InsertStaticMethods(type->mBaseClass);
    for (MethodInfo const* method : type->mMethods) {
        if (!method->mSignature || !method->mSignature->mIsStatic)
            continue;
        bool known = std::any_of(mStaticMethods.begin(), mStaticMethods.end(),
            [&](auto const& entry) { return entry.first == method->mFuncAddress; });
        if (!known)
            mStaticMethods.push_back({ method->mFuncAddress, { type->mXmlName, method } });
    }
}

void TypeRepository::RemoveStaticMethods(TypeInfo const* type)
{
    if (!type)
        return;
    ScopedLock lock(this);
    // Only the type's own methods go; those of its bases stay, as other registered classes may
    // share them.
    for (MethodInfo const* method : type->mMethods) {
        if (!method->mSignature || !method->mSignature->mIsStatic)
            continue;
        std::erase_if(mStaticMethods, [&](auto const& entry) { return entry.first == method->mFuncAddress; });
    }
}

void TypeRepository::RemoveType(TypeInfo const* type)
{
    ScopedLock lock(this);
    auto it = lower_bound({ type->mXmlName, IS_UNINITIALIZED });
    // Stays valid during the loop, because erasing from a multimap invalidates only the erased
    // entry. Entries of this type under another name are not in the range and remain.
    auto last = upper_bound({ type->mXmlName, cRoleRangeEnd });
    while (it != last) {
        if (it->second == type)
            it = erase(it);
        else
            ++it;
    }
    RemoveStaticMethods(type);
}

TypeInfo const* TypeRepository::GetType(std::string const& name, BehaviourTraitsConstants behaviour) const
{
    ScopedLock lock(this);
    uint32_t bits = static_cast<uint32_t>(behaviour);
    if (bits == 0)
        return nullptr;
    TypeInfo const* candidate = nullptr;
    for (uint32_t b = 0; b < 32; ++b) {
        if (!(bits & (1u << b)))
            continue;
        // Each set bit is looked up by itself: for behaviour 5 the roles 1 and 4 must both be
        // present and lead to the same type.
        auto found = find({ name, static_cast<BehaviourTraitsConstants>(1u << b) });
        if (found == end())
            return nullptr;
        if (candidate && candidate != found->second)
            return nullptr;
        candidate = found->second;
    }
    return candidate;
}

bool TypeRepository::HasType(std::string const& name, BehaviourTraitsConstants behaviour) const
{
    return GetType(name, behaviour) != nullptr;
}

TypeInfo const* TypeRepository::GetType(std::string const& name) const
{
    ScopedLock lock(this);
    auto found = lower_bound({ name, IS_UNINITIALIZED });
    // Compares the type's own XML name, not the key, so a type registered only under another name
    // is not returned for that name.
    if (found != end() && found->second->mXmlName == name)
        return found->second;
    return nullptr;
}

bool TypeRepository::HasType(std::string const& name) const
{
    ScopedLock lock(this);
    auto first = lower_bound({ name, IS_UNINITIALIZED });
    // The entry found is not below (name, 0), so being at most (name, 65) proves that its key has
    // this name.
    return first != end() && first->first <= TypeRepositoryKey { name, cRoleRangeEnd };
}

ISerializable* TypeRepository::Create(std::string const& typeName, BehaviourTraitsConstants behaviour,
    std::string const& objectName, bool flag, LifeCycleCfg const& config) const
{
    ScopedLock lock(this);
    std::string baseName;
    std::string suffix;
    // Only the base name is used afterwards; the role comes from the behaviour argument, not from
    // the suffix.
    IExternizable::splitObjectType(baseName, suffix, typeName);
    TypeInfo const* type = GetType(baseName, behaviour);
    if (!type || !type->mCreateFunction)
        return nullptr;
    return type->Create(objectName, behaviour, flag, config);
}

ISerializable* TypeRepository::ContextAwareCreate(std::string const& typeName) const
{
    ScopedLock lock(this);
    IExternizable const* current = SerializationContext::GetCurrentObject();
    BehaviourTraitsConstants role = current ? current->getWorkBehaviour() : cDataBehaviour;
    LifeCycleCfg config;
    ISerializable* made = Create(typeName, role, "", false, config);
    // Covers a class that is registered as plain data only. Without a current object both attempts
    // use the same role.
    if (!made)
        made = Create(typeName, cDataBehaviour, "", false, config);
    return made;
}

TypeRepository::StaticMethod const& TypeRepository::GetMethodNameHelper(FuncKey const& function) const
{
    // Static, since the method returns a reference. A hit refers into mStaticMethods and is valid
    // only until that vector changes.
    static StaticMethod const failed { "", nullptr };
    for (auto const& [key, method] : mStaticMethods)
        if (key == function)
            return method;
    return failed;
}

} // namespace sl
