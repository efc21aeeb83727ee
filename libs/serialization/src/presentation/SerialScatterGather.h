// sl::SerialScatterGather: the container in which one packaged message travels between the RPC
// server and the channels: the XML part (mXmlPart) and the binary part (the container's own
// buffer), the transport properties that apply, the priority level, the channel it came from and
// the time it was packaged. Copies share the bytes of both parts. Containers come from a pool.
// Handed from thread to thread through SmartPtr, used by one thread at a time.
#pragma once

#include "delegate/SmartPtr.h"
#include "mem/CachingAllocator.h"
#include "mem/MemoryAtomList.h"
#include "presentation/Serial.h"
#include "presentation/TransportProperties.h"

#include <cstdint>
#include <string>
#include <utility>

namespace sl {

class SerialScatterGather : public hx::smart_ptr::Obj,
                            public hx::mem::MemoryAtomList,
                            public hx::mem::CachingAllocator<SerialScatterGather, 2, 16350> {
public:
    SerialScatterGather() = default;
    SerialScatterGather(bool, bool) { }
    // Shares the bytes of both parts and the properties; copies level, channel and time.
    SerialScatterGather(SerialScatterGather const& other);
    SerialScatterGather& operator=(SerialScatterGather const&) = delete;
    ~SerialScatterGather() override;

    // The level becomes the properties' level (0 for none).
    void SetStackProperties(SmartPtr<TransportProperties> const& properties);
    void SetApplicationProperties(SmartPtr<TransportProperties> const& properties);
    // The level the channel layer sends at: the greatest of the two properties' levels and mPriorityLevel.
    PriorityLevel GetEffectivePriorityLevel() const;

    // Byte-stream operators on the binary part.
    SerialScatterGather& operator<<(std::string const& text);
    SerialScatterGather& operator>>(std::string& text);
    SerialScatterGather& operator<<(std::pair<void*, unsigned int> bytes);
    SerialScatterGather& operator<<(std::pair<void const*, unsigned int> bytes);
    // Takes the bytes only when that many are there; otherwise nothing is removed.
    SerialScatterGather& operator>>(std::pair<void*, unsigned int> bytes);
    // A 4-byte count (host order), then a shared copy of the buffer's bytes.
    SerialScatterGather& operator<<(hx::mem::MemoryAtomList const& buffer);
    // Takes a count and that many bytes; a count beyond what is there takes nothing and is logged.
    SerialScatterGather& operator>>(hx::mem::MemoryAtomList& buffer);
    SerialScatterGather& operator<<(unsigned long value);
    SerialScatterGather& operator>>(unsigned long& value);

    hx::mem::MemoryAtomList mXmlPart;
    SmartPtr<TransportProperties> mApplicationProperties;
    SmartPtr<TransportProperties> mStackProperties;
    PriorityLevel mPriorityLevel = PRIORITY_LEVEL_0;
    int32_t mSourceChannel = -2;
    int64_t mPackagingTime = 0;
};

} // namespace sl
