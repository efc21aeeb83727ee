// sl::ISerializable: the root of everything that is written into and read from a message (remote
// objects and value objects); comparison and printing go through the XML form.
// sl::IProperty: the base of value objects, which travel by value as a complex value holding their
// reflected properties (the bases' properties first) and have no network address of their own.
// Every reflected class registers its description as ClassRegistration.h describes.
// An object must not be written and changed on two threads at once; no locks here.
#pragma once

#include "Naming.h"
#include "delegate/SmartPtr.h"
#include "presentation/ClassRegistration.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace sl {

class Message;
class TypeInfo;

class ISerializable : public hx::smart_ptr::Obj {
public:
    ~ISerializable() override;

    virtual void serialize(Message& message) const = 0;
    virtual ISerializable* deserialize(Message& message) = 0;
    virtual ISerializable* rawDeserialize(Message& message) { return deserialize(message); }
    // 64, the data role of value objects; remote objects give their own.
    virtual BehaviourTraitsConstants getWorkBehaviour() const { return cDataBehaviour; }
    virtual void configure(
        std::string const& name, BehaviourTraitsConstants role, bool flag, unsigned int first, unsigned int second);

    // The two objects write byte-identical XML messages (text and binary part).
    bool equals(ISerializable const& other) const;

    static TypeInfo const* getStaticTypeInfo() { return nullptr; }
    static void onFinishReflectionSetup(TypeInfo*) { }

    // Custom-trait key of a class's roles.
    static std::string const C_BEHAVIOUR_TRAIT;
};

// The object's XML form, a newline, then a dump of its binary part.
std::ostream& operator<<(std::ostream& out, ISerializable const& object);

namespace reflection {

// The reflected properties of the object at `object` (the start of a class described by `type`),
// its bases' first; constant members and pointers to constant data do not travel.
void serializeProperties(Message& message, void const* object, TypeInfo const* type);
void deserializeProperties(void* object, Message& message, TypeInfo const* type);
// The properties the type itself registers, without its bases'.
void deserializeOwnProperties(void* object, Message& message, TypeInfo const* type);

} // namespace reflection

class IProperty : public ISerializable {
    SL_REFLECTION(IProperty, ISerializable)

public:
    IProperty();
    IProperty(IProperty const& other);
    IProperty& operator=(IProperty const&) { return *this; }
    ~IProperty() override;

    void serialize(Message& message) const override;
    ISerializable* deserialize(Message& message) override;
    void configure(std::string const& name, BehaviourTraitsConstants role, bool flag, unsigned int first,
        unsigned int second) override;
    // The description of the object's most derived class.
    virtual TypeInfo const* initTypeInfo() const;

    // Write or read the properties of one description level, its bases first.
    void rawSerialize(Message& message, TypeInfo const* type, int depth) const;
    static void rawDeserialize(IProperty* object, Message& message, TypeInfo const* type);
    using ISerializable::rawDeserialize;

    TypeInfo const* getTypeInfo() const;

    // Every value class ends its set-up here: its roles gain the data role 64.
    static void onFinishReflectionSetup(TypeInfo* type);

    int32_t mSourceChannel;

private:
    mutable std::atomic<TypeInfo const*> mTypeInfo { nullptr };
};

} // namespace sl
