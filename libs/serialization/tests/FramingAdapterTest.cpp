// The framing adapter over an in-memory bottom layer: the exact bytes it writes for each package
// kind, how it reads them back (also byte by byte), greetings and acknowledgements, per-level
// compression, and how it closes a channel whose peer sends what does not add up.
#include "FramingTestSupport.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace framing_test;
using sl::framing::Version0;
using sl::framing::Version1;

namespace {

std::string hex(std::string const& bytes)
{
    return hx::test::toHex(bytes, " ");
}

} // namespace

TEST(FramingAdapter, NewAdapterIsClosedAndConnectedInsideTheSuccessCallback)
{
    Channel channel(true, Version1);
    EXPECT_TRUE(channel.adapter->isClosed());
    EXPECT_FALSE(channel.adapter->isConnected());
    bool connectedThen = false;
    std::string writtenThen;
    channel.adapter->connect(
        [&] {
            connectedThen = channel.adapter->isConnected();
            writtenThen = channel.bottom->takeWritten();
        },
        nullptr);
    channel.bottom->pump();
    EXPECT_TRUE(connectedThen);
    EXPECT_EQ(hex(writtenThen), "01 02 00 00 00 00") << "the greeting goes out before the success callback";
}

TEST(FramingAdapter, Version0WritesNoGreetingAndOneFramePerMessage)
{
    Channel channel(false, Version0);
    channel.open();
    EXPECT_EQ(channel.bottom->takeWritten(), "");
    channel.write(hx::test::ConnectorProbe::message("0123456789"));
    std::string written = channel.bottom->takeWritten();
    EXPECT_EQ(written.size(), 23u);
    EXPECT_EQ(written, frame0(body(10, 10, 0, "0123456789")));
    EXPECT_EQ(channel.adapter->getPendingBytes(sl::PRIORITY_LEVEL_0), 0u);
}

TEST(FramingAdapter, BodiesAreCutIntoSlicesOf2048Bytes)
{
    struct Case {
        size_t xml;
        std::vector<int> commands;
        std::vector<size_t> lengths;
    };
    // A body is 9 bytes of header plus the XML part (uncompressed here).
    std::vector<Case> cases { { 10, { 5 }, { 19 } }, { 2039, { 5 }, { 2048 } }, { 2040, { 4, 5 }, { 2048, 1 } },
        { 4991, { 4, 4, 5 }, { 2048, 2048, 904 } } };
    for (Case const& c : cases) {
        Channel channel(false, Version1);
        channel.open();
        channel.bottom->takeWritten();
        channel.write(hx::test::ConnectorProbe::message(std::string(c.xml, 'x')));
        std::vector<Package> sent = packages(channel.bottom->takeWritten());
        EXPECT_EQ(commands(sent), c.commands) << c.xml;
        std::vector<size_t> lengths;
        for (Package const& p : sent)
            lengths.push_back(p.payload.size());
        EXPECT_EQ(lengths, c.lengths) << c.xml;
        for (size_t i = 0; i < sent.size(); ++i)
            EXPECT_EQ(sent[i].id, i + 1) << "ids follow the greeting's 0";
    }
}

TEST(FramingAdapter, SlicesAreAcknowledgedAndTheMessagePassedOnOnceAfterTheLast)
{
    Channel sender(false, Version1);
    Channel receiver(false, Version1);
    sender.open();
    receiver.open().attach();
    pump(sender, receiver);
    std::string xml(4991, 'y');
    sender.write(hx::test::ConnectorProbe::message(xml, "bin"));
    std::string wire = sender.bottom->takeWritten();
    std::vector<Package> sent = packages(wire);
    ASSERT_EQ(commands(sent), (std::vector<int> { 4, 4, 5 }));
    // The first two slices alone: acknowledged, nothing passed on yet.
    size_t firstTwo = 2 * (6 + 2048);
    receiver.bottom->deliver(wire.substr(0, firstTwo));
    std::vector<Package> acks = packages(receiver.bottom->takeWritten());
    ASSERT_EQ(commands(acks), (std::vector<int> { 6, 6 }));
    EXPECT_EQ(receiver.probe->texts().size(), 0u);
    receiver.bottom->deliver(wire.substr(firstTwo));
    acks = packages(receiver.bottom->takeWritten());
    ASSERT_EQ(commands(acks), (std::vector<int> { 6 }));
    EXPECT_EQ(acks[0].payload.size(), 12u);
    EXPECT_EQ(hex(acks[0].payload.substr(0, 2)), hex(le(sent[2].id, 2)));
    EXPECT_EQ(receiver.probe->texts(), std::vector<std::string> { xml + "|bin" });
    EXPECT_EQ(receiver.probe->messages()[0]->mSourceChannel, receiver.adapter->connectorId());
}

