// A peer's answer to a timing request: a list of time stamps, one a line here. Every stamp is read
// as the name resolution reads it, and the list is recorded as an answer on a measured channel.
// Nothing may crash or read outside a text, whatever the stamps hold.
#include "presentation/NameResolution.h"
#include "presentation/SerializationContext.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static SmartPtr<sl::NameResolution> const names = [] {
        SmartPtr<sl::NameResolution> made(new sl::NameResolution());
        made->requestTiming(3);
        return made;
    }();
    std::vector<std::string> times;
    std::string text(reinterpret_cast<char const*>(data), size);
    size_t start = 0;
    while (start <= text.size() && times.size() < 16) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        times.push_back(text.substr(start, end - start));
        sl::NameResolution::msFromISO8601(times.back());
        start = end + 1;
    }
    auto* context = sl::SerializationContext::GetSerializationContext();
    context->mChannels.push_back(3);
    names->onTimingResponse(times);
    context->mChannels.pop_back();
    names->getNeighborTimeOffsetMs(3);
    return 0;
}
