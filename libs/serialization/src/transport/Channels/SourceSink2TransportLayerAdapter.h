// sl::SourceSink2TransportLayerAdapter: the top layer of an RPC channel stack. As a source-sink
// connector it takes the replication messages an RPC server writes to it and passes every complete
// message it reads on through its own write event; as a transport layer it frames them into the
// byte stream of PackageFraming.h over the layers below (TCP, optionally SOCKS5 and the session
// token). Version 1 cuts bodies into 2048-byte packages, greets the peer when it opens, and
// acknowledges each slice it receives; version 0 sends one frame per message. Either version reads
// both. A compressing adapter deflates XML parts per priority level (FramingStreams).
//
// Connection state: CLOSED (created) -> CONNECTED (the layer below reported the opening; the
// greeting is written before the owner's success callback runs) -> CLOSED (onClose: the reason is
// merged into mCloseError and mClosedSignal fires). A later connect or accept restarts the zlib
// streams only. Received messages wait in the receive queue while no connector is attached.
//
// Safety of this build: a frame whose header, command, length or level does not add up, joined
// data beyond framing::cMaxBodyBytes, or an XML part that does not inflate to the length it
// announces drops the message and closes the channel (sl_UnsupportedProtocol for an unknown
// header or command, sl_DataContentError otherwise); a receive queue beyond cMaxQueuedMessages or
// cMaxQueuedBytes closes it with sl_InsufficientRessources, and so does a zlib set-up that fails.
// After such a closure nothing more is read.
//
// Thread rule: the owner thread is the creating thread (a factory's transport thread), which is
// also the connector's work thread. accept, connect, close, logProfile and onWriteEvent may be
// called from any thread and post themselves there; getPendingBytes, isConnected and isClosed
// answer on any thread; everything else runs on the owner thread. No lock of its own.
#pragma once

#include "transport/Channels/FlowControl.h"
#include "transport/Channels/FramingCommands.h"
#include "transport/Channels/FramingStreams.h"
#include "transport/Channels/PackageFraming.h"
#include "transport/Channels/TransportLayer.h"
#include "transport/SourceSinkConnector.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

namespace sl {

class SourceSink2TransportLayerAdapter : public SourceSinkConnector, public TransportLayer {
public:
    using ProtocolVersion = framing::ProtocolVersion;
    using ProtocolCommand = framing::ProtocolCommand;
    using COMPRESSION_LEVEL = int32_t;
    using Command = FramingCommand;
    enum ReadState : int32_t {
        ReadHeader = 0,
        ReadPackageId = 1,
        ReadBody = 2,
    };

    static constexpr size_t cMaxQueuedMessages = 4096;
    static constexpr uint64_t cMaxQueuedBytes = 64u << 20;

    static SourceSink2TransportLayerAdapter* create_wCompression(
        ConnectorBehaviour behaviour, COMPRESSION_LEVEL level, ProtocolVersion version);
    static SourceSink2TransportLayerAdapter* create_woCompression(
        ConnectorBehaviour behaviour, ProtocolVersion version);
    ~SourceSink2TransportLayerAdapter() override;

    // Connector side.
    void close(hx::ErrorID reason) override;
    uint64_t getPendingBytes(PriorityLevel level) const override;
    void logProfile(PriorityLevel level) override;
    bool isConnected() const override;
    bool isClosed() const override;
    void onAddedConnector(int id) override;
    void onRemovedConnector(int id, std::string const& name) override;
    void onWriteEvent(Message& message) override;

    // Layer side.
    void connect(SuccessCallback const& success, FailureCallback const& failure) override;
    void accept(SuccessCallback const& success, FailureCallback const& failure) override;
    void onReadable() override;
    void onClose(hx::ErrorID reason) override;
    using TransportLayer::logProfile;
    using TransportLayer::readAll;
    using TransportLayer::write;

    // The reading loop; answers the first non-zero result of a read from below.
    hx::ErrorID readAll();
    // Records the package with flow control and writes it below.
    void write(PriorityLevel level, uint16_t packageId, hx::mem::MemoryAtomList& package);

    // Used by the commands.
    hx::ErrorID overhandDataToSubscriber(hx::mem::MemoryAtomList& body);
    void addFrontAndProcess(SmartPtr<Command> const& command);
    void addBackAndProcess(SmartPtr<Command> const& command);
    uint16_t nextPackageID() { return mFlowControl->createPackageId(); }
    FlowControl& flowControl() { return *mFlowControl; }
    bool hasIncomingMsg() const { return static_cast<bool>(mIncomingMsg); }
    SmartPtr<PartlyMessageEvent> const& findIncomingMsg() const { return mIncomingMsg; }
    void setIncomingMsg(SmartPtr<PartlyMessageEvent> const& message) { mIncomingMsg = message; }
    void clearIncomingMsg() { mIncomingMsg = nullptr; }

    ProtocolVersion protocolVersion() const { return mProtocolVersion; }
    bool compressionDisabled() const { return mStreams == nullptr; }
    FramingStreams* streams() const { return mStreams.get(); }
    size_t receiveQueueLength() const { return mReceiveQueue.size(); }

private:
    SourceSink2TransportLayerAdapter(ConnectorBehaviour behaviour, ProtocolVersion version, COMPRESSION_LEVEL level);

    void open(bool accepting, SuccessCallback const& success, FailureCallback const& failure);
    void onConnected(SuccessCallback const& success);
    void handleWriteEvent_v_0(Message const& message);
    void handleWriteEvent_v_1(Message const& message);
    bool buildBody(Message const& message, hx::mem::MemoryAtomList& body, PriorityLevel& level);
    void addFront(SmartPtr<Command> const& command) { mSendQueue.push_front(command); }
    void addBack(SmartPtr<Command> const& command) { mSendQueue.push_back(command); }
    void processSendQueue();
    void processReceiveQueue();
    hx::ErrorID readHeader_v_0();
    hx::ErrorID readHeader_v_1();
    hx::ErrorID readBody();
    void prepareToRdNextPackage();
    // Drops what is being read and closes the channel with `reason`; nothing more is read.
    void fail(hx::ErrorID reason);

    bool mHasConnector = false;
    // Written on the owner thread, asked from any (owners check it right after joining).
    std::atomic<State> mConnectionState { CLOSED };
    ReadState mReadState = ReadHeader;
    std::deque<SmartPtr<Command>> mSendQueue;
    hx::mem::MemoryAtomList mReadBuffer;
    uint32_t mHeaderWord = 0;
    SmartPtr<Command> mIncomingCmd;
    SmartPtr<PartlyMessageEvent> mIncomingMsg;
    std::deque<Message> mReceiveQueue;
    uint64_t mReceiveQueueBytes = 0;
    ProtocolVersion const mProtocolVersion;
    std::unique_ptr<FlowControl> mFlowControl;
    std::unique_ptr<FramingStreams> mStreams;
    bool mFailed = false;
    // Held from close until the stack reports the closure, so the closed signal still fires, and
    // the factory's thread runs the close to its end.
    SmartPtr<SourceSink2TransportLayerAdapter> mSelf;
    ClosesUnderWay::Mark mClosing;
};

} // namespace sl