TEST(FramingAdapter, GreetingIsAnsweredAndAcknowledgementsHaveTheirFixedForm)
{
    Channel a(true, Version1);
    Channel b(true, Version1);
    a.open();
    b.open();
    std::string greeting = a.bottom->takeWritten();
    b.bottom->takeWritten();
    b.bottom->deliver(greeting);
    std::string answer = b.bottom->takeWritten();
    ASSERT_EQ(answer.size(), 19u);
    EXPECT_EQ(hex(answer.substr(0, 4)), "01 03 00 0d");
    EXPECT_EQ(hex(answer.substr(6, 3)), "00 00 01") << "the request's id, then 1";
    b.write(hx::test::ConnectorProbe::message("hi"));
    a.bottom->deliver(b.bottom->takeWritten());
    std::string ack = a.bottom->takeWritten();
    ASSERT_EQ(ack.size(), 18u);
    EXPECT_EQ(hex(ack.substr(0, 4)), "01 06 00 0c");
}

TEST(FramingAdapter, Version0AdapterAnswersVersion1Peers)
{
    Channel v1(false, Version1);
    Channel v0(false, Version0);
    v1.open();
    v0.open().attach();
    v1.write(hx::test::ConnectorProbe::message("from a version 1 side"));
    v0.bottom->deliver(v1.bottom->takeWritten());
    std::vector<Package> answers = packages(v0.bottom->takeWritten());
    EXPECT_EQ(commands(answers), (std::vector<int> { 3, 6 }));
    for (Package const& p : answers)
        EXPECT_EQ(p.version, 1);
    EXPECT_EQ(v0.probe->texts(), std::vector<std::string> { "from a version 1 side" });
}

TEST(FramingAdapter, XmlPartsOverThirtyFiveBytesAreDeflatedPerLevel)
{
    Channel channel(true, Version1);
    channel.open();
    channel.bottom->takeWritten();
    channel.write(hx::test::ConnectorProbe::message(std::string(35, 'a')));
    channel.write(hx::test::ConnectorProbe::message(std::string(36, 'a')));
    channel.write(hx::test::ConnectorProbe::message(""));
    std::vector<Package> sent = packages(channel.bottom->takeWritten());
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].payload, body(35, 35, 0, std::string(35, 'a')));
    std::string const& deflated = sent[1].payload;
    EXPECT_EQ(deflated.substr(0, 4), le(36, 4));
    EXPECT_NE(deflated.substr(4, 4), le(36, 4));
    EXPECT_EQ(static_cast<unsigned char>(deflated[9]), 0x68) << "a zlib stream header with a 2^14 window";
    EXPECT_EQ(sent[2].payload, body(0, 0, 0, "")) << "an empty message has a 9-byte body";
}

TEST(FramingAdapter, AlternatingLevelsContinueTheirOwnStreamsAndArriveIntact)
{
    Channel sender(true, Version1);
    Channel receiver(true, Version1);
    sender.open();
    receiver.open().attach();
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        sl::PriorityLevel level = i % 2 ? sl::PRIORITY_LEVEL_5 : sl::PRIORITY_LEVEL_2;
        std::string xml = "<message level=\"" + std::to_string(level) + "\" n=\"" + std::to_string(i) + "\"/>"
            + std::string(i * 7, 'z');
        expected.push_back(xml);
        sender.write(hx::test::ConnectorProbe::message(xml, {}, level));
    }
    EXPECT_EQ(sender.adapter->streams()->state(sl::PRIORITY_LEVEL_5), sl::FramingStreams::BothSetUp);
    EXPECT_EQ(sender.adapter->streams()->state(sl::PRIORITY_LEVEL_3), sl::FramingStreams::NotSetUp);
    pump(sender, receiver);
    EXPECT_EQ(receiver.probe->texts(), expected);
    EXPECT_EQ(sender.adapter->getPendingBytes(sl::PRIORITY_LEVEL_5), 0u) << "all acknowledged";
}

