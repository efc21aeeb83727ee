// The file stream server on a test block device, its RPC server joined in process to a caller's,
// where a master and a slave (FileStreamCaller) subscribe to it and send the requests. Every
// failure is answered once, with its error; the edge cases of reads, writes and truncates; the
// cancelled sequences, the last client leaving, the observer, and a server without a device.
#include "DeflatedBlock.h"
#include "FileStreamTestClasses.h"
#include "TestBlockDevice.h"

#include "hx_test/Eventually.h"
#include "hx_test/Workers.h"

#include "block_device/BlockDeviceStreamServer.h"
#include "block_device/ObjectCache.h"
#include "presentation/RPC_Server.h"
#include "transport/SourceSinkConnector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace stream_server_test {

using file_stream_test::FileStreamCaller;
using file_stream_test::FileStreamHome;
using file_stream_test::Note;
using file_stream_test::placedStream;
using file_stream_test::TestBlockDevice;
using service::block_device::BlockDeviceStreamRMI;
using service::block_device::BlockDeviceStreamServer;
using service::block_device::SHARE_PROPERTIES;
namespace events = service::events;

namespace {

constexpr uint32_t cFileBytes = 200000;
constexpr auto cReadWrite
    = BlockDeviceStreamRMI::AccessMode(BlockDeviceStreamRMI::cReadAccess | BlockDeviceStreamRMI::cWriteAccess);

std::vector<uint8_t> pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t((i * 7) ^ (i >> 9));
    return bytes;
}

hx::mem::MemoryAtomList atoms(std::vector<uint8_t> const& bytes)
{
    return hx::mem::MemoryAtomList(bytes.data(), unsigned(bytes.size()));
}

class StreamServer : public ::testing::Test {
protected:
    // One served file: its device and server, and on the caller's side a master and a slave.
    struct Stream {
        SmartPtr<TestBlockDevice> device;
        SmartPtr<BlockDeviceStreamServer> server;
        SmartPtr<FileStreamCaller> master;
        SmartPtr<FileStreamCaller> slave;
    };

    StreamServer()
        : mHomeWork("stream server")
        , mCallerWork("stream caller")
        , mHomeServer("home", false, false)
        , mCallerServer("caller", false, false)
    {
        mParent = placedStream(mHomeServer.get(), new FileStreamHome(mHomeWork), "owner");
        sl::SourceSinkConnector::connect(*mHomeServer.get(), *mCallerServer.get());
    }
    ~StreamServer() override
    {
        // Servers end on their thread, before the parent.
        for (Stream& stream : mStreams)
            hx::test::runOn(mHomeWork, [&] { stream.server = SmartPtr<BlockDeviceStreamServer>(); });
    }

    Stream& serve(std::string const& name, SmartPtr<BlockDeviceStreamServer> server = {}, std::string const& hash = "")
    {
        Stream stream;
        stream.device = new TestBlockDevice(pattern(cFileBytes));
        if (server) {
            server->setUrpPath(name);
            EXPECT_TRUE(mHomeServer->assignObject(server.get()));
        } else {
            hx::test::runOn(mHomeWork, [&] {
                server = new BlockDeviceStreamServer(*mParent, hash,
                    SmartPtr<service::block_device::BlockDeviceLCI>(stream.device.get()), SHARE_PROPERTIES(1), false,
                    name, false);
            });
        }
        stream.server = server;
        stream.master = placedStream(mCallerServer.get(), new FileStreamCaller(name, mCallerWork), name);
        stream.slave = placedStream(mCallerServer.get(), new FileStreamCaller(name, mCallerWork), name + "-user");
        int const channel = mHomeServer->connectorId();
        onCaller([&] { EXPECT_EQ(stream.master->subscribe(channel, sl::LifeCycleCfg()), hx::NoError); });
        EXPECT_TRUE(eventually([&] { return stream.master->subscribedAndAnswered(); }));
        onCaller([&] { EXPECT_EQ(stream.slave->subscribe(channel, sl::LifeCycleCfg()), hx::NoError); });
        EXPECT_TRUE(stream.slave->isSlave());
        mStreams.push_back(stream);
        return mStreams.back();
    }

