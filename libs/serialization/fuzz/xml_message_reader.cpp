// Reads whatever a peer may send as a replication message: the input up to its first zero byte is
// the XML part, the rest the binary appendix. Commands are read value by value as their type names
// say, and through the property templates of containers, pairs, pointers and a value class, the way
// received calls are read. Nothing may crash, read outside a buffer or loop without end.
#include "Reflection.h"
#include "graphic/Region.h"
#include "mem/MemoryAtomList.h"
#include "presentation/IProperty.h"
#include "presentation/TypeRepository.h"
#include "presentation/XmlMessage.h"
#include "time/DateTime.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

class Sample : public sl::IProperty {
    SL_VALUE_REFLECTION(Sample, sl::IProperty)

public:
    int mNumber = 0;
    std::vector<std::string> mTexts;
    std::map<int, hx::Rect> mRects;
    SmartPtr<Sample> mChild;
};

void Sample::reflectionSetup(sl::TypeInfo* type)
{
    SL_PROPERTY(type, Sample, mNumber);
    SL_PROPERTY(type, Sample, mTexts);
    SL_PROPERTY(type, Sample, mRects);
    SL_PROPERTY(type, Sample, mChild);
}

template <class T> void readAs(sl::Message& message)
{
    T value {};
    sl::RpcProperty<T>::deserialize(&value, message);
}

void readValue(sl::XmlMessage& message, std::string const& type)
{
    if (type == "xs:string") {
        readAs<std::string>(message);
    } else if (type == "sl:byteArray") {
        readAs<hx::mem::MemoryAtomList>(message);
    } else if (type == "xs:long") {
        readAs<unsigned long>(message);
    } else if (type == "xs:double" || type == "xs:float") {
        readAs<double>(message);
    } else if (type == "xs:boolean") {
        readAs<bool>(message);
    } else if (type == "xs:dateTime") {
        readAs<tm>(message);
        readAs<hx::time::DateTime>(message);
    } else if (type == "sl:Point") {
        readAs<hx::Point>(message);
    } else if (type == "sl:Rect") {
        readAs<hx::Rect>(message);
    } else if (type == "sl:Region") {
        readAs<hx::Region>(message);
    } else if (type == "sl:array[xs:string]") {
        readAs<std::vector<std::string>>(message);
    } else if (type.rfind("sl:dict", 0) == 0) {
        readAs<std::map<std::string, std::vector<int>>>(message);
    } else if (type.rfind("sl:pair", 0) == 0) {
        readAs<std::pair<int, std::string>>(message);
    } else if (type.rfind("sl:array", 0) == 0) {
        readAs<std::vector<int>>(message);
    } else if (type == "Sample") {
        readAs<SmartPtr<Sample>>(message);
    } else {
        readAs<int>(message);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static SmartPtr<sl::TypeRepository> repository = [] {
        SmartPtr<sl::TypeRepository> made(new sl::TypeRepository());
        made->SetType(Sample::getStaticTypeInfo());
        return made;
    }();
    char const* text = reinterpret_cast<char const*>(data);
    size_t textLength = strnlen(text, size);
    std::string xml(text, textLength);
    size_t binaryStart = textLength < size ? textLength + 1 : size;
    hx::mem::MemoryAtomList appendix(data + binaryStart, static_cast<uint32_t>(size - binaryStart));

    sl::XmlMessage message;
    message.Initialize(hx::mem::MemoryAtomList(xml.data(), static_cast<uint32_t>(xml.size())), appendix, repository);
    for (int commands = 0; message.HasUnparsedCommands() && commands < 64; ++commands) {
        sl::Message::ReadCommand command(message);
        for (int values = 0; values < 16; ++values)
            readValue(message, message.ReadTypeName());
    }
    // The same text read as the properties of a value object.
    message.Initialize(hx::mem::MemoryAtomList(xml.data(), static_cast<uint32_t>(xml.size())), appendix, repository);
    Sample sample;
    sample.deserialize(message);
    return 0;
}