TEST(FramingAdapter, FramesArrivingByteByByteAreReadWhole)
{
    Channel sender(true, Version1);
    Channel receiver(true, Version1);
    sender.open();
    receiver.open().attach();
    sender.write(hx::test::ConnectorProbe::message(std::string(3000, 'q') + "end", "binary"));
    std::string wire = sender.bottom->takeWritten();
    for (char c : wire)
        receiver.bottom->deliver(std::string(1, c));
    EXPECT_EQ(receiver.probe->texts(), std::vector<std::string> { std::string(3000, 'q') + "end|binary" });
}

TEST(FramingAdapter, MessagesReceivedBeforeAConnectorWaitAndArriveInOrder)
{
    Channel sender(false, Version1);
    Channel receiver(false, Version1);
    sender.open();
    receiver.open();
    for (std::string text : { "one", "two", "three" })
        sender.write(hx::test::ConnectorProbe::message(text));
    pump(sender, receiver);
    EXPECT_EQ(receiver.adapter->receiveQueueLength(), 3u);
    receiver.attach();
    EXPECT_EQ(receiver.probe->texts(), (std::vector<std::string> { "one", "two", "three" }));
    EXPECT_EQ(receiver.adapter->receiveQueueLength(), 0u);
}

TEST(FramingAdapter, FirstCloseReasonStays)
{
    Channel channel(false, Version1);
    channel.open();
    channel.adapter->onClose(hx::sl_ConnectionClosed);
    channel.adapter->onClose(hx::sl_DisconnectByUser);
    EXPECT_EQ(channel.adapter->mCloseError, hx::sl_ConnectionClosed);
    EXPECT_TRUE(channel.adapter->isClosed());
}

TEST(FramingAdapter, PendingBytesCountUnacknowledgedDataPackages)
{
    Channel channel(false, Version1);
    channel.open();
    channel.bottom->takeWritten();
    channel.write(hx::test::ConnectorProbe::message(std::string(100, 'p'), {}, sl::PRIORITY_LEVEL_5));
    EXPECT_EQ(channel.adapter->getPendingBytes(sl::PRIORITY_LEVEL_5), 6u + 9u + 100u);
    channel.write(hx::test::ConnectorProbe::message("control", {}, sl::PRIORITY_LEVEL_7));
    EXPECT_EQ(channel.adapter->getPendingBytes(sl::PRIORITY_LEVEL_7), 0u) << "level 7 is not recorded";
}

