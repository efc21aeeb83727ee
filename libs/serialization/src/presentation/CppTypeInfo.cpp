#include "presentation/CppTypeInfo.h"

#include "FullLog.h"
#include "presentation/ArgCoder.h"
#include "presentation/IExternizableDecl.h"
#include "presentation/ObjectCfg.h"

#include <istream>
#include <ostream>

namespace sl {

std::string const TypeInfo::cLocalConfigSharedSection = "Configuration";
std::string const TypeInfo::cClassDocAnnotation = "Doc";
std::string const TypeInfo::cOverwriteXmlTypeName = "OverwriteXmlTypeName";
std::string const TypeInfo::cDeclarationPath = "DeclarationPath";
std::string const TypeInfo::cDeclarationLine = "DeclarationLine";

SortedTypeAssets<TypeInfo> gAllocatedTypeInfos;
SortedTypeAssets<PropertyInfo> gAllocatedPropertyInfo;
SortedTypeAssets<MethodInfo> gAllocatedMethods;
SortedTypeAssets<std::string> gAllocatedStrings;

namespace {

std::string const cEmpty;

std::string orEmpty(char const* text)
{
    return text ? std::string(text) : std::string();
}

} // namespace

TypeInfo::TypeInfo(
    char const* declaration, uint32_t traits, TypeInfo const* nested, SerializeFunction write, DeserializeFunction read)
    : TypeInfo(GetScope(declaration), GetClass(declaration), GetClass(declaration), traits, { nested }, write, read)
{
}

TypeInfo::TypeInfo(std::string const& declaration, uint32_t traits, TypeInfo const* nested, SerializeFunction write,
    DeserializeFunction read)
    : TypeInfo(declaration.c_str(), traits, nested, write, read)
{
}

TypeInfo::TypeInfo(char const* scope, char const* typeName, char const* xmlName, uint32_t traits,
    TypeInfo const* nested, SerializeFunction write, DeserializeFunction read)
    : TypeInfo(orEmpty(scope), orEmpty(typeName), orEmpty(xmlName), traits, { nested }, write, read)
{
}

TypeInfo::TypeInfo(std::string scope, std::string typeName, std::string xmlName, uint32_t traits,
    std::vector<TypeInfo const*> nested, SerializeFunction write, DeserializeFunction read)
    : mScope(std::move(scope))
    , mXmlName(std::move(xmlName))
    , mTypeName(std::move(typeName))
    , mSerialize(write)
    , mDeserialize(read)
    , mTypeTraits(traits)
    , mNestedTypes(std::move(nested))
{
    buildCppName();
}

TypeInfo::~TypeInfo() = default;

// Built once at construction: the name depends only on fields fixed then, and readers on many
// threads never race a lazy fill.
void TypeInfo::buildCppName()
{
    bool isConst = mTypeTraits & IS_CONST;
    bool isStatic = mTypeTraits & IS_STATIC;
    mCppName = isConst && isStatic ? "static const " : isConst ? "const " : isStatic ? "static " : "";
    if (!mScope.empty())
        mCppName += mScope + "::";
    mCppName += mTypeName;
}

void TypeInfo::SetBaseClass(TypeInfo const* base, uint64_t offset)
{
    mBaseClass = base;
    mBaseOffset = offset;
}

void TypeInfo::AddDerivedClass(TypeInfo const* derived) const
{
    mDerivedClasses.insert(derived);
}

void TypeInfo::LinkParentAndDerived(TypeInfo const* base, uint64_t offset, TypeInfo* derived)
{
    derived->SetBaseClass(base, offset);
    if (base)
        base->AddDerivedClass(derived);
}

bool TypeInfo::hasBaseClass(std::string const& xmlName) const
{
    for (TypeInfo const* t = this; t; t = t->mBaseClass)
        if (t->mXmlName == xmlName)
            return true;
    return false;
}

uint64_t TypeInfo::GetCustomTrait(std::string const& key) const
{
    for (TypeInfo const* t = this; t; t = t->mBaseClass) {
        auto it = t->mCustomTraits.find(key);
        if (it != t->mCustomTraits.end())
            return it->second;
    }
    return ~uint64_t(0);
}

std::string const& TypeInfo::GetAnnotation(std::string const& key) const
{
    auto it = mAnnotations.find(key);
    return it == mAnnotations.end() ? cEmpty : it->second;
}

MethodInfo const* TypeInfo::GetMethod(std::string const& name) const
{
    for (TypeInfo const* t = this; t; t = t->mBaseClass) {
        auto it = t->mMethodsByName.find(name);
        if (it != t->mMethodsByName.end())
            return it->second;
    }
    return nullptr;
}

std::string const& TypeInfo::GetMethodNameHelper(FuncKey const& function) const
{
    for (TypeInfo const* t = this; t; t = t->mBaseClass)
        for (auto const& [key, name] : t->mMethodsByAddress)
            if (key == function)
                return name;
    return cEmpty;
}

std::string const& TypeInfo::GetMethodNameHelper_w_Message(FuncKey const& function) const
{
    std::string const& name = GetMethodNameHelper(function);
    if (name.empty())
        HX_LOG(LogError) << "could not identify requested method signature!" << std::endl;
    return name;
}

void TypeInfo::AddMethod(MethodInfo const* method)
{
    mMethodsByName[method->mName] = method;
    auto known = mMethodsByAddress.begin();
    while (known != mMethodsByAddress.end() && !(known->first == method->mFuncAddress))
        ++known;
    if (known == mMethodsByAddress.end())
        mMethodsByAddress.emplace_back(method->mFuncAddress, method->mName);
    else
        known->second = method->mName;
    if (mMethodsByName.size() != mMethodsByAddress.size())
        HX_LOG(LogError) << "func \"" << method->mName << "\" has not a unique adress, has it an empty body?!"
                         << std::endl;
    mMethods.push_back(method);
}

PropertyInfo* TypeInfo::CreateAndAddPropertyInfo(char const* name, TypeInfo const* type, uint64_t offset, char const*)
{
    auto* property = new PropertyInfo { type, orEmpty(name), offset };
    gAllocatedPropertyInfo.insert(property);
    mPropertiesByName[property->mName] = property;
    mProperties.push_back(property);
    return property;
}

ISerializable* TypeInfo::Create(
    std::string const& name, BehaviourTraitsConstants role, bool flag, LifeCycleCfg const& config) const
{
    if (!mCreateFunction)
        return nullptr;
    return mCreateFunction(name, role, flag, config.mShutDownDelayAfterClientDisconnectMs, config.mReTryConnectDelay);
}

IExternizable* TypeInfo::CreateIEx(
    std::string const& name, BehaviourTraitsConstants role, bool flag, LifeCycleCfg const& config) const
{
    ISerializable* made = Create(name, role, flag, config);
    auto* remote = dynamic_cast<IExternizable*>(made);
    if (made && !remote)
        SmartPtr<ISerializable> release(made); // not a remote object: nobody takes it
    return remote;
}

void TypeInfo::onFinishReflectionSetup(TypeInfo* type)
{
    std::string const& overwrite = type->GetAnnotation(cOverwriteXmlTypeName);
    if (!overwrite.empty())
        type->mXmlName = overwrite.c_str(); // up to its first zero byte
}

std::string TypeInfo::NormalizeFullCppName(std::string const& text)
{
    std::string n = text;
    for (size_t open = n.find('<'); open != std::string::npos; open = n.find('<')) {
        size_t close = n.find('>', open);
        n[open] = '_';
        if (close == std::string::npos)
            continue; // an unpaired '<' only becomes '_'
        for (size_t i = open + 1; i < close; ++i)
            if (n[i] == ' ' || n[i] == ':')
                n[i] = '_';
        n.erase(close, 1);
    }
    return n;
}

namespace {

// The declaration text without its last component (the function) and the "::" before it.
std::string withoutLastComponent(std::string const& n)
{
    size_t lastColon = n.rfind(':');
    return lastColon == 0 ? std::string() : n.substr(0, lastColon - 1);
}

} // namespace

std::string TypeInfo::GetClass(char const* declaration)
{
    std::string n = NormalizeFullCppName(orEmpty(declaration));
    if (n.find(':') == std::string::npos)
        return n;
    std::string rest = withoutLastComponent(n);
    size_t colon = rest.rfind(':');
    return colon == std::string::npos ? rest : rest.substr(colon + 1);
}

std::string TypeInfo::GetScope(char const* declaration)
{
    std::string n = NormalizeFullCppName(orEmpty(declaration));
    if (n.find(':') == std::string::npos)
        return {};
    std::string rest = withoutLastComponent(n);
    if (rest.find(':') == std::string::npos)
        return {};
    return withoutLastComponent(rest);
}

// Trait names

namespace {

hx::EnumNameMap const TypeTraits2String = {
    { 0, "TypeInfo::IS_UNKNOWN" },
    { 1, "TypeInfo::IS_INTRINSINC" },
    { 2, "TypeInfo::IS_CLASS" },
    { 8, "TypeInfo::IS_POINTER" },
    { 16, "TypeInfo::IS_SMART_POINTER" },
    { 32, "TypeInfo::IS_ARRAY" },
    { 64, "TypeInfo::IS_SORTED_ARRAY" },
    { 128, "TypeInfo::IS_ASSOCIATED_ARRAY" },
    { 256, "TypeInfo::IS_CONST" },
    { 512, "TypeInfo::IS_STATIC" },
    { 1024, "TypeInfo::IS_VOID" },
    { 2048, "TypeInfo::IS_ENUM" },
};
hx::ReverseEnumMap reverseTypeTraits { nullptr };

} // namespace

std::ostream& operator<<(std::ostream& out, TypeInfo::TypeTraitsConstants traits)
{
    auto it = TypeTraits2String.find(static_cast<int32_t>(traits));
    if (it != TypeTraits2String.end())
        return out << it->second;
    return out << "unknown TypeInfo_TypeTraitsConstants id (" << static_cast<uint32_t>(traits) << ")";
}

std::istream& operator>>(std::istream& in, TypeInfo::TypeTraitsConstants& traits)
{
    int32_t value = static_cast<int32_t>(traits);
    hx::readEnumName(in, TypeTraits2String, reverseTypeTraits, value);
    traits = static_cast<TypeInfo::TypeTraitsConstants>(value);
    return in;
}

} // namespace sl
