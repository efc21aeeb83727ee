// How a reflected class gets its description: SL_REFLECTION(Class, Base) in the class body gives it
// the static functions getStaticTypeInfo, GetTypeInfoLocation, GetDeclPos and CreateClass_ and a
// slot; the class defines `static void reflectionSetup(sl::TypeInfo*)`, which registers its roles,
// annotations, methods and properties. The first getStaticTypeInfo makes the description under
// the type lock: names from the class's native name, the class version ("Revision: 1.29 $"), the
// creation function (default-constructible classes), the declaration annotations, the link to the
// base's description, the class's own set-up, then the end-of-set-up hooks.
// SL_VALUE_REFLECTION adds initTypeInfo for value classes (sl::IProperty and its descendants).
#pragma once

#include "ClassVersion.h"
#include "Naming.h"
#include "presentation/CppTypeInfo.h"
#include "presentation/TypeCreation.h"
#include "threading/ReaderWriterLockable.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace sl {

class ISerializable;

namespace reflection {

struct DeclPos {
    char const* path;
    int line;
};

// The type's name as the compiler spells it, taken from a function signature text that names the
// type as "C = <name>" (followed by ';' or ']').
std::string nativeNameFromSignature(std::string_view signature);

template <class C> std::string nativeName()
{
    return nativeNameFromSignature(__PRETTY_FUNCTION__);
}

template <class C> TypeInfo* classTypeInfoLocation()
{
    static TypeInfo type(nativeName<C>() + "::GetTypeInfoLocation", TypeInfo::IS_CLASS, nullptr, nullptr, nullptr);
    return &type;
}

template <class C> constexpr bool cCreatable = std::is_default_constructible_v<C> && !std::is_abstract_v<C>;

template <class C>
ISerializable* createClass(
    std::string const& name, BehaviourTraitsConstants role, bool flag, uint32_t first, uint32_t second)
{
    if constexpr (cCreatable<C>) {
        C* object = new C();
        object->configure(name, role, flag, first, second);
        return object;
    } else {
        return nullptr;
    }
}

template <class C> TypeInfo const* classTypeInfo()
{
    if (TypeInfo const* done = C::gTypeInfoSlot.load(std::memory_order_acquire))
        return done;
    // A set-up that reaches its own class again (a property or argument that refers to the class)
    // gets the description being built. Only the building thread holds the write lock, and the
    // description is published in the slot only when it is complete.
    if (TypeInfo const* building = C::gTypeInfoBuilding.load(std::memory_order_acquire);
        building && gCreateTypeLock.IsWrLocked())
        return building;
    return createTypeRecord(C::gTypeInfoSlot, []() -> TypeInfo const* {
        TypeInfo* type = C::GetTypeInfoLocation();
        C::gTypeInfoBuilding.store(type, std::memory_order_release);
        static ClassVersion const version(64, type->mTypeName.c_str(), "Revision: 1.29 $", "Revision: 1.29 $");
        type->mClassVersion = &version;
        if constexpr (cCreatable<C>)
            type->mCreateFunction = &C::CreateClass_;
        DeclPos position = C::GetDeclPos();
        type->SetAnnotation(TypeInfo::cDeclarationPath, position.path);
        type->SetAnnotation(TypeInfo::cDeclarationLine, std::to_string(position.line));
        if (TypeInfo const* base = C::SlReflectionBase::getStaticTypeInfo())
            TypeInfo::LinkParentAndDerived(base, 0, type);
        C::reflectionSetup(type);
        TypeInfo::onFinishReflectionSetup(type);
        C::onFinishReflectionSetup(type);
        return type;
    });
}

// The class's description, asked for inside a read section of the type lock.
template <class C> TypeInfo const* initTypeInfo()
{
    hx::threading::ScopedReadLock section(&gCreateTypeLock);
    return C::getStaticTypeInfo();
}

} // namespace reflection
} // namespace sl

#define SL_REFLECTION(Class, Base)                                                                                     \
public:                                                                                                                \
    using SlReflectedClass = Class;                                                                                    \
    using SlReflectionBase = Base;                                                                                     \
    static inline std::atomic<::sl::TypeInfo const*> gTypeInfoSlot { nullptr };                                        \
    static inline std::atomic<::sl::TypeInfo const*> gTypeInfoBuilding { nullptr };                                    \
    static ::sl::TypeInfo const* getStaticTypeInfo()                                                                   \
    {                                                                                                                  \
        return ::sl::reflection::classTypeInfo<Class>();                                                               \
    }                                                                                                                  \
    static ::sl::TypeInfo* GetTypeInfoLocation()                                                                       \
    {                                                                                                                  \
        return ::sl::reflection::classTypeInfoLocation<Class>();                                                       \
    }                                                                                                                  \
    static ::sl::reflection::DeclPos GetDeclPos()                                                                      \
    {                                                                                                                  \
        return { __FILE__, __LINE__ };                                                                                 \
    }                                                                                                                  \
    static ::sl::ISerializable* CreateClass_(                                                                          \
        std::string const& name, ::sl::BehaviourTraitsConstants role, bool flag, uint32_t first, uint32_t second)      \
    {                                                                                                                  \
        return ::sl::reflection::createClass<Class>(name, role, flag, first, second);                                  \
    }                                                                                                                  \
    static void reflectionSetup(::sl::TypeInfo* type);

#define SL_VALUE_REFLECTION(Class, Base)                                                                               \
    SL_REFLECTION(Class, Base)                                                                                         \
    ::sl::TypeInfo const* initTypeInfo() const override                                                                \
    {                                                                                                                  \
        return ::sl::reflection::initTypeInfo<Class>();                                                                \
    }

// A remote class (derived from sl::IExternizable): its objects report their own description.
#define SL_REMOTE_REFLECTION(Class, Base)                                                                              \
    SL_REFLECTION(Class, Base)                                                                                         \
    ::sl::TypeInfo const* initTypeInfo() const override                                                                \
    {                                                                                                                  \
        return ::sl::reflection::initTypeInfo<Class>();                                                                \
    }