    void onCaller(std::function<void()> const& work) { hx::test::runOn(mCallerWork, work); }
    static bool eventually(std::function<bool()> const& condition) { return hx::test::eventually(condition, 10000); }
    static int freshId() { return int(sl::AddressLabel::CreateTransactionId()); }
    // The notes under `id`.
    static std::vector<Note> heard(FileStreamCaller& caller, int id)
    {
        std::vector<Note> found;
        for (Note const& n : caller.notes())
            if (n.id == id && n.what != "properties" && n.what != "bytes")
                found.push_back(n);
        return found;
    }
    // Runs a request on the slave and waits for its final answer.
    std::vector<Note> request(FileStreamCaller& slave, std::function<void(int)> const& send)
    {
        int const id = freshId();
        onCaller([&] { send(id); });
        EXPECT_TRUE(eventually([&] { return slave.finished(id); }));
        return heard(slave, id);
    }
    std::vector<Note> open(Stream& stream, BlockDeviceStreamRMI::AccessMode mode = cReadWrite)
    {
        return request(*stream.slave, [&](int id) { stream.slave->callOpen(id, mode); });
    }

    hx::test::Worker mHomeWork;
    hx::test::Worker mCallerWork;
    sl::RPC_Server::Holder mHomeServer;
    sl::RPC_Server::Holder mCallerServer;
    SmartPtr<FileStreamHome> mParent;
    // A deque: the streams handed out stay where they are.
    std::deque<Stream> mStreams;
};

} // namespace

TEST_F(StreamServer, EachFailureIsAnsweredOnceWithItsError)
{
    struct Case {
        char const* name;
        bool opened;
        std::function<void(TestBlockDevice&)> breakDevice;
        std::function<void(FileStreamCaller&, int)> send;
        std::vector<Note> expected; // under the request's id; -1 stands for the id
        std::vector<uint8_t> bytesAfter;
    };
    auto none = [](TestBlockDevice&) {};
    std::vector<uint8_t> const file = pattern(cFileBytes);
    std::vector<uint8_t> const garbage = { 0x78, 0x5e, 1, 2, 3, 4 };
    std::vector<Case> const cases = {
        { "read, stream not open", false, none, [](FileStreamCaller& s, int id) { s.callReadBlockRequest(id, 0); },
            { { "error:hx_FileNotOpen", -1, 100541 } }, file },
        { "write, stream not open", false, none,
            [&](FileStreamCaller& s, int id) { s.callWriteBytesRequest(id, 0, atoms({ 1 }), false); },
            { { "error:hx_FileNotOpen", -1, 100541 } }, file },
        { "truncate, stream not open", false, none, [](FileStreamCaller& s, int id) { s.callTruncateRequest(id, 1); },
            { { "error:hx_FileNotOpen", -1, 100541 } }, file },
        { "the device refuses the open", false, [](TestBlockDevice& d) { d.mOpenError = hx::hx_CouldNotOpenFile; },
            [](FileStreamCaller& s, int id) { s.callOpen(id, BlockDeviceStreamRMI::AccessMode(1)); },
            { { "error:hx_CouldNotOpenFile", -1, 100501 } }, file },
        { "seek fails in a truncate", true, [](TestBlockDevice& d) { d.mSeekError = hx::hx_CouldNotReadFile; },
            [](FileStreamCaller& s, int id) { s.callTruncateRequest(id, 10); },
            { { "error:hx_CouldNotReadFile", -1, 100502 } }, file },
        { "the device refuses the truncate", true,
            [](TestBlockDevice& d) { d.mTruncateError = hx::hx_CouldNotWriteFile; },
            [](FileStreamCaller& s, int id) { s.callTruncateRequest(id, 10); },
            { { "error:hx_CouldNotWriteFile", -1, 100503 } }, file },
        { "seek fails in a write", true, [](TestBlockDevice& d) { d.mSeekError = hx::hx_CouldNotReadFile; },
            [&](FileStreamCaller& s, int id) {
                s.callWriteBytesRequest(id, 0, atoms({ 9, 9 }), false);
            },
            { { "error:hx_CouldNotReadFile", -1, 100502 } }, file },
        { "a short write", true, [](TestBlockDevice& d) { d.mWriteLimit = 3; },
            [&](FileStreamCaller& s, int id) {
                s.callWriteBytesRequest(id, 0, atoms({ 9, 9, 9, 9, 9 }), false);
            },
            { { "progress", -1, 30 }, { "error:hx_CouldNotWriteFile", -1, 100503 } },
            [&] {
                std::vector<uint8_t> b = file;
                b[0] = b[1] = b[2] = 9;
                return b;
            }() },
        { "write data that does not inflate", true, none,
            [&](FileStreamCaller& s, int id) { s.callWriteBytesRequest(id, 0, atoms(garbage), true); },
            { { "error:sl_DataContentError", -1, 100002 } }, file },
        { "a block past what a 32-bit offset reaches", true, none,
            [](FileStreamCaller& s, int id) { s.callReadBlockRequest(id, 0x10000); },
            { { "error:hx_WrongParameter", -1, 100518 } }, file },
    };
    int round = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Stream& stream = serve("failing" + std::to_string(++round));
        if (c.opened) {
            EXPECT_EQ(open(stream).back().what, events::openRdWrEvent);
        }
        c.breakDevice(*stream.device);
        std::vector<Note> answer = request(*stream.slave, [&](int id) { c.send(*stream.slave, id); });
        std::vector<Note> expected = c.expected;
        for (Note& n : expected)
            n.id = answer.empty() ? 0 : answer.front().id;
        EXPECT_EQ(answer, expected);
        EXPECT_EQ(stream.device->bytes(), c.bytesAfter);
    }
}

