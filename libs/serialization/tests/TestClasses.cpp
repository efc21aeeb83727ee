/*
 * Describes the test classes to the reflection and gives the remote ones their message format.
 * Each reflectionSetup fills the description it is handed with properties, methods and roles. Each
 * serialize and deserialize pair must treat the same fields in the same order, since the calls
 * pass no field names.
 */
#include "TestClasses.h"

namespace test_classes {

void Inner::reflectionSetup(sl::TypeInfo* type)
{
    SL_PROPERTY(type, Inner, mNumber);
    SL_PROPERTY(type, Inner, mText);
}

void Outer::reflectionSetup(sl::TypeInfo* type)
{
    SL_PROPERTY(type, Outer, mFlag);
    SL_PROPERTY(type, Outer, mColour);
    SL_PROPERTY(type, Outer, mInners);
    SL_PROPERTY(type, Outer, mShared);
    SL_PROPERTY(type, Outer, mConstant);
    SL_PROPERTY(type, Outer, mConstPointer);
    SL_STATIC_PROPERTY(type, Outer, gStatic);
    SL_STATIC_PROPERTY(type, Outer, gConstStatic);
    // Unlike the lines above, this adds an entry given only by texts; Outer has no member called
    // PNG.
    type->AddEnumProperty("PNG", "BITMAP_FORMAT", "the stored format");
}

void Tree::reflectionSetup(sl::TypeInfo* type)
{
    SL_PROPERTY(type, Tree, mValue);
    SL_PROPERTY(type, Tree, mChildren);
    SL_PROPERTY(type, Tree, mNext);
}

// The roles are flags and are combined. mCalls is neither registered nor serialized, so a copy
// made through a message does not carry the count.
void Remote::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER | sl::IS_CLIENT);
    SL_METHOD(type, Remote, setPair, 8);
    SL_METHOD(type, Remote, setNothing, 1);
    SL_METHOD(type, Remote, setInner, 2);
    SL_PROPERTY(type, Remote, mText);
    SL_PROPERTY(type, Remote, mNumber);
}

void Remote::serialize(sl::Message& message) const
{
    // The scope object has to live until the last field is written, because the fields belong
    // inside the complex type it opens.
    sl::Message::WriteComplexType complex(message, getStaticTypeInfo()->GetXmlName_c_str());
    message.WriteString(mText);
    message.WriteSignedInt(mNumber);
}

// Fills this object in place and returns it; the text must be read before the number, as serialize
// wrote them.
sl::ISerializable* Remote::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType complex(message);
    message.ReadString(mText);
    message.ReadSignedInt(mNumber);
    return this;
}

// Only the role is registered; pure() is not made known as a method.
void AbstractRemote::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER);
}

void Node::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_PROXY | sl::IS_CLIENT);
    SL_PROPERTY(type, Node, mValue);
}

void Node::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, getStaticTypeInfo()->GetXmlName_c_str());
    message.WriteSignedInt(mValue);
}

// Mirrors serialize: one signed number inside the complex type.
sl::ISerializable* Node::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType complex(message);
    message.ReadSignedInt(mValue);
    return this;
}

} // namespace test_classes
