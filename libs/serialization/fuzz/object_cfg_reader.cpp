// Reads a configuration record from whatever a peer or a saved file may hold: the input up to its
// first zero byte is the XML part, the rest the binary appendix. A record that reads without error
// must write and read back to the same record. Nothing may crash, read outside a buffer or loop.
#include "mem/MemoryAtomList.h"
#include "presentation/ObjectCfg.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    char const* text = reinterpret_cast<char const*>(data);
    size_t textLength = strnlen(text, size);
    size_t binaryStart = textLength < size ? textLength + 1 : size;
    hx::mem::MemoryAtomList xml(text, static_cast<uint32_t>(textLength));
    hx::mem::MemoryAtomList appendix(data + binaryStart, static_cast<uint32_t>(size - binaryStart));

    sl::XmlMessage message;
    message.Initialize(xml, appendix, {});
    SmartPtr<sl::ObjectCfg> record(new sl::ObjectCfg());
    record->deserialize(message);
    if (message.GetReadError() != hx::NoError)
        return 0;

    sl::XmlMessage written;
    record->serialize(written);
    sl::XmlMessage reader;
    reader.Initialize(*written.GetBinaryPackage(), {});
    SmartPtr<sl::ObjectCfg> back(new sl::ObjectCfg());
    back->deserialize(reader);
    if (reader.GetReadError() != hx::NoError || !back->equals(*record))
        std::abort();
    return 0;
}