TEST_F(StreamServer, ReadsWritesAndTruncatesAtTheEdges)
{
    struct Case {
        char const* name;
        std::function<void(FileStreamCaller&, int)> send;
        std::vector<Note> expected; // -1 stands for the id
        long readBytes; // inflated size of the block read, -2 when none
        size_t lengthAfter;
    };
    std::vector<Case> const cases = {
        { "a whole block", [](FileStreamCaller& s, int id) { s.callReadBlockRequest(id, 1); }, { { "read", -1, 1 } },
            65536, cFileBytes },
        { "the last, short block", [](FileStreamCaller& s, int id) { s.callReadBlockRequest(id, 3); },
            { { "read", -1, 3 } }, cFileBytes - 3 * 65536, cFileBytes },
        { "a block past the end is empty", [](FileStreamCaller& s, int id) { s.callReadBlockRequest(id, 9); },
            { { "read", -1, 9 } }, 0, cFileBytes },
        { "a write of zero bytes", [](FileStreamCaller& s, int id) { s.callWriteBytesRequest(id, 5, {}, false); },
            { { "progress", -1, 2 } }, -2, cFileBytes },
        { "a write over two blocks",
            [](FileStreamCaller& s, int id) {
                s.callWriteBytesRequest(id, cFileBytes, atoms(std::vector<uint8_t>(70000, 1)), false);
            },
            { { "progress", -1, 655360 }, { "progress", -1, 700002 } }, -2, cFileBytes + 70000 },
        { "a truncate", [](FileStreamCaller& s, int id) { s.callTruncateRequest(id, 1000); },
            { { events::truncateEvent, -1, 0 } }, -2, 1000 },
    };
    int round = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Stream& stream = serve("edge" + std::to_string(++round));
        open(stream);
        std::vector<Note> answer = request(*stream.slave, [&](int id) { c.send(*stream.slave, id); });
        ASSERT_FALSE(answer.empty());
        int const id = answer.front().id;
        std::vector<Note> expected = c.expected;
        for (Note& n : expected)
            n.id = id;
        EXPECT_EQ(answer, expected);
        if (c.readBytes != -2) {
            EXPECT_EQ(stream.slave->notes("properties").back(), (Note { "properties", id, 3 }));
            std::vector<uint8_t> const file = pattern(cFileBytes);
            std::vector<uint8_t> const data = stream.slave->data(id);
            ASSERT_EQ(long(data.size()), c.readBytes);
            uint32_t const start = uint32_t(answer.front().value) * 65536;
            if (!data.empty()) {
                EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + start));
            }
            // A peer inflates every block alone with zlib, the empty one past the end too.
            std::vector<uint8_t> const sent = stream.slave->raw(id);
            EXPECT_EQ(file_stream_test::inflatedAlone(sent), data);
            if (data.empty()) {
                EXPECT_EQ(sent, file_stream_test::cEmptyDeflatedBlock);
            }
        }
        EXPECT_EQ(stream.device->length(), c.lengthAfter);
    }
}

