/*
 * Builds the framing protocol's packages and acts on those received. For sending, a constructor
 * (for the greeting request, onCreationDone) fills mPackage with the payload and puts the header
 * in front; send then passes the result to the adapter. For receiving, createIncoming turns a
 * command number into an object whose process consumes the payload. Slices gather in the first
 * partial message the adapter holds until the final slice hands the joined body to the subscriber.
 * Greeting responses and acknowledgements end in flow control, which matches the returned id to
 * its record.
 */
#include "transport/Channels/FramingCommands.h"

#include "FullLog.h"
#include "transport/Channels/PackageFraming.h"
#include "transport/Channels/SourceSink2TransportLayerAdapter.h"

namespace sl {

using framing::appendClock;
using framing::cAcknowledgeBytes;
using framing::cGreetingResponseBytes;
using framing::cMaxBodyBytes;
using framing::popClock;
using framing::popLittleEndian;
using framing::pushBackLittleEndian;

FramingCommand::FramingCommand(SourceSink2TransportLayerAdapter& adapter, PriorityLevel level)
    : mAdapter(adapter)
    , mLevel(level)
{
}

FramingCommand::~FramingCommand() = default;

void FramingCommand::send()
{
    mAdapter.write(mLevel, mOutgoingPackageId, mPackage);
}

// Call this once the payload is complete: the length is read before anything goes in front, so it
// counts neither the id nor the header. Pushing the id first and the header second gives the order
// header, id, payload. Ids are drawn here, so they follow the order of framing, not of sending.
void FramingCommand::frame(uint32_t command)
{
    uint32_t const length = mPackage.size();
    mOutgoingPackageId = mAdapter.nextPackageID();
    framing::pushFrontBigEndian16(mPackage, mOutgoingPackageId);
    framing::pushFrontBigEndian32(mPackage, framing::headerWord(framing::Version1, command, length));
}

bool FramingCommand::joinFits(hx::mem::MemoryAtomList const& joined, hx::mem::MemoryAtomList const& payload)
{
    // Subtracting keeps the comparison from overflowing as a sum could. It needs joined to be
    // within the bound already, which holds because the handlers append only after this check has
    // passed.
    if (payload.size() <= cMaxBodyBytes - joined.size()) {
        return true;
    }
    HX_LOG(LogError) << "joined message data exceeds " << cMaxBodyBytes << " bytes" << std::endl;
    return false;
}

hx::ErrorID FramingCommand::overhandDataToSubscriber(hx::mem::MemoryAtomList& body)
{
    return mAdapter.overhandDataToSubscriber(body);
}

SmartPtr<FramingCommand> FramingCommand::createIncoming(
    SourceSink2TransportLayerAdapter& adapter, uint32_t command, uint16_t packageId)
{
    SmartPtr<FramingCommand> made;
    switch (command) {
    case framing::FullMessageEvent:
        made = new sl::FullMessageEvent(adapter);
        break;
    case framing::IntialGreetingRequest:
        made = new sl::IntialGreetingRequest(adapter);
        adapter.nextPackageID();
        break;
    case framing::IntialGreetingResponse:
        adapter.nextPackageID();
        // Returns before the incoming id is set, so it stays 0xFFFF; the response's process reads
        // the request's id from the payload instead.
        return new sl::IntialGreetingResponse(adapter);
    case framing::PartlyMessageEvent:
        made = new sl::PartlyMessageEvent(adapter);
        break;
    case framing::FinalMessageEvent:
        made = new sl::FinalMessageEvent(adapter);
        break;
    case framing::PackageAcknowledge:
        made = new sl::PackageAcknowledge(adapter);
        adapter.nextPackageID();
        break;
    default:
        // An unknown command yields null and draws no package id.
        return nullptr;
    }
    made->incomingPackageID(packageId);
    return made;
}

FullMessageEvent::FullMessageEvent(SourceSink2TransportLayerAdapter& adapter)
    : FramingCommand(adapter)
{
}

FullMessageEvent::FullMessageEvent(
    SourceSink2TransportLayerAdapter& adapter, hx::mem::MemoryAtomList& body, PriorityLevel level)
    : FramingCommand(adapter, level)
{
    // This version 0 frame bypasses frame(): it draws no package id, so the outgoing id stays
    // 0xFFFF, and only the length goes in front.
    uint32_t const length = body.size();
    mPackage.push_back(body);
    framing::pushFrontBigEndian32(mPackage, length);
}

hx::ErrorID FullMessageEvent::process(hx::mem::MemoryAtomList& payload)
{
    return overhandDataToSubscriber(payload);
}

IntialGreetingRequest::IntialGreetingRequest(SourceSink2TransportLayerAdapter& adapter)
    : FramingCommand(adapter)
{
}

void IntialGreetingRequest::onCreationDone()
{
    // The payload is empty, so the header carries length 0 and is followed by the id alone.
    frame(framing::IntialGreetingRequest);
}

hx::ErrorID IntialGreetingRequest::process(hx::mem::MemoryAtomList&)
{
    // The reply quotes the id that createIncoming stored, by which the peer finds the request it
    // timed.
    mAdapter.addFrontAndProcess(new IntialGreetingResponse(mAdapter, mIncomingPackageId));
    return hx::NoError;
}

IntialGreetingResponse::IntialGreetingResponse(SourceSink2TransportLayerAdapter& adapter)
    : FramingCommand(adapter)
{
}

IntialGreetingResponse::IntialGreetingResponse(SourceSink2TransportLayerAdapter& adapter, uint16_t requestId)
    : FramingCommand(adapter)
{
    set(requestId);
}

void IntialGreetingResponse::set(uint16_t requestId)
{
    // Payload numbers are little-endian, while the header and id that frame adds are big-endian.
    pushBackLittleEndian(mPackage, requestId, 2);
    pushBackLittleEndian(mPackage, 1, 1);
    appendClock(mPackage, hx::time::DateTime::Current());
    frame(framing::IntialGreetingResponse);
}

hx::ErrorID IntialGreetingResponse::process(hx::mem::MemoryAtomList& payload)
{
    // The exact size is checked first, so that the pops below find all their bytes.
    if (payload.size() != cGreetingResponseBytes) {
        HX_LOG(LogError) << "greeting response of " << payload.size() << " bytes" << std::endl;
        return hx::sl_DataContentError;
    }
    auto const requestId = static_cast<uint16_t>(popLittleEndian(payload, 2));
    // Skips the single byte that set() writes between the id and the clock.
    payload.pop_front(1);
    mAdapter.flowControl().recordIncomingReceipt(requestId, popClock(payload));
    return hx::NoError;
}

PartlyMessageEvent::PartlyMessageEvent(SourceSink2TransportLayerAdapter& adapter)
    : FramingCommand(adapter)
{
}

PartlyMessageEvent::PartlyMessageEvent(
    SourceSink2TransportLayerAdapter& adapter, hx::mem::MemoryAtomList& slice, PriorityLevel level)
    : FramingCommand(adapter, level)
{
    mPackage.push_back(slice);
    frame(framing::PartlyMessageEvent);
}

hx::ErrorID PartlyMessageEvent::process(hx::mem::MemoryAtomList& payload)
{
    // The first slice's own command becomes the collector, and later slices append to its
    // mJoinedData. A 5000-byte body arrives as 2048 and 2048 bytes here, then 904 in the final
    // message.
    if (!mAdapter.hasIncomingMsg()) {
        mAdapter.setIncomingMsg(this);
    }
    hx::mem::MemoryAtomList& joined = mAdapter.findIncomingMsg()->mJoinedData;
    if (!joinFits(joined, payload)) {
        return hx::sl_DataContentError;
    }
    joined.push_back(payload);
    // Acknowledged only after joining, so a slice that breaks the bound gets no acknowledgement.
    mAdapter.addFrontAndProcess(new PackageAcknowledge(mAdapter, mIncomingPackageId));
    return hx::NoError;
}

FinalMessageEvent::FinalMessageEvent(SourceSink2TransportLayerAdapter& adapter)
    : FramingCommand(adapter)
{
}

FinalMessageEvent::FinalMessageEvent(
    SourceSink2TransportLayerAdapter& adapter, hx::mem::MemoryAtomList& slice, PriorityLevel level)
    : FramingCommand(adapter, level)
{
    mPackage.push_back(slice);
    frame(framing::FinalMessageEvent);
}

hx::ErrorID FinalMessageEvent::process(hx::mem::MemoryAtomList& payload)
{
    hx::mem::MemoryAtomList body;
    // With no collector the body fitted in one slice, and the payload alone is the whole message.
    // Otherwise the joined data is taken before the collector is cleared, so the next message
    // starts afresh even if the check below fails.
    if (mAdapter.hasIncomingMsg()) {
        body.push_back(mAdapter.findIncomingMsg()->mJoinedData);
        mAdapter.clearIncomingMsg();
    }
    if (!joinFits(body, payload)) {
        return hx::sl_DataContentError;
    }
    body.push_back(payload);
    // The acknowledgement goes to the adapter before the body is handed over, so the peer's
    // measured round trip does not include the subscriber's work, and an error from there does not
    // withhold it.
    mAdapter.addFrontAndProcess(new PackageAcknowledge(mAdapter, mIncomingPackageId));
    return overhandDataToSubscriber(body);
}

PackageAcknowledge::PackageAcknowledge(SourceSink2TransportLayerAdapter& adapter)
    : FramingCommand(adapter)
{
}

// Goes out at the default level 7, which flow control does not record, so an acknowledgement never
// waits for one itself.
PackageAcknowledge::PackageAcknowledge(SourceSink2TransportLayerAdapter& adapter, uint16_t acknowledgedId)
    : FramingCommand(adapter)
{
    pushBackLittleEndian(mPackage, acknowledgedId, 2);
    appendClock(mPackage, hx::time::DateTime::Current());
    frame(framing::PackageAcknowledge);
}

hx::ErrorID PackageAcknowledge::process(hx::mem::MemoryAtomList& payload)
{
    if (payload.size() != cAcknowledgeBytes) {
        HX_LOG(LogError) << "acknowledgement of " << payload.size() << " bytes" << std::endl;
        return hx::sl_DataContentError;
    }
    auto const acknowledgedId = static_cast<uint16_t>(popLittleEndian(payload, 2));
    // Nothing is sent in reply, otherwise two sides would acknowledge each other without end.
    mAdapter.flowControl().recordIncomingReceipt(acknowledgedId, popClock(payload));
    return hx::NoError;
}

} // namespace sl
