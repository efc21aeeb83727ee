// sl::TypeInfo: the run-time description of one type (names, traits, base, methods, properties,
// the functions that write and read a value through a message, annotations, custom traits, the
// creation function, nested types, class version), and sl::PropertyInfo, one property of it.
// Descriptions are made once per process under the type lock (TypeLock.h), filled during their
// set-up, and then only read, without locks, from any thread; none is freed before process exit.
// The records they point to belong to the owning sets below or are statics, never to them.
#pragma once

#include "Naming.h"
#include "presentation/FuncKey.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sl {

class ClassVersion;
class ISerializable;
class IExternizable;
class Message;
class MethodInfo;
class TypeInfo;
struct LifeCycleCfg;

struct PropertyInfo {
    TypeInfo const* mType;
    std::string mName;
    // Byte offset in the object, or the absolute address of a static member.
    uint64_t mOffset;
};

class TypeInfo {
public:
    enum TypeTraitsConstants : uint32_t {
        IS_UNKNOWN = 0,
        IS_INTRINSINC = 1,
        IS_CLASS = 2,
        IS_POINTER = 8,
        IS_SMART_POINTER = 16,
        IS_ARRAY = 32,
        IS_SORTED_ARRAY = 64,
        IS_ASSOCIATED_ARRAY = 128,
        IS_CONST = 256,
        IS_STATIC = 512,
        IS_VOID = 1024,
        IS_ENUM = 2048,
    };
    // Unnamed bit set with IS_CLASS on pair descriptions.
    static constexpr uint32_t cPairTrait = 4096;

    using SerializeFunction = void (*)(Message& message, void* value);
    using DeserializeFunction = void* (*)(void* value, Message& message);
    using CreateFunction = ISerializable* (*)(std::string const& name, BehaviourTraitsConstants role, bool flag,
        uint32_t first, uint32_t second);

    static std::string const cLocalConfigSharedSection;
    static std::string const cClassDocAnnotation;
    static std::string const cOverwriteXmlTypeName;
    static std::string const cDeclarationPath;
    static std::string const cDeclarationLine;

    // From a declaration text such as "*sl::IProperty::GetTypeInfoLocation" (scope and class).
    TypeInfo(char const* declaration, uint32_t traits, TypeInfo const* nested, SerializeFunction write,
        DeserializeFunction read);
    TypeInfo(std::string const& declaration, uint32_t traits, TypeInfo const* nested, SerializeFunction write,
        DeserializeFunction read);
    TypeInfo(char const* scope, char const* typeName, char const* xmlName, uint32_t traits, TypeInfo const* nested,
        SerializeFunction write, DeserializeFunction read);
    TypeInfo(std::string scope, std::string typeName, std::string xmlName, uint32_t traits,
        std::vector<TypeInfo const*> nested, SerializeFunction write, DeserializeFunction read);
    TypeInfo(TypeInfo const&) = delete;
    TypeInfo& operator=(TypeInfo const&) = delete;
    ~TypeInfo();

    char const* GetXmlName_c_str() const { return mXmlName.c_str(); }
    char const* GetTypeName_c_str() const { return mTypeName.c_str(); }
    // Qualifiers, scope and type name; fixed at construction.
    std::string const& GetCppName() const { return mCppName; }
    char const* GetCppName_c_str() const { return mCppName.c_str(); }
    void SetXmlName(char const* name) { mXmlName = name; }

    void SetBaseClass(TypeInfo const* base, uint64_t offset);
    void AddDerivedClass(TypeInfo const* derived) const;
    static void LinkParentAndDerived(TypeInfo const* base, uint64_t offset, TypeInfo* derived);
    // This type or one of its bases has the XML name.
    bool hasBaseClass(std::string const& xmlName) const;
    bool isBaseOf(std::string const& xmlName) const { return hasBaseClass(xmlName); }

    // From this type or its nearest base that has the key; all ones when none has it.
    uint64_t GetCustomTrait(std::string const& key) const;
    void SetCustomTrait(std::string const& key, uint64_t value) { mCustomTraits[key] = value; }
    // This type's own annotation, or an empty text.
    std::string const& GetAnnotation(std::string const& key) const;
    void SetAnnotation(std::string const& key, std::string const& value) { mAnnotations[key] = value; }

