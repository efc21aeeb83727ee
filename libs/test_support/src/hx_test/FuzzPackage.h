// A fuzz input read as a package a peer's channel delivers: the bytes before the first zero are
// its XML part, the bytes after it its binary part (none without a zero).
#pragma once

#include "presentation/SerialScatterGather.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hx::test {

inline SmartPtr<sl::SerialScatterGather> packageFromFuzzInput(uint8_t const* data, size_t size, int32_t sourceChannel)
{
    auto const* bytes = reinterpret_cast<char const*>(data);
    size_t split = size;
    if (void const* zero = std::memchr(bytes, 0, size))
        split = size_t(static_cast<char const*>(zero) - bytes);
    SmartPtr<sl::SerialScatterGather> package(new sl::SerialScatterGather());
    package->mXmlPart.push_back(bytes, uint32_t(split));
    if (split + 1 < size)
        package->push_back(bytes + split + 1, uint32_t(size - split - 1));
    package->mSourceChannel = sourceChannel;
    return package;
}

} // namespace hx::test
