#include "transport/Channels/SourceSink2TransportLayerAdapter.h"

#include "FullLog.h"
#include "threading/Post.h"

#include <algorithm>

namespace sl {

using framing::cHeaderBytes;
using framing::cMaxBodyBytes;
using framing::cNoPackageId;
using framing::commandFrom;
using framing::cPackageIdBytes;
using framing::cSliceBytes;
using framing::packageSizeFrom;
using framing::popBigEndian;
using framing::versionFrom;

namespace {

AddressLabel const& everyChannel()
{
    static AddressLabel const label(-1);
    return label;
}

} // namespace

SourceSink2TransportLayerAdapter* SourceSink2TransportLayerAdapter::create_wCompression(
    ConnectorBehaviour behaviour, COMPRESSION_LEVEL level, ProtocolVersion version)
{
    return new SourceSink2TransportLayerAdapter(behaviour, version, level);
}

SourceSink2TransportLayerAdapter* SourceSink2TransportLayerAdapter::create_woCompression(
    ConnectorBehaviour behaviour, ProtocolVersion version)
{
    auto* adapter = new SourceSink2TransportLayerAdapter(behaviour, version, 0);
    adapter->mStreams.reset();
    return adapter;
}

SourceSink2TransportLayerAdapter::SourceSink2TransportLayerAdapter(
    ConnectorBehaviour behaviour, ProtocolVersion version, COMPRESSION_LEVEL level)
    : SourceSinkConnector({ behaviour, "SourceSink2TransportLayerAdapter", hx::threading::currentThreadInfo() })
    , mProtocolVersion(version)
    , mFlowControl(std::make_unique<FlowControl>(mConnectorId))
    , mStreams(std::make_unique<FramingStreams>(level))
{
}

SourceSink2TransportLayerAdapter::~SourceSink2TransportLayerAdapter()
{
    shutDownConnector();
}

void SourceSink2TransportLayerAdapter::connect(SuccessCallback const& success, FailureCallback const& failure)
{
    open(false, success, failure);
}

void SourceSink2TransportLayerAdapter::accept(SuccessCallback const& success, FailureCallback const& failure)
{
    open(true, success, failure);
}

void SourceSink2TransportLayerAdapter::open(
    bool accepting, SuccessCallback const& success, FailureCallback const& failure)
{
    SmartPtr<SourceSink2TransportLayerAdapter> self(this);
    if (!isOwnerThread()) {
        post2worker([self, accepting, success, failure] { self->open(accepting, success, failure); });
        return;
    }
    if (mStreams) {
        mStreams->releaseCompressionStates();
    }
    SuccessCallback opened = [self, success] { self->onConnected(success); };
    // A closure asked for during a handshake ends as a failed opening, not as onClose.
    FailureCallback refused = [self, failure](hx::ErrorID error) {
        ClosesUnderWay::Mark const closing = std::move(self->mClosing);
        self->mSelf = nullptr;
        if (failure) {
            failure(error);
        }
    };
    if (accepting) {
        mLower->accept(opened, refused);
    } else {
        mLower->connect(opened, refused);
    }
}

void SourceSink2TransportLayerAdapter::onConnected(SuccessCallback const& success)
{
    mContext->checkThread("SourceSink2TransportLayerAdapter::onConnected");
    mConnectionState = CONNECTED;
    if (mProtocolVersion >= framing::Version1) {
        SmartPtr<Command> greeting(new IntialGreetingRequest(*this));
        greeting->onCreationDone();
        addFrontAndProcess(greeting);
    }
    if (success) {
        success();
    }
}

void SourceSink2TransportLayerAdapter::close(hx::ErrorID reason)
{
    if (!isOwnerThread()) {
        SmartPtr<SourceSink2TransportLayerAdapter> self(this);
        post2worker([self, reason, closing = mContext->markClose()] { self->close(reason); });
        return;
    }
    if (!mLower) {
        return;
    }
    if (TransportLayer::state() != CLOSED) {
        mSelf = this;
        mClosing = mContext->markClose();
    }
    mLower->close(reason);
}

void SourceSink2TransportLayerAdapter::onClose(hx::ErrorID reason)
{
    mContext->checkThread("SourceSink2TransportLayerAdapter::onClose");
    // Released last, once the closure is reported and the self-reference gone.
    ClosesUnderWay::Mark const closing = std::move(mClosing);
    SmartPtr<SourceSink2TransportLayerAdapter> self(this);
    mConnectionState = CLOSED;
    hx::merge(&mCloseError, reason);
    mClosedSignal(this);
    mSelf = nullptr;
}

void SourceSink2TransportLayerAdapter::fail(hx::ErrorID reason)
{
    HX_LOG(LogError) << "closing channel " << mConnectorId << " on bad data from its peer: " << reason << std::endl;
    mFailed = true;
    mReadBuffer = hx::mem::MemoryAtomList();
    mIncomingCmd = nullptr;
    mIncomingMsg = nullptr;
    close(reason);
}

uint64_t SourceSink2TransportLayerAdapter::getPendingBytes(PriorityLevel level) const
{
    if (mProtocolVersion == framing::Version0 || level < PRIORITY_LEVEL_0 || level > PRIORITY_LEVEL_8) {
        return 0;
    }
    return mFlowControl->pendingBytes(level);
}

void SourceSink2TransportLayerAdapter::logProfile(PriorityLevel level)
{
    if (!isOwnerThread()) {
        SmartPtr<SourceSink2TransportLayerAdapter> self(this);
        post2worker([self, level] { self->logProfile(level); });
        return;
    }
    mFlowControl->logProfile(level);
    if (mLower) {
        mLower->logProfile();
    }
}

bool SourceSink2TransportLayerAdapter::isConnected() const
{
    return mConnectionState == CONNECTED;
}

bool SourceSink2TransportLayerAdapter::isClosed() const
{
    return mConnectionState == CLOSED;
}

void SourceSink2TransportLayerAdapter::onAddedConnector(int)
{
    mHasConnector = true;
    processReceiveQueue();
}

void SourceSink2TransportLayerAdapter::onRemovedConnector(int, std::string const&)
{
    if (getNumberConnections() == 0) {
        mHasConnector = false;
    }
}

void SourceSink2TransportLayerAdapter::onWriteEvent(Message& message)
{
    if (!isOwnerThread()) {
        SmartPtr<SourceSink2TransportLayerAdapter> self(this);
        Message copy = message;
        post2worker([self, copy]() mutable { self->onWriteEvent(copy); });
        return;
    }
    if (mFailed) {
        return;
    }
    if (mProtocolVersion == framing::Version1) {
        handleWriteEvent_v_1(message);
    } else if (mProtocolVersion == framing::Version0) {
        handleWriteEvent_v_0(message);
    }
}

bool SourceSink2TransportLayerAdapter::buildBody(
    Message const& message, hx::mem::MemoryAtomList& body, PriorityLevel& level)
{
    level = framing::sendLevel(*message);
    if (hx::ErrorID error = framing::appendMsgBody(body, *message, level, mStreams.get())) {
        fail(error);
        return false;
    }
    // The peer refuses a body this long (and version 0 cannot express it): not sent at all.
    if (body.size() > cMaxBodyBytes) {
        HX_LOG(LogError) << "message body of " << body.size() << " bytes exceeds " << cMaxBodyBytes
                         << " bytes, not sent" << std::endl;
        return false;
    }
    return true;
}

void SourceSink2TransportLayerAdapter::handleWriteEvent_v_0(Message const& message)
{
    hx::mem::MemoryAtomList body;
    PriorityLevel level = PRIORITY_LEVEL_0;
    if (buildBody(message, body, level)) {
        addBackAndProcess(new FullMessageEvent(*this, body, level));
    }
}

void SourceSink2TransportLayerAdapter::handleWriteEvent_v_1(Message const& message)
{
    hx::mem::MemoryAtomList body;
    PriorityLevel level = PRIORITY_LEVEL_0;
    if (!buildBody(message, body, level)) {
        return;
    }
    while (!body.empty()) {
        hx::mem::MemoryAtomList slice;
        body.pop_front(slice, std::min(cSliceBytes, body.size()));
        if (body.empty()) {
            addBack(new FinalMessageEvent(*this, slice, level));
        } else {
            addBack(new PartlyMessageEvent(*this, slice, level));
        }
    }
    processSendQueue();
}

void SourceSink2TransportLayerAdapter::addFrontAndProcess(SmartPtr<Command> const& command)
{
    addFront(command);
    processSendQueue();
}

void SourceSink2TransportLayerAdapter::addBackAndProcess(SmartPtr<Command> const& command)
{
    addBack(command);
    processSendQueue();
}

void SourceSink2TransportLayerAdapter::processSendQueue()
{
    mContext->checkThread("SourceSink2TransportLayerAdapter::processSendQueue");
    while (!mSendQueue.empty()) {
        SmartPtr<Command> front = mSendQueue.front();
        mSendQueue.pop_front();
        front->send();
    }
}

void SourceSink2TransportLayerAdapter::write(PriorityLevel level, uint16_t packageId, hx::mem::MemoryAtomList& package)
{
    mContext->checkThread("SourceSink2TransportLayerAdapter::write");
    mFlowControl->recordOutgoingPackage(level, packageId, package.size());
    if (mLower) {
        // A failed write closes the stack below, which reports it through onClose.
        mLower->write(package, nullptr);
    }
}

hx::ErrorID SourceSink2TransportLayerAdapter::overhandDataToSubscriber(hx::mem::MemoryAtomList& body)
{
    mContext->checkThread("SourceSink2TransportLayerAdapter::overhandDataToSubscriber");
    Message message(new SerialScatterGather());
    message->mSourceChannel = mConnectorId;
    if (hx::ErrorID error = framing::extractMsgBody(body, *message, mStreams.get())) {
        return error;
    }
    uint64_t const size = uint64_t(message->size()) + message->mXmlPart.size();
    if (!mHasConnector && (mReceiveQueue.size() >= cMaxQueuedMessages || mReceiveQueueBytes + size > cMaxQueuedBytes)) {
        HX_LOG(LogError) << "receive queue of channel " << mConnectorId << " is full: " << mReceiveQueue.size()
                         << " messages, " << mReceiveQueueBytes << " bytes" << std::endl;
        return hx::sl_InsufficientRessources;
    }
    mReceiveQueue.push_back(message);
    mReceiveQueueBytes += size;
    processReceiveQueue();
    return hx::NoError;
}

void SourceSink2TransportLayerAdapter::processReceiveQueue()
{
    // A receiver may drop the last outside reference to this channel.
    SmartPtr<SourceSink2TransportLayerAdapter> self(this);
    while (mHasConnector && !mReceiveQueue.empty()) {
        Message message = std::move(mReceiveQueue.front());
        mReceiveQueue.pop_front();
        mReceiveQueueBytes -= uint64_t(message->size()) + message->mXmlPart.size();
        getWriteEvent()(everyChannel(), message, gEmptyEvent);
    }
}

void SourceSink2TransportLayerAdapter::onReadable()
{
    mContext->checkThread("SourceSink2TransportLayerAdapter::onReadable");
    readAll();
}

hx::ErrorID SourceSink2TransportLayerAdapter::readAll()
{
    mContext->checkThread("SourceSink2TransportLayerAdapter::readAll");
    SmartPtr<SourceSink2TransportLayerAdapter> self(this);
    for (;;) {
        if (mFailed || !mLower) {
            return hx::sl_WrongState;
        }
        hx::ErrorID result = hx::NoError;
        switch (mReadState) {
        case ReadHeader:
            result = readHeader_v_0();
            break;
        case ReadPackageId:
            result = readHeader_v_1();
            break;
        case ReadBody:
            result = readBody();
            break;
        }
        if (result != hx::NoError) {
            return result;
        }
    }
}

hx::ErrorID SourceSink2TransportLayerAdapter::readHeader_v_0()
{
    if (hx::ErrorID result = mLower->read(cHeaderBytes, &mReadBuffer)) {
        return result;
    }
    mHeaderWord = popBigEndian(mReadBuffer, cHeaderBytes);
    if (mHeaderWord < (1u << 24)) {
        mIncomingCmd = FramingCommand::createIncoming(*this, framing::FullMessageEvent, cNoPackageId);
    } else if (versionFrom(mHeaderWord) != framing::Version1 || !framing::isKnownCommand(commandFrom(mHeaderWord))) {
        HX_LOG(LogError) << "unknown frame header 0x" << std::hex << mHeaderWord << std::dec << std::endl;
        fail(hx::sl_UnsupportedProtocol);
        return hx::sl_UnsupportedProtocol;
    }
    mReadState = ReadPackageId;
    return hx::NoError;
}

hx::ErrorID SourceSink2TransportLayerAdapter::readHeader_v_1()
{
    if (versionFrom(mHeaderWord) == framing::Version1) {
        if (hx::ErrorID result = mLower->read(cPackageIdBytes, &mReadBuffer)) {
            return result;
        }
        auto const packageId = static_cast<uint16_t>(popBigEndian(mReadBuffer, cPackageIdBytes));
        mIncomingCmd = FramingCommand::createIncoming(*this, commandFrom(mHeaderWord), packageId);
    }
    mReadState = ReadBody;
    return hx::NoError;
}

hx::ErrorID SourceSink2TransportLayerAdapter::readBody()
{
    if (hx::ErrorID result = mLower->read(packageSizeFrom(mHeaderWord), &mReadBuffer)) {
        return result;
    }
    SmartPtr<Command> command = std::move(mIncomingCmd);
    hx::mem::MemoryAtomList payload = std::move(mReadBuffer);
    prepareToRdNextPackage();
    if (hx::ErrorID error = command->process(payload)) {
        fail(error);
        return error;
    }
    return hx::NoError;
}

void SourceSink2TransportLayerAdapter::prepareToRdNextPackage()
{
    mHeaderWord = 0;
    mReadBuffer = hx::mem::MemoryAtomList();
    mReadState = ReadHeader;
}

} // namespace sl
