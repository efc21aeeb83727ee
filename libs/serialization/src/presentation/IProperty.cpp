#include "presentation/IProperty.h"

#include "mem/MemoryAtomList.h"
#include "presentation/CppTypeInfo.h"
#include "presentation/Message.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/SerializationContext.h"
#include "presentation/XmlMessage.h"

#include <ostream>

namespace sl {

namespace {

constexpr auto cMarkSerializableDestroyed = static_cast<hx::LifeCycleState>(536870912);
constexpr auto cMarkValueConstructed = static_cast<hx::LifeCycleState>(8192);
constexpr auto cMarkValueCopyConstructed = static_cast<hx::LifeCycleState>(2048);
constexpr auto cMarkValueDestroyed = static_cast<hx::LifeCycleState>(32768 | 33554432);

SmartPtr<SerialScatterGather> packageOf(ISerializable const& object)
{
    SmartPtr<XmlMessage> message(new XmlMessage());
    object.serialize(*message);
    return message->GetBinaryPackage();
}

// Reflected properties that travel: constant members and pointers to constant data do not.
bool travels(TypeInfo const* type)
{
    if (type->hasTrait(TypeInfo::IS_CONST))
        return false;
    return !(type->hasTrait(TypeInfo::IS_POINTER) && !type->mNestedTypes.empty() && type->mNestedTypes[0]
        && type->mNestedTypes[0]->hasTrait(TypeInfo::IS_CONST));
}

void* propertyAddress(void const* object, PropertyInfo const* property)
{
    if (property->mType->hasTrait(TypeInfo::IS_STATIC))
        return reinterpret_cast<void*>(property->mOffset);
    return const_cast<char*>(static_cast<char const*>(object)) + property->mOffset;
}

} // namespace

std::string const ISerializable::C_BEHAVIOUR_TRAIT = "IEX_BEHAVIOUR_TRAIT";

ISerializable::~ISerializable()
{
    addLifeCycleMark(cMarkSerializableDestroyed);
}

void ISerializable::configure(std::string const&, BehaviourTraitsConstants, bool, unsigned int, unsigned int)
{
}

bool ISerializable::equals(ISerializable const& other) const
{
    SmartPtr<SerialScatterGather> mine = packageOf(*this);
    SmartPtr<SerialScatterGather> theirs = packageOf(other);
    return hx::mem::MemoryAtomList::compare(mine->mXmlPart, theirs->mXmlPart, nullptr) == 0
        && hx::mem::MemoryAtomList::compare(*mine, *theirs, nullptr) == 0;
}

std::ostream& operator<<(std::ostream& out, ISerializable const& object)
{
    SmartPtr<XmlMessage> message(new XmlMessage());
    object.serialize(*message);
    *message << out;
    out << std::endl;
    SmartPtr<SerialScatterGather> package = message->GetBinaryPackage();
    return out << static_cast<hx::mem::MemoryAtomList const&>(*package);
}

IProperty::IProperty()
    : mSourceChannel(SerializationContext::PeekCurrentChannel())
{
    addLifeCycleMark(cMarkValueConstructed);
}

IProperty::IProperty(IProperty const& other)
    : ISerializable(other)
    , mSourceChannel(SerializationContext::PeekCurrentChannel())
{
    addLifeCycleMark(cMarkValueCopyConstructed);
}

IProperty::~IProperty()
{
    addLifeCycleMark(cMarkValueDestroyed);
}

void IProperty::reflectionSetup(TypeInfo*)
{
}

void IProperty::configure(std::string const&, BehaviourTraitsConstants, bool, unsigned int, unsigned int)
{
}

TypeInfo const* IProperty::initTypeInfo() const
{
    return reflection::initTypeInfo<IProperty>();
}

TypeInfo const* IProperty::getTypeInfo() const
{
    TypeInfo const* type = mTypeInfo.load(std::memory_order_acquire);
    if (!type) {
        type = initTypeInfo();
        mTypeInfo.store(type, std::memory_order_release);
    }
    return type;
}

void IProperty::onFinishReflectionSetup(TypeInfo* type)
{
    uint64_t roles = type->GetCustomTrait(C_BEHAVIOUR_TRAIT);
    uint64_t data = static_cast<uint64_t>(cDataBehaviour);
    type->SetCustomTrait(C_BEHAVIOUR_TRAIT, roles == ~uint64_t(0) ? data : roles | data);
    ISerializable::onFinishReflectionSetup(type);
}

void IProperty::serialize(Message& message) const
{
    TypeInfo const* type = getTypeInfo();
    Message::WriteComplexType complex(message, type->GetXmlName_c_str());
    rawSerialize(message, type, 0);
}

void IProperty::rawSerialize(Message& message, TypeInfo const* type, int) const
{
    reflection::serializeProperties(message, this, type);
}

ISerializable* IProperty::deserialize(Message& message)
{
    Message::ReadComplexType complex(message);
    rawDeserialize(this, message, getTypeInfo());
    return this;
}

void IProperty::rawDeserialize(IProperty* object, Message& message, TypeInfo const* type)
{
    reflection::deserializeProperties(object, message, type);
}

void reflection::serializeProperties(Message& message, void const* object, TypeInfo const* type)
{
    if (type->mBaseClass)
        serializeProperties(message, object, type->mBaseClass);
    for (PropertyInfo const* property : type->mProperties)
        if (travels(property->mType))
            property->mType->mSerialize(message, propertyAddress(object, property));
}

void reflection::deserializeProperties(void* object, Message& message, TypeInfo const* type)
{
    if (type->mBaseClass)
        deserializeProperties(object, message, type->mBaseClass);
    deserializeOwnProperties(object, message, type);
}

void reflection::deserializeOwnProperties(void* object, Message& message, TypeInfo const* type)
{
    for (PropertyInfo const* property : type->mProperties)
        if (travels(property->mType))
            property->mType->mDeserialize(propertyAddress(object, property), message);
}

} // namespace sl
