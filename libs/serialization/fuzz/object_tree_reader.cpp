// Reads an object-tree node as a peer may send it in "AddInstance" to a node of ours: the input up
// to its first zero byte is the XML part, the rest the binary appendix. The node and its records
// are made through the type repository, the way a received argument is read. Nothing may crash,
// read outside a buffer or loop without end.
#include "Reflection.h"
#include "mem/MemoryAtomList.h"
#include "presentation/SerializableObjectInfo.h"
#include "presentation/SerializableTypeInfo.h"
#include "presentation/TypeRepository.h"
#include "presentation/XmlMessage.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static SmartPtr<sl::TypeRepository> repository = [] {
        SmartPtr<sl::TypeRepository> made(new sl::TypeRepository());
        made->SetType({ sl::SerializableObjectInfo::getStaticTypeInfo(),
            sl::SerializablePropertyInfo::getStaticTypeInfo(), sl::SerializableTypeInfo::getStaticTypeInfo(),
            sl::SerializableMethodInfo::getStaticTypeInfo(), sl::SerializableSignatureInfo::getStaticTypeInfo() });
        return made;
    }();
    char const* text = reinterpret_cast<char const*>(data);
    size_t textLength = strnlen(text, size);
    size_t binaryStart = textLength < size ? textLength + 1 : size;
    hx::mem::MemoryAtomList xml(text, static_cast<uint32_t>(textLength));
    hx::mem::MemoryAtomList appendix(data + binaryStart, static_cast<uint32_t>(size - binaryStart));

    sl::XmlMessage message;
    message.Initialize(xml, appendix, repository);
    SmartPtr<sl::SerializableObjectInfo> node;
    sl::RpcProperty<SmartPtr<sl::SerializableObjectInfo>>::deserialize(&node, message);
    if (node)
        node->Find("calc");
    return 0;
}
