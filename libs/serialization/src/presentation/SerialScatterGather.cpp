#include "presentation/SerialScatterGather.h"

#include "FullLog.h"

#include <algorithm>

namespace sl {

SerialScatterGather::SerialScatterGather(SerialScatterGather const& other)
    : hx::smart_ptr::Obj(other)
    , hx::mem::MemoryAtomList(other)
    , hx::mem::CachingAllocator<SerialScatterGather, 2, 16350>()
    , mXmlPart(other.mXmlPart)
    , mApplicationProperties(other.mApplicationProperties)
    , mStackProperties(other.mStackProperties)
    , mPriorityLevel(other.mPriorityLevel)
    , mSourceChannel(other.mSourceChannel)
    , mPackagingTime(other.mPackagingTime)
{
}

SerialScatterGather::~SerialScatterGather() = default;

void SerialScatterGather::SetStackProperties(SmartPtr<TransportProperties> const& properties)
{
    mStackProperties = properties;
    mPriorityLevel = properties ? properties->GetPriorityLevel() : PRIORITY_LEVEL_0;
}

void SerialScatterGather::SetApplicationProperties(SmartPtr<TransportProperties> const& properties)
{
    mApplicationProperties = properties;
}

PriorityLevel SerialScatterGather::GetEffectivePriorityLevel() const
{
    PriorityLevel application = mApplicationProperties ? mApplicationProperties->GetPriorityLevel() : PRIORITY_LEVEL_0;
    PriorityLevel stack = mStackProperties ? mStackProperties->GetPriorityLevel() : PRIORITY_LEVEL_0;
    return std::max({ application, stack, mPriorityLevel });
}

SerialScatterGather& SerialScatterGather::operator<<(std::string const& text)
{
    MemoryAtomList::operator<<(text);
    return *this;
}

SerialScatterGather& SerialScatterGather::operator>>(std::string& text)
{
    MemoryAtomList::operator>>(text);
    return *this;
}

SerialScatterGather& SerialScatterGather::operator<<(std::pair<void*, unsigned int> bytes)
{
    push_back(bytes.first, bytes.second);
    return *this;
}

SerialScatterGather& SerialScatterGather::operator<<(std::pair<void const*, unsigned int> bytes)
{
    push_back(bytes.first, bytes.second);
    return *this;
}

SerialScatterGather& SerialScatterGather::operator>>(std::pair<void*, unsigned int> bytes)
{
    if (bytes.second <= size())
        pop_front(bytes.first, bytes.second);
    return *this;
}

SerialScatterGather& SerialScatterGather::operator<<(hx::mem::MemoryAtomList const& buffer)
{
    uint32_t count = buffer.size();
    push_back(&count, sizeof count);
    buffer.peek(*this);
    return *this;
}

SerialScatterGather& SerialScatterGather::operator>>(hx::mem::MemoryAtomList& buffer)
{
    uint32_t count = 0;
    if (size() < sizeof count)
        return *this;
    copy_front(&count, sizeof count);
    if (count > size() - sizeof count) {
        HX_LOG(LogError) << "container holds " << size() - sizeof count << " bytes, not the announced " << count
                         << std::endl;
        return *this;
    }
    pop_front(sizeof count);
    pop_front(buffer, count);
    return *this;
}

SerialScatterGather& SerialScatterGather::operator<<(unsigned long value)
{
    push_back(&value, sizeof value);
    return *this;
}

SerialScatterGather& SerialScatterGather::operator>>(unsigned long& value)
{
    if (size() >= sizeof value)
        pop_front(&value, sizeof value);
    return *this;
}

} // namespace sl