    bool HasMethod(std::string const& name) const { return GetMethod(name) != nullptr; }
    MethodInfo const* GetMethod(std::string const& name) const;
    // The name registered for the member function in this type or a base; empty when none.
    std::string const& GetMethodNameHelper(FuncKey const& function) const;
    // The same; logs when the function is not known.
    std::string const& GetMethodNameHelper_w_Message(FuncKey const& function) const;
    template <class F> std::string const& GetMethodNameHelper(F function) const
    {
        return GetMethodNameHelper(FuncKey::of(function));
    }

    void AddMethod(MethodInfo const* method);
    PropertyInfo* CreateAndAddPropertyInfo(
        char const* name, TypeInfo const* type, uint64_t offset, char const* comment);
    // A named string constant of the class (static, constant: shown, never written or read).
    void AddEnumProperty(std::string const& value, std::string const& name, char const* comment);
    void AddEnumProperty(char const* value, std::string const& name, char const* comment);

    // A new object from the creation function, or null when the type has none.
    ISerializable* Create(
        std::string const& name, BehaviourTraitsConstants role, bool flag, LifeCycleCfg const& config) const;
    IExternizable* CreateIEx(
        std::string const& name, BehaviourTraitsConstants role, bool flag, LifeCycleCfg const& config) const;

    // Ends a class's set-up: applies the "OverwriteXmlTypeName" annotation.
    static void onFinishReflectionSetup(TypeInfo* type);

    static std::string GetScope(char const* declaration);
    static std::string GetClass(char const* declaration);
    static std::string NormalizeFullCppName(std::string const& text);

    bool hasTrait(uint32_t bits) const { return (mTypeTraits & bits) != 0; }

    std::string mScope;
    std::string mXmlName;
    std::string mTypeName;
    std::string mCppName;
    TypeInfo const* mBaseClass = nullptr;
    uint64_t mBaseOffset = 0;
    mutable std::set<TypeInfo const*> mDerivedClasses;
    std::map<std::string, MethodInfo const*> mMethodsByName;
    // Member function to name; a linear list because keys only compare for equality.
    std::vector<std::pair<FuncKey, std::string>> mMethodsByAddress;
    std::vector<MethodInfo const*> mMethods;
    std::map<std::string, PropertyInfo const*> mPropertiesByName;
    std::vector<PropertyInfo const*> mProperties;
    SerializeFunction mSerialize;
    DeserializeFunction mDeserialize;
    std::map<std::string, std::string> mAnnotations;
    uint32_t mTypeTraits;
    std::map<std::string, uint64_t> mCustomTraits;
    CreateFunction mCreateFunction = nullptr;
    std::vector<TypeInfo const*> mNestedTypes;
    ClassVersion const* mClassVersion = nullptr;

private:
    void buildCppName();
};

// A process-wide set that owns records of one kind until process exit.
template <class T> class SortedTypeAssets : public std::set<T const*> {
public:
    SortedTypeAssets() = default;
    SortedTypeAssets(SortedTypeAssets const&) = delete;
    SortedTypeAssets& operator=(SortedTypeAssets const&) = delete;
    virtual ~SortedTypeAssets()
    {
        for (T const* element : *this)
            delete element;
    }
};

extern SortedTypeAssets<TypeInfo> gAllocatedTypeInfos;
extern SortedTypeAssets<PropertyInfo> gAllocatedPropertyInfo;
extern SortedTypeAssets<MethodInfo> gAllocatedMethods;
extern SortedTypeAssets<std::string> gAllocatedStrings;

std::ostream& operator<<(std::ostream& out, TypeInfo const& type);
std::ostream& operator<<(std::ostream& out, MethodInfo const& method);
std::ostream& operator<<(std::ostream& out, PropertyInfo const& property);
std::ostream& operator<<(std::ostream& out, TypeInfo::TypeTraitsConstants traits);
std::istream& operator>>(std::istream& in, TypeInfo::TypeTraitsConstants& traits);

} // namespace sl
