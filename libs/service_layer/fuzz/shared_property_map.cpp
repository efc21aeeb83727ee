// Reads a "SharedPropertyMap" file, as a shared-property server loads one it finds on disk.
// Oracle: slots that were read and have XML names save to a file that reads back as the same
// slots, but for a text of white space alone, which the file cannot keep.
#include "depreciated/messaging/SharedPropertyMapFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using service::messaging::MapFileSlots;

std::string bytesOf(hx::mem::MemoryAtomList const& list)
{
    std::string bytes(list.size(), '\0');
    list.copy(bytes.data());
    return bytes;
}

bool onlyWhiteSpace(std::string const& text)
{
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    MapFileSlots first;
    if (service::messaging::decodeSharedPropertyMap(reinterpret_cast<char const*>(data), size, first) != hx::NoError)
        return 0;
    std::string file;
    if (service::messaging::encodeSharedPropertyMap(first, file) != hx::NoError) {
        for (auto const& entry : first)
            if (!service::messaging::isXmlName(entry.first))
                return 0;
        std::abort();
    }
    MapFileSlots second;
    if (service::messaging::decodeSharedPropertyMap(file.data(), file.size(), second) != hx::NoError
        || second.size() != first.size())
        std::abort();
    for (auto const& [name, slot] : first) {
        auto const again = second.find(name);
        if (again == second.end() || again->second.mFormat != slot.mFormat
            || bytesOf(again->second.mBinary) != bytesOf(slot.mBinary))
            std::abort();
        std::string const text = bytesOf(slot.mText);
        if (bytesOf(again->second.mText) != (onlyWhiteSpace(text) ? std::string() : text))
            std::abort();
    }
    return 0;
}