// A write after reads makes every client drop its blocks, then flushes; a read after writes
// flushes first. The caches are emptied before the write's first event.
TEST_F(StreamServer, WritesAfterReadsDropTheCachesAndFlush)
{
    Stream& stream = serve("mixed");
    open(stream);
    request(*stream.slave, [&](int id) { stream.slave->callReadBlockRequest(id, 0); });
    EXPECT_EQ(stream.master->cachedBytes() > 0, true);
    int const write = freshId();
    onCaller([&] { stream.slave->callWriteBytesRequest(write, 0, atoms({ 1, 2 }), false); });
    ASSERT_TRUE(eventually([&] { return stream.slave->finished(write); }));
    std::vector<Note> notes = stream.slave->notes();
    auto clear = std::find(notes.begin(), notes.end(), Note { "clearCache", -1, 0 });
    auto progress = std::find(notes.begin(), notes.end(), Note { "progress", write, 22 });
    ASSERT_NE(clear, notes.end());
    EXPECT_LT(clear, progress);
    EXPECT_EQ(stream.master->cachedBytes(), 0u);
    request(*stream.slave, [&](int id) { stream.slave->callReadBlockRequest(id, 0); });
    std::vector<std::string> calls = stream.device->calls();
    std::vector<std::string> const tail(calls.end() - 5, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string> { "read", "flush", "write", "flush", "read" }));
}

// A sequence an abort named from another thread is dropped unanswered; the next open lifts it.
TEST_F(StreamServer, AnAbortedSequenceIsDroppedUntilTheNextOpen)
{
    Stream& stream = serve("aborting");
    open(stream);
    auto reads = [&] {
        std::vector<std::string> calls = stream.device->calls();
        return std::count(calls.begin(), calls.end(), "read");
    };
    stream.server->abortRequest(900001, { 424242 }, false);
    hx::test::runOn(mHomeWork, [&] { stream.server->readBlockRequest(424242, 0); });
    EXPECT_EQ(reads(), 0);
    hx::test::runOn(mHomeWork, [&] { stream.server->openAsyncRequest(900002, cReadWrite); });
    hx::test::runOn(mHomeWork, [&] { stream.server->readBlockRequest(424242, 0); });
    EXPECT_EQ(reads(), 1);
}

// The last client gone from an open stream: a cancel, then a close, and the device is closed.
TEST_F(StreamServer, TheLastClientLeavingClosesTheDevice)
{
    Stream& stream = serve("leaving");
    open(stream);
    onCaller([&] { stream.master->unsubscribe(hx::sl_RemovedLastClient); });
    // The device closes before the result goes out: wait for both.
    ASSERT_TRUE(eventually([&] {
        hx::threading::ScopedReadLock lock(stream.server.get());
        return !stream.device->isOpened() && stream.server->mLastResult == events::closeEvent;
    }));
    EXPECT_FALSE(stream.server->isOpen());
}

