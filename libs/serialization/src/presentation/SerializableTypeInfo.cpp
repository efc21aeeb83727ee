#include "presentation/SerializableTypeInfo.h"

#include "Reflection.h"

#include <atomic>
#include <mutex>

namespace sl {

std::string const SerializablePropertyInfo::cObjectComment = "this is a root instance.";

namespace {

struct Caches {
    std::recursive_mutex lock;
    std::map<TypeInfo const*, SmartPtr<SerializableTypeInfo>> types;
    std::map<PropertyInfo const*, SmartPtr<SerializablePropertyInfo>> properties;
    std::map<uint32_t, SmartPtr<SerializablePropertyInfo>> objects;
    std::map<SignatureInfo const*, SmartPtr<SerializableSignatureInfo>> signatures;
    std::map<MethodInfo const*, SmartPtr<SerializableMethodInfo>> methods;
};

// Never destroyed: records still held at exit end their lives after the statics, and each record
// asks the object cache to forget it as it goes.
Caches& caches()
{
    static Caches* const made = new Caches();
    return *made;
}

// Object records held, read without the lock so that the destruction of every object stays cheap.
std::atomic<size_t> gObjectRecords { 0 };

// The record under the key, or a new one entered before it is filled: a nested request for the
// same key on this thread gets the record being filled, which ends descriptions that refer back to
// themselves. A filling that fails leaves no entry behind.
template <class Key, class Record, class Fill>
SmartPtr<Record> cached(std::map<Key, SmartPtr<Record>>& cache, Key key, Fill fill)
{
    std::lock_guard<std::recursive_mutex> lock(caches().lock);
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second;
    SmartPtr<Record> record(new Record());
    cache.emplace(key, record);
    try {
        fill(*record);
    } catch (...) {
        cache.erase(key);
        throw;
    }
    return record;
}

} // namespace

void SerializableTypeInfo::reflectionSetup(TypeInfo* type)
{
    type->SetCustomTrait(C_BEHAVIOUR_TRAIT, IS_SYSTEM);
    SL_PROPERTY(type, SerializableTypeInfo, mXmlName);
    SL_PROPERTY(type, SerializableTypeInfo, mCppName);
    SL_PROPERTY(type, SerializableTypeInfo, mBaseClass);
    SL_PROPERTY(type, SerializableTypeInfo, mMethods);
    SL_PROPERTY(type, SerializableTypeInfo, mProperties);
    SL_PROPERTY(type, SerializableTypeInfo, mAnnotations);
    SL_PROPERTY(type, SerializableTypeInfo, mTypeTraits);
    SL_PROPERTY(type, SerializableTypeInfo, mNestedType);
}

SerializableTypeInfo::SerializableTypeInfo() = default;

SerializableTypeInfo::~SerializableTypeInfo() = default;

SmartPtr<SerializableTypeInfo> SerializableTypeInfo::Create(TypeInfo const* type)
{
    return cached(caches().types, type, [type](SerializableTypeInfo& record) { record.Init(type); });
}

void SerializableTypeInfo::Init(TypeInfo const* type)
{
    mSource = type;
    if (!type)
        return;
    mXmlName = type->mXmlName;
    mCppName = type->GetCppName();
    mAnnotations = type->mAnnotations;
    mTypeTraits = type->mTypeTraits;
    if (type->mBaseClass)
        mBaseClass = Create(type->mBaseClass);
}

void SerializablePropertyInfo::reflectionSetup(TypeInfo* type)
{
    type->SetCustomTrait(C_BEHAVIOUR_TRAIT, IS_SYSTEM);
    SL_PROPERTY(type, SerializablePropertyInfo, mType);
    SL_PROPERTY(type, SerializablePropertyInfo, mName);
    SL_PROPERTY(type, SerializablePropertyInfo, mComment);
}

SerializablePropertyInfo::SerializablePropertyInfo() = default;

SerializablePropertyInfo::~SerializablePropertyInfo() = default;

SmartPtr<SerializablePropertyInfo> SerializablePropertyInfo::Create(PropertyInfo const* property)
{
    return cached(
        caches().properties, property, [property](SerializablePropertyInfo& record) { record.Init(property); });
}

void SerializablePropertyInfo::Init(PropertyInfo const* property)
{
    mSource = property;
    if (!property)
        return;
    mType = SerializableTypeInfo::Create(property->mType);
    mName = property->mName;
}

SmartPtr<SerializablePropertyInfo> SerializablePropertyInfo::Create(IExternizable const* object)
{
    return cached(caches().objects, object->getSerialNumber(), [object](SerializablePropertyInfo& record) {
        ++gObjectRecords;
        record.mType = SerializableTypeInfo::Create(object->getTypeInfo());
        record.mName = object->getInstanceName();
        record.mComment = cObjectComment;
    });
}

void SerializablePropertyInfo::Forget(IExternizable const* object)
{
    if (gObjectRecords.load() == 0)
        return;
    SmartPtr<SerializablePropertyInfo> dropped;
    {
        std::lock_guard<std::recursive_mutex> lock(caches().lock);
        auto found = caches().objects.find(object->getSerialNumber());
        if (found == caches().objects.end())
            return;
        dropped = found->second;
        caches().objects.erase(found);
        --gObjectRecords;
    }
}

size_t SerializablePropertyInfo::knownObjects()
{
    return gObjectRecords.load();
}

void SerializableSignatureInfo::reflectionSetup(TypeInfo* type)
{
    type->SetCustomTrait(C_BEHAVIOUR_TRAIT, IS_SYSTEM);
    SL_PROPERTY(type, SerializableSignatureInfo, mResult);
    SL_PROPERTY(type, SerializableSignatureInfo, mArguments);
    SL_PROPERTY(type, SerializableSignatureInfo, mIsCreate);
    SL_PROPERTY(type, SerializableSignatureInfo, mIsStatic);
}

SerializableSignatureInfo::SerializableSignatureInfo() = default;

SerializableSignatureInfo::~SerializableSignatureInfo() = default;

SmartPtr<SerializableSignatureInfo> SerializableSignatureInfo::Create(SignatureInfo const* signature)
{
    return cached(
        caches().signatures, signature, [signature](SerializableSignatureInfo& record) { record.Init(signature); });
}

void SerializableSignatureInfo::Init(SignatureInfo const* signature)
{
    mSource = signature;
    if (!signature)
        return;
    mResult = SerializableTypeInfo::Create(signature->mResult);
    for (TypeInfo const* argument : signature->mArguments)
        mArguments.push_back(SerializableTypeInfo::Create(argument));
    mIsCreate = signature->mIsCreate;
    mIsStatic = signature->mIsStatic;
}

void SerializableMethodInfo::reflectionSetup(TypeInfo* type)
{
    type->SetCustomTrait(C_BEHAVIOUR_TRAIT, IS_SYSTEM);
    SL_PROPERTY(type, SerializableMethodInfo, mFuncName);
    SL_PROPERTY(type, SerializableMethodInfo, mComment);
    SL_PROPERTY(type, SerializableMethodInfo, mSignature);
    SL_PROPERTY(type, SerializableMethodInfo, mAttributes);
}

SerializableMethodInfo::SerializableMethodInfo() = default;

SerializableMethodInfo::~SerializableMethodInfo() = default;

SmartPtr<SerializableMethodInfo> SerializableMethodInfo::Create(MethodInfo const* method)
{
    return cached(caches().methods, method, [method](SerializableMethodInfo& record) { record.Init(method); });
}

void SerializableMethodInfo::Init(MethodInfo const* method)
{
    mSource = method;
    if (!method)
        return;
    mFuncName = method->mName;
    mSignature = SerializableSignatureInfo::Create(method->mSignature);
    mAttributes = method->mAttributes;
}

} // namespace sl