// Every peer fault closes the channel with its error and passes nothing on.
TEST(FramingAdapter, BadInputClosesTheChannel)
{
    std::string bomb;
    {
        z_stream stream {};
        deflateInit2(&stream, 7, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY);
        std::string zeros(1 << 20, '\0');
        std::string out(1 << 20, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
        stream.avail_in = static_cast<uInt>(zeros.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, Z_SYNC_FLUSH);
        bomb = out.substr(0, out.size() - stream.avail_out);
        deflateEnd(&stream);
    }
    struct Case {
        char const* what;
        std::string bytes;
        hx::ErrorID error;
    };
    std::vector<Case> cases {
        { "header top byte 2", be(0x02000000, 4) + "xx", hx::sl_UnsupportedProtocol },
        { "command 1", package(1, 0, ""), hx::sl_UnsupportedProtocol },
        { "command 7", package(7, 0, "abc"), hx::sl_UnsupportedProtocol },
        { "level 9", package(5, 0, body(3, 3, 9, "abc")), hx::sl_DataContentError },
        { "body shorter than its header", frame0("12345678"), hx::sl_DataContentError },
        { "XML part beyond the body", frame0(body(20, 20, 0, "short")), hx::sl_DataContentError },
        { "uncompressed length mismatch", frame0(body(4, 3, 0, "abc")), hx::sl_DataContentError },
        { "short acknowledgement", package(6, 0, std::string(11, '\0')), hx::sl_DataContentError },
        { "short greeting response", package(3, 0, std::string(12, '\0')), hx::sl_DataContentError },
        { "corrupt deflate data", frame0(body(100, 8, 0, std::string("\x78\x01garbag", 8))), hx::sl_DataContentError },
        { "inflate bomb", frame0(body(100, uint32_t(bomb.size()), 0, bomb)), hx::sl_DataContentError },
        { "inflates short of its length",
            frame0(body(uint32_t(bomb.size() + (2 << 20)), uint32_t(bomb.size()), 0, bomb)), hx::sl_DataContentError },
        { "announces more than the XML bound", frame0(body(sl::framing::cMaxXmlBytes + 1, 3, 0, "abc")),
            hx::sl_DataContentError },
    };
    for (Case const& c : cases) {
        Channel channel(true, Version0);
        channel.open().attach();
        channel.bottom->deliver(c.bytes + frame0(body(2, 2, 0, "ok")));
        channel.bottom->pump();
        EXPECT_EQ(channel.bottom->closeReasons(), std::vector<hx::ErrorID> { c.error }) << c.what;
        EXPECT_EQ(channel.adapter->mCloseError, c.error) << c.what;
        EXPECT_EQ(channel.probe->texts(), std::vector<std::string> {}) << c.what << ": nothing is passed on";
        EXPECT_TRUE(channel.adapter->isClosed()) << c.what;
    }
}

TEST(FramingAdapter, JoinedDataBeyondItsBoundClosesTheChannel)
{
    Channel channel(false, Version1);
    channel.open().attach();
    std::string slice(2048, 's');
    uint32_t const slices = sl::framing::cMaxBodyBytes / 2048 + 1;
    std::string wire;
    for (uint32_t i = 0; i < slices; ++i)
        wire += package(4, uint16_t(i), slice);
    channel.bottom->deliver(wire);
    EXPECT_EQ(channel.bottom->closeReasons(), std::vector<hx::ErrorID> { hx::sl_DataContentError });
    EXPECT_FALSE(channel.adapter->hasIncomingMsg()) << "the joined data is dropped";
}

TEST(FramingAdapter, ReceiveQueueWithoutConnectorIsBounded)
{
    Channel channel(false, Version0);
    channel.open();
    std::string wire;
    for (size_t i = 0; i <= Adapter::cMaxQueuedMessages; ++i)
        wire += frame0(body(0, 0, 0, ""));
    channel.bottom->deliver(wire);
    EXPECT_EQ(channel.bottom->closeReasons(), std::vector<hx::ErrorID> { hx::sl_InsufficientRessources });
    EXPECT_EQ(channel.adapter->receiveQueueLength(), Adapter::cMaxQueuedMessages);
}

TEST(FramingAdapter, FailedZlibSetUpClosesTheChannelAndLeavesNoHalfMadeStream)
{
    Channel channel(true, Version1, 42); // no zlib level 42: deflateInit2 refuses it
    channel.open();
    channel.write(hx::test::ConnectorProbe::message(std::string(100, 'c'), {}, sl::PRIORITY_LEVEL_3));
    EXPECT_EQ(channel.bottom->closeReasons(), std::vector<hx::ErrorID> { hx::sl_InsufficientRessources });
    EXPECT_EQ(channel.adapter->streams()->state(sl::PRIORITY_LEVEL_3), sl::FramingStreams::NotSetUp);
}

TEST(FramingAdapter, ReconnectStartsNewStreams)
{
    Channel channel(true, Version1);
    channel.open();
    channel.write(hx::test::ConnectorProbe::message(std::string(100, 'r')));
    EXPECT_EQ(channel.adapter->streams()->state(sl::PRIORITY_LEVEL_0), sl::FramingStreams::BothSetUp);
    channel.open();
    EXPECT_EQ(channel.adapter->streams()->state(sl::PRIORITY_LEVEL_0), sl::FramingStreams::NotSetUp);
}

// A body the peer would refuse (and version 0 cannot express) is not sent; the channel goes on.
TEST(FramingAdapter, BodyBeyondTheBoundIsNotSent)
{
    for (auto version : { Version0, Version1 }) {
        Channel channel(false, version);
        channel.open();
        channel.bottom->takeWritten();
        channel.write(hx::test::ConnectorProbe::message("<big/>", std::string(sl::framing::cMaxBodyBytes, 'b')));
        EXPECT_EQ(channel.bottom->takeWritten(), "") << version;
        EXPECT_TRUE(channel.bottom->closeReasons().empty()) << version;
        channel.write(hx::test::ConnectorProbe::message("<small/>"));
        EXPECT_EQ(packages(channel.bottom->takeWritten()).size(), 1u) << version;
    }
}