TEST_F(StreamServer, DestroyingAnOpenServerClosesItsDevice)
{
    Stream& stream = serve("ending");
    open(stream);
    SmartPtr<TestBlockDevice> device = stream.device;
    EXPECT_EQ(device->receivers(), 1u);
    hx::test::runOn(mHomeWork, [&] { stream.server = SmartPtr<BlockDeviceStreamServer>(); });
    ASSERT_TRUE(eventually([&] { return !device->isOpened(); }));
    EXPECT_EQ(device->receivers(), 0u);
    EXPECT_EQ(device->calls().back(), "close");
}

// A server made by type name has no device: every request gets hx_FileNotOpen.
TEST_F(StreamServer, AServerWithoutDeviceAnswersEveryRequestFileNotOpen)
{
    Stream& stream = serve("bare", SmartPtr<BlockDeviceStreamServer>(new BlockDeviceStreamServer()));
    Note const notOpen { "error:hx_FileNotOpen", 0, 100541 };
    std::vector<std::function<void(int)>> const sends = {
        [&](int id) { stream.slave->callOpen(id, cReadWrite); },
        [&](int id) { stream.slave->callReadBlockRequest(id, 0); },
        [&](int id) { stream.slave->callTruncateRequest(id, 0); },
    };
    for (auto const& send : sends) {
        std::vector<Note> answer = request(*stream.slave, send);
        ASSERT_EQ(answer.size(), 1u);
        EXPECT_EQ((Note { answer[0].what, 0, answer[0].value }), notOpen);
    }
}

// Reads start the observer; a change the device reports, and the observer's end, make the
// clients drop their blocks.
TEST_F(StreamServer, TheObserverPassesChangesOnAndItsEnd)
{
    Stream& stream = serve("watched");
    open(stream);
    EXPECT_FALSE(stream.server->isObserving());
    request(*stream.slave, [&](int id) { stream.slave->callReadBlockRequest(id, 2); });
    EXPECT_TRUE(stream.server->isObserving());
    EXPECT_GT(stream.master->cachedBytes(), 0u);
    stream.device->changed();
    ASSERT_TRUE(eventually([&] { return stream.slave->notes("clearCache").size() == 1; }));
    EXPECT_EQ(stream.master->cachedBytes(), 0u);
    hx::test::runOn(mHomeWork, [&] { stream.server->stopFileObserver(); });
    EXPECT_FALSE(stream.server->isObserving());
    ASSERT_TRUE(eventually([&] { return stream.slave->notes("clearCache").size() == 2; }));
}

// The observer ends itself at its first tick more than the linger time after the last read, and
// the clients drop their blocks; a read meanwhile starts the linger time afresh.
TEST_F(StreamServer, TheObserverEndsTheLingerTimeAfterTheLastRead)
{
    Stream& stream = serve("lingering");
    auto now = std::make_shared<std::atomic<uint64_t>>(1000);
    stream.server->setClock([now] { return now->load(); });
    uint64_t const linger = BlockDeviceStreamServer::cObserverLingerMs;
    open(stream);
    request(*stream.slave, [&](int id) { stream.slave->callReadBlockRequest(id, 0); });
    ASSERT_TRUE(stream.server->isObserving());
    *now = 1000 + linger / 2;
    request(*stream.slave, [&](int id) { stream.slave->callReadBlockRequest(id, 1); });
    // Past the first read's end, within the second's: two ticks (each seen by the change it
    // passes on) leave the observer running.
    *now = 1000 + linger + 1;
    for (size_t ticks = 1; ticks <= 2; ++ticks) {
        stream.device->changed();
        ASSERT_TRUE(eventually([&] { return stream.slave->notes("clearCache").size() == ticks; }));
    }
    EXPECT_TRUE(stream.server->isObserving());
    // Far past: a read's start of the observer is posted to the server's thread and may read the
    // clock after the test moved it.
    *now = 1000 + 3 * linger;
    ASSERT_TRUE(eventually([&] { return !stream.server->isObserving(); }));
    ASSERT_TRUE(eventually([&] { return stream.slave->notes("clearCache").size() == 3; }));
}

