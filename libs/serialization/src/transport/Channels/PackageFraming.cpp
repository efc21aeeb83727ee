/*
 * Turns messages into frame bodies and back, and reads and writes the integers around them.
 * appendMsgBody and extractMsgBody mirror each other, so a change to the field order or to the
 * compression test in one has to be made in the other. Nothing in a body says whether its XML part
 * is deflated: each side works it out from the announced length and from having streams.
 */
#include "transport/Channels/PackageFraming.h"

#include "FullLog.h"
#include "transport/Channels/FramingStreams.h"

#include <algorithm>

namespace sl::framing {

bool isKnownCommand(uint32_t command)
{
    // Command 1 lies in the gap between 0 and 2 and is refused, as is anything above 6.
    return command == FullMessageEvent || (command >= IntialGreetingRequest && command <= PackageAcknowledge);
}

void pushFrontBigEndian32(hx::mem::MemoryAtomList& bytes, uint32_t value)
{
    unsigned char raw[4] = { static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
        static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value) };
    bytes.push_front(raw, 4);
}

void pushFrontBigEndian16(hx::mem::MemoryAtomList& bytes, uint16_t value)
{
    unsigned char raw[2] = { static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value) };
    bytes.push_front(raw, 2);
}

uint32_t popBigEndian(hx::mem::MemoryAtomList& bytes, unsigned width)
{
    unsigned char raw[4] = {};
    bytes.pop_front(raw, width);
    uint32_t value = 0;
    // The first byte ends up most significant: 01 02 with width 2 gives 258. The width may be at
    // most 4, the size of raw.
    for (unsigned i = 0; i < width; ++i) {
        value = value << 8 | raw[i];
    }
    return value;
}

void pushBackLittleEndian(hx::mem::MemoryAtomList& bytes, uint64_t value, unsigned width)
{
    unsigned char raw[8];
    // The lowest byte goes first: 300 with width 2 becomes 2C 01. The width may be at most 8.
    for (unsigned i = 0; i < width; ++i) {
        raw[i] = static_cast<unsigned char>(value >> (8 * i));
    }
    bytes.push_back(raw, width);
}

uint64_t popLittleEndian(hx::mem::MemoryAtomList& bytes, unsigned width)
{
    unsigned char raw[8] = {};
    bytes.pop_front(raw, width);
    uint64_t value = 0;
    // Runs from the last byte down to the first; comparing before the decrement lets the unsigned
    // index stop at 0.
    for (unsigned i = width; i-- > 0;) {
        value = value << 8 | raw[i];
    }
    return value;
}

void appendClock(hx::mem::MemoryAtomList& bytes, hx::time::DateTime const& time)
{
    // Seconds before the epoch are negative; they survive the cast to unsigned here and the cast
    // back in popClock.
    pushBackLittleEndian(bytes, static_cast<uint64_t>(time.seconds()), 8);
    pushBackLittleEndian(bytes, time.milliseconds(), 2);
}

hx::time::DateTime popClock(hx::mem::MemoryAtomList& bytes)
{
    auto seconds = static_cast<int64_t>(popLittleEndian(bytes, 8));
    auto milliseconds = static_cast<uint32_t>(popLittleEndian(bytes, 2));
    return hx::time::DateTime(seconds, milliseconds);
}

PriorityLevel sendLevel(SerialScatterGather const& message)
{
    // The clamp keeps the level in the range that extractMsgBody accepts.
    return std::clamp(message.GetEffectivePriorityLevel(), PRIORITY_LEVEL_0, PRIORITY_LEVEL_8);
}

hx::ErrorID appendMsgBody(
    hx::mem::MemoryAtomList& body, SerialScatterGather const& message, PriorityLevel level, FramingStreams* streams)
{
    // Copies share the message's blocks; the message itself is never changed.
    hx::mem::MemoryAtomList xml(message.mXmlPart);
    uint32_t const uncompressed = xml.size();
    if (streams != nullptr && compressionPaysOff(uncompressed)) {
        // Deflating comes before the first write to the body, so a failure leaves the body
        // untouched. An XML part of 100 bytes that deflates to 60 is then announced as 100 and 60;
        // one of 35 bytes goes as it is, with 35 twice.
        if (hx::ErrorID error = streams->compress(level, xml)) {
            return error;
        }
    }
    pushBackLittleEndian(body, uncompressed, 4);
    pushBackLittleEndian(body, xml.size(), 4);
    pushBackLittleEndian(body, static_cast<uint32_t>(level), 1);
    body.push_back(xml);
    hx::mem::MemoryAtomList binary(static_cast<hx::mem::MemoryAtomList const&>(message));
    body.push_back(binary);
    return hx::NoError;
}

hx::ErrorID extractMsgBody(hx::mem::MemoryAtomList& body, SerialScatterGather& message, FramingStreams* streams)
{
    if (body.size() < cBodyHeaderBytes) {
        HX_LOG(LogError) << "message body of " << body.size() << " bytes is shorter than its header" << std::endl;
        return hx::sl_DataContentError;
    }
    auto const uncompressed = static_cast<uint32_t>(popLittleEndian(body, 4));
    auto const carried = static_cast<uint32_t>(popLittleEndian(body, 4));
    auto const level = static_cast<uint32_t>(popLittleEndian(body, 1));
    // The header's 9 bytes are already popped, so a body of 75 bytes has room for an XML part of
    // at most 66. The level is checked before it is cast to the enum.
    if (level > PRIORITY_LEVEL_8 || carried > body.size()) {
        HX_LOG(LogError) << "message body with level " << level << " and an XML part of " << carried << " bytes in "
                         << body.size() << " bytes" << std::endl;
        return hx::sl_DataContentError;
    }
    hx::mem::MemoryAtomList xml;
    body.pop_front(xml, carried);
    if (streams != nullptr && compressionPaysOff(uncompressed)) {
        // Tested before inflating, so that a huge announced length is turned down without the
        // work.
        if (uncompressed > cMaxXmlBytes) {
            HX_LOG(LogError) << "XML part announces " << uncompressed << " bytes" << std::endl;
            return hx::sl_DataContentError;
        }
        if (hx::ErrorID error = streams->decompress(static_cast<PriorityLevel>(level), xml, uncompressed)) {
            return error;
        }
    } else if (carried != uncompressed) {
        HX_LOG(LogError) << "uncompressed XML part of " << carried << " bytes announces " << uncompressed << std::endl;
        return hx::sl_DataContentError;
    }
    // Reached only when the checks above have passed, so a refused body adds nothing to the
    // message. What is left in the body after the XML part is the binary part.
    message.mXmlPart.push_back(xml);
    message.MemoryAtomList::push_back(body);
    return hx::NoError;
}

} // namespace sl::framing
