// The byte stream between two framing adapters. Every frame starts with a 4-byte big-endian
// header word H. H below 2^24 is a version 0 frame: H bytes of message body follow. A top byte of
// 1 is a version 1 package: (1, command, 16-bit payload length L), then a 2-byte big-endian
// package id, then L payload bytes. Inside a body, a greeting response and an acknowledgement,
// integers are little-endian.
//
// A message body is U (4 bytes, the XML part's length before compression), C (4 bytes, its length
// as carried), the priority level (1 byte, 0 to 8), the C bytes of the XML part (deflated when the
// channel compresses and U > 35) and the binary part, unchanged, to the end.
//
// Bounds of this build: a body (joined or whole) holds at most cMaxBodyBytes, an XML part
// announces at most cMaxXmlBytes; a peer that goes beyond them, or sends a header, command, level
// or length that does not add up, gets its channel closed. Pure functions; any thread.
#pragma once

#include "ErrorID.h"
#include "mem/MemoryAtomList.h"
#include "presentation/SerialScatterGather.h"
#include "time/DateTime.h"

#include <cstdint>

namespace sl {

class FramingStreams;

namespace framing {

enum ProtocolVersion : int32_t {
    Version0 = 0,
    Version1 = 1,
};

enum ProtocolCommand : int32_t {
    FullMessageEvent = 0,
    IntialGreetingRequest = 2,
    IntialGreetingResponse = 3,
    PartlyMessageEvent = 4,
    FinalMessageEvent = 5,
    PackageAcknowledge = 6,
};

constexpr uint32_t cSliceBytes = 2048;
constexpr uint32_t cHeaderBytes = 4;
constexpr uint32_t cPackageIdBytes = 2;
constexpr uint32_t cBodyHeaderBytes = 9;
constexpr uint32_t cGreetingResponseBytes = 13;
constexpr uint32_t cAcknowledgeBytes = 12;
constexpr uint16_t cNoPackageId = 0xFFFF;
constexpr uint32_t cMaxVersion0Body = 0xFFFFFF;
constexpr uint32_t cMaxBodyBytes = cMaxVersion0Body;
constexpr uint32_t cMaxXmlBytes = 64u << 20;
constexpr uint32_t cCompressionThreshold = 35;

inline bool compressionPaysOff(uint32_t length)
{
    return length > cCompressionThreshold;
}
inline uint32_t headerWord(uint32_t version, uint32_t command, uint32_t length)
{
    return version << 24 | command << 16 | length;
}
inline uint32_t versionFrom(uint32_t h)
{
    return h >> 24;
}
inline uint32_t commandFrom(uint32_t h)
{
    return h < (1u << 24) ? 0 : (h >> 16) & 0xFF;
}
inline uint32_t packageSizeFrom(uint32_t h)
{
    return h < (1u << 24) ? h : h & 0xFFFF;
}
bool isKnownCommand(uint32_t command);

void pushFrontBigEndian32(hx::mem::MemoryAtomList& bytes, uint32_t value);
void pushFrontBigEndian16(hx::mem::MemoryAtomList& bytes, uint16_t value);
uint32_t popBigEndian(hx::mem::MemoryAtomList& bytes, unsigned width);
void pushBackLittleEndian(hx::mem::MemoryAtomList& bytes, uint64_t value, unsigned width);
// The caller has checked that `width` bytes are there.
uint64_t popLittleEndian(hx::mem::MemoryAtomList& bytes, unsigned width);

// Seconds (8 bytes, signed) and milliseconds (2 bytes) of a clock reading.
void appendClock(hx::mem::MemoryAtomList& bytes, hx::time::DateTime const& time);
hx::time::DateTime popClock(hx::mem::MemoryAtomList& bytes);

// The level a message is sent at: the greatest of its own and its properties' levels, within 0 to 8.
PriorityLevel sendLevel(SerialScatterGather const& message);
// Appends the body of the message; `streams` null: no compression. Non-zero when deflating failed.
hx::ErrorID appendMsgBody(
    hx::mem::MemoryAtomList& body, SerialScatterGather const& message, PriorityLevel level, FramingStreams* streams);
// Fills the message's XML and binary parts from a whole body and consumes it. Non-zero (with the
// reason logged) when the body does not add up or does not inflate to the length it announces.
hx::ErrorID extractMsgBody(hx::mem::MemoryAtomList& body, SerialScatterGather& message, FramingStreams* streams);

} // namespace framing
} // namespace sl