// Servers of one hash share the first one's device: a block that both peers read is read from
// the device once, and the second server's own device is never touched.
TEST_F(StreamServer, ServersOfOneHashShareOneDeviceRead)
{
    Stream& first = serve("shared1", {}, "one file");
    Stream& second = serve("shared2", {}, "one file");
    ASSERT_TRUE(second.server->isSlave());
    EXPECT_FALSE(second.server->getDevice());
    EXPECT_EQ(open(first).back().what, events::openRdWrEvent);
    EXPECT_EQ(open(second).back().what, events::openRdWrEvent);
    std::vector<Note> const a = request(*first.slave, [&](int id) { first.slave->callReadBlockRequest(id, 1); });
    std::vector<Note> const b = request(*second.slave, [&](int id) { second.slave->callReadBlockRequest(id, 1); });
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(first.slave->data(a[0].id), second.slave->data(b[0].id));
    EXPECT_EQ(first.slave->data(a[0].id).size(), 65536u);
    std::vector<std::string> const calls = first.device->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "read"), 1);
    EXPECT_TRUE(second.device->calls().empty());
    // The first closing leaves the file open for the second, with the access it has: a truncating
    // open is refused and leaves the bytes the second reads.
    EXPECT_EQ(
        request(*first.slave, [&](int id) { first.slave->callCloseRequest(id); }).back().what, events::closeEvent);
    EXPECT_TRUE(first.device->isOpened());
    auto const truncating = BlockDeviceStreamRMI::AccessMode(BlockDeviceStreamRMI::cWriteAccess
        | BlockDeviceStreamRMI::cCreateIfNotExists | BlockDeviceStreamRMI::cTruncateUponOpening);
    std::vector<Note> const refused = open(first, truncating);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0], (Note { "error:sl_ObjectInUse", refused[0].id, 100255 }));
    EXPECT_EQ(first.device->length(), cFileBytes);
    EXPECT_EQ(
        request(*first.slave, [&](int id) { first.slave->callCloseRequest(id); }).back().what, events::closeEvent);
    EXPECT_TRUE(first.device->isOpened());
    EXPECT_EQ(
        request(*second.slave, [&](int id) { second.slave->callCloseRequest(id); }).back().what, events::closeEvent);
    EXPECT_FALSE(first.device->isOpened());
}

// A server that leaves its master with a request of its own still filed there: the owner side is
// the home, so nothing is sent for it. An abort filed there would never be answered, and every
// later abort of a client, which joins a pending one, would wait for it for ever.
TEST_F(StreamServer, AServerLeavingItsMasterLeavesNoAbortPending)
{
    Stream& first = serve("stays", {}, "a file left");
    Stream& second = serve("leaves", {}, "a file left");
    ASSERT_TRUE(second.server->isSlave());
    EXPECT_EQ(open(first).back().what, events::openRdWrEvent);
    hx::test::runOn(mHomeWork, [&] {
        // A read of the leaving server's, under way.
        first.server->setRequestPending(
            BlockDeviceStreamRMI::readBlockKind(9), freshId(), { hx::time::time_ms(), second.server.get(), freshId() });
        service::block_device::ObjectCache::unregisterObj(second.server.get());
    });
    EXPECT_FALSE(second.server->isSlave());
    // An abort that reaches the home, as a caller's master sends it.
    std::vector<Note> const aborted = request(*first.master, [&](int id) {
        first.master->parallelRequest(first.master.get(), unsigned(id), BlockDeviceStreamRMI::cAbortOp,
            &BlockDeviceStreamRMI::abortRequest, std::set<int> {}, false);
    });
    ASSERT_EQ(aborted.size(), 1u);
    EXPECT_EQ(aborted[0], (Note { events::cancelEvent, aborted[0].id, 100540 }));
}

} // namespace stream_server_test
