// The packages of the framing protocol as objects: each class builds its package for sending
// (header, id and payload, ready for the layer below) and handles the payload of one it received.
//
//   FullMessageEvent        0  a whole message body in a version 0 frame (4-byte length)
//   IntialGreetingRequest   2  sent once by a version 1 side when its connection opens
//   IntialGreetingResponse  3  the answer: the request's id and the responder's clock
//   PartlyMessageEvent      4  a 2048-byte slice of a body that is not the last
//   FinalMessageEvent       5  the last slice of a body (1 to 2048 bytes)
//   PackageAcknowledge      6  the id of a received slice and the receiver's clock
//
// process() answers non-zero when the payload does not add up (a short acknowledgement, joined data
// over the bound, a body that does not inflate); the adapter then closes the channel.
// Owned through SmartPtr by one adapter; its owner thread only.
#pragma once

#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "mem/MemoryAtomList.h"
#include "presentation/Serial.h"

#include <cstdint>

namespace sl {

class SourceSink2TransportLayerAdapter;

class FramingCommand : public hx::smart_ptr::Obj {
public:
    explicit FramingCommand(SourceSink2TransportLayerAdapter& adapter, PriorityLevel level = PRIORITY_LEVEL_7);
    ~FramingCommand() override;

    virtual void onCreationDone() { }
    // Writes the package with the adapter's write (level, outgoing id, package).
    virtual void send();
    virtual hx::ErrorID process(hx::mem::MemoryAtomList& payload) = 0;

    void incomingPackageID(uint16_t id) { mIncomingPackageId = id; }
    uint16_t incomingPackageId() const { return mIncomingPackageId; }
    uint16_t outgoingPackageId() const { return mOutgoingPackageId; }
    PriorityLevel level() const { return mLevel; }
    hx::mem::MemoryAtomList const& package() const { return mPackage; }

    // The command of a received frame: greeting requests, responses and acknowledgements draw a
    // package id as if built for sending, so both sides' id counters stay as the protocol has them.
    static SmartPtr<FramingCommand> createIncoming(
        SourceSink2TransportLayerAdapter& adapter, uint32_t command, uint16_t packageId);

protected:
    // Prepends a new package id and the version 1 header for the payload built so far.
    void frame(uint32_t command);
    hx::ErrorID overhandDataToSubscriber(hx::mem::MemoryAtomList& body);
    // Whether the payload joined to what is joined so far stays within the body bound (else logged).
    static bool joinFits(hx::mem::MemoryAtomList const& joined, hx::mem::MemoryAtomList const& payload);

    SourceSink2TransportLayerAdapter& mAdapter;
    hx::mem::MemoryAtomList mPackage;
    PriorityLevel mLevel;
    uint16_t mIncomingPackageId = 0xFFFF;
    uint16_t mOutgoingPackageId = 0xFFFF;
};

class FullMessageEvent : public FramingCommand {
public:
    explicit FullMessageEvent(SourceSink2TransportLayerAdapter& adapter);
    FullMessageEvent(SourceSink2TransportLayerAdapter& adapter, hx::mem::MemoryAtomList& body, PriorityLevel level);
    hx::ErrorID process(hx::mem::MemoryAtomList& payload) override;
};

class IntialGreetingRequest : public FramingCommand {
public:
    explicit IntialGreetingRequest(SourceSink2TransportLayerAdapter& adapter);
    void onCreationDone() override;
    hx::ErrorID process(hx::mem::MemoryAtomList& payload) override;
};

class IntialGreetingResponse : public FramingCommand {
public:
    explicit IntialGreetingResponse(SourceSink2TransportLayerAdapter& adapter);
    IntialGreetingResponse(SourceSink2TransportLayerAdapter& adapter, uint16_t requestId);
    void set(uint16_t requestId);
    hx::ErrorID process(hx::mem::MemoryAtomList& payload) override;
};

class PartlyMessageEvent : public FramingCommand {
public:
    explicit PartlyMessageEvent(SourceSink2TransportLayerAdapter& adapter);
    PartlyMessageEvent(SourceSink2TransportLayerAdapter& adapter, hx::mem::MemoryAtomList& slice, PriorityLevel level);
    hx::ErrorID process(hx::mem::MemoryAtomList& payload) override;

    // The slices joined so far, while this is the adapter's incoming message.
    hx::mem::MemoryAtomList mJoinedData;
};

class FinalMessageEvent : public FramingCommand {
public:
    explicit FinalMessageEvent(SourceSink2TransportLayerAdapter& adapter);
    FinalMessageEvent(SourceSink2TransportLayerAdapter& adapter, hx::mem::MemoryAtomList& slice, PriorityLevel level);
    hx::ErrorID process(hx::mem::MemoryAtomList& payload) override;
};

class PackageAcknowledge : public FramingCommand {
public:
    explicit PackageAcknowledge(SourceSink2TransportLayerAdapter& adapter);
    PackageAcknowledge(SourceSink2TransportLayerAdapter& adapter, uint16_t acknowledgedId);
    hx::ErrorID process(hx::mem::MemoryAtomList& payload) override;
};

} // namespace sl
