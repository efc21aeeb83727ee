#include "Reflection.h"

namespace sl {

namespace reflection {

std::string nativeNameFromSignature(std::string_view signature)
{
    size_t start = signature.find("C = ");
    if (start == std::string_view::npos)
        return std::string(signature);
    start += 4;
    // The name ends at the first ';' or ']' outside brackets.
    int depth = 0;
    size_t end = start;
    for (; end < signature.size(); ++end) {
        char c = signature[end];
        if (depth == 0 && (c == ';' || c == ']'))
            break;
        if (c == '<' || c == '(' || c == '[')
            ++depth;
        else if (c == '>' || c == ')' || c == ']')
            --depth;
    }
    return std::string(signature.substr(start, end - start));
}

void logUnknownSerialize()
{
    HX_LOG(LogError) << "serialize unknown data type!" << std::endl;
}

void logUnknownDeserialize()
{
    HX_LOG(LogError) << "deserialize unknown data type!" << std::endl;
}

void logNoStorage(TypeInfo const* pointee)
{
    HX_LOG(LogError) << "no object of type \"" << pointee->GetXmlName_c_str() << "\" can be made to read into"
                     << std::endl;
}

void skipValue(Message& message)
{
    // Opening and closing a complex value passes over the value at the read position whole.
    Message::ReadComplexType pass(message);
}

void logWrongTarget(std::string const& method)
{
    HX_LOG(LogError) << "method \"" << method << "\" called on an object of another class or with "
                     << "another argument count" << std::endl;
}

} // namespace reflection

void TypeInfo::AddEnumProperty(std::string const& value, std::string const& name, char const* comment)
{
    TypeInfo const* type = RpcProperty<std::string, IS_STATIC | IS_CONST>::getStaticTypeInfo();
    auto* copy = new std::string(value);
    gAllocatedStrings.insert(copy);
    CreateAndAddPropertyInfo(name.c_str(), type, reinterpret_cast<uint64_t>(copy), comment);
}

void TypeInfo::AddEnumProperty(char const* value, std::string const& name, char const* comment)
{
    AddEnumProperty(std::string(value ? value : ""), name, comment);
}

TypeInfo const* test4compile()
{
    RpcProperty<unsigned int>::getStaticTypeInfo();
    RpcProperty<std::vector<int>>::getStaticTypeInfo();
    RpcProperty<std::map<int, std::string>>::getStaticTypeInfo();
    RpcProperty<ISerializable>::getStaticTypeInfo();
    RpcProperty<ISerializable*>::getStaticTypeInfo();
    RpcProperty<SmartPtr<ISerializable>>::getStaticTypeInfo();
    return RpcProperty<std::pair<ISerializable*, int>>::getStaticTypeInfo();
}

} // namespace sl
