#include "hx_test/LogCapture.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"
#include "hx_test/TransportPeers.h"

#include "transport/Channels/TcpIpLayer.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iomanip>
#include <numeric>
#include <random>
#include <sstream>

using hx::test::eventually;
using hx::test::Peer;
using hx::test::RecordingTop;
using hx::test::runOnTransport;
using sl::TcpIpLayer;
using sl::TransportEndpointFactoryBase;
using Socket = boost::asio::ip::tcp::socket;

namespace {

std::string sha256Hex(std::string const& bytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(), digest);
    std::ostringstream hex;
    for (unsigned char byte : digest)
        hex << std::hex << std::setw(2) << std::setfill('0') << int(byte);
    return hex.str();
}

// socat writing all it receives on a loopback port to a file.
struct SocatToFile {
    hx::test::TempDir dir;
    std::string const file = (dir.path() / "received").string();
    int const port = hx::test::freePort();
    Peer socat { { "socat", "-u", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1",
        "OPEN:" + hx::test::socatPath(file) + ",creat,trunc" } };
};

// A factory and one stack (recording top over a TCP layer) connected to a loopback port.
struct TcpStack {
    explicit TcpStack(
        int port, std::function<RecordingTop*()> makeTop = [] { return new RecordingTop(); },
        std::function<void(Socket&)> const& prepare = [](Socket&) {})
        : mFactory(new TransportEndpointFactoryBase())
    {
        mConnected = hx::test::connectWhenReady(*mFactory, port, [this, makeTop, prepare](Socket* socket) {
            prepare(*socket);
            mLocalPort = socket->local_endpoint().port();
            mTop = makeTop();
            mLayer = new TcpIpLayer(socket);
            mTop->append(mLayer);
            mTop->connect([] {}, [](hx::ErrorID) {});
        });
    }
    ~TcpStack()
    {
        runOnTransport(*mFactory, [this] {
            mLayer = nullptr;
            mTop = nullptr;
        });
    }
    sl::State state()
    {
        sl::State state = sl::DESTROYED;
        runOnTransport(*mFactory, [&] { state = mLayer->state(); });
        return state;
    }

    SmartPtr<TransportEndpointFactoryBase> mFactory;
    SmartPtr<RecordingTop> mTop;
    SmartPtr<TcpIpLayer> mLayer;
    bool mConnected = false;
    int mLocalPort = 0;
};

// Answers the first bytes it reads with the given buffers, each written on its own while it still
// handles them, as a framing layer writes an acknowledgement and then the answer to the call.
// Each answer's completion and a task posted while the answers were written note themselves in
// `events()`, in the order they ran.
class AnsweringTop : public RecordingTop {
public:
    explicit AnsweringTop(std::vector<std::string> answers)
        : mAnswers(std::move(answers))
    {
    }
    void onReadable() override
    {
        RecordingTop::onReadable();
        if (mAnswers.empty())
            return;
        for (size_t i = 0; i < mAnswers.size(); ++i)
            mLower->write(hx::mem::MemoryAtomList(mAnswers[i].data(), uint32_t(mAnswers[i].size())),
                [this, i](hx::ErrorID error) {
                    note("written " + std::to_string(i) + (error == hx::NoError ? "" : " failed"));
                });
        mAnswers.clear();
        post2worker([this] { note("next task"); });
    }
    std::vector<std::string> events()
    {
        std::lock_guard lock(mEventsMutex);
        return mEvents;
    }

private:
    void note(std::string const& event)
    {
        std::lock_guard lock(mEventsMutex);
        mEvents.push_back(event);
    }

    std::vector<std::string> mAnswers;
    std::mutex mEventsMutex;
    std::vector<std::string> mEvents;
};

// The data segments the kernel sent from a local loopback port, as `ss` reports them; -1 when it
// names none.
int dataSegmentsSentFrom(int port)
{
    hx::test::ToolResult ss = hx::test::runTool({ "ss", "-tinH", "( sport = :" + std::to_string(port) + " )" });
    std::string const key = "data_segs_out:";
    size_t const at = ss.out.find(key);
    if (ss.status != 0 || at == std::string::npos)
        return -1;
    return std::stoi(ss.out.substr(at + key.size()));
}

} // namespace

// 50 MiB, less under the sanitizers (hx::test::cUnderThreadSanitizer).
TEST(TcpIpLayer, BulkDataReachesSocatUnchanged)
{
    SocatToFile receiver;
    ASSERT_TRUE(receiver.socat.started());
    std::string const& file = receiver.file;
    TcpStack stack(receiver.port);
    ASSERT_TRUE(stack.mConnected);

    std::mt19937 rng(7);
    uint32_t const megabytes = hx::test::cUnderThreadSanitizer ? 8 : hx::test::cUnderAddressSanitizer ? 16 : 50;
    std::string const sent = hx::test::randomBytes(rng, size_t(megabytes) << 20);
    std::atomic<int> written { 0 };
    constexpr uint32_t cPiece = 1u << 20;
    runOnTransport(*stack.mFactory, [&] {
        for (uint32_t at = 0; at < sent.size(); at += cPiece) {
            hx::mem::MemoryAtomList piece;
            piece.push_back(sent.data() + at, std::min<uint32_t>(cPiece, uint32_t(sent.size() - at)));
            stack.mLayer->write(piece, [&](hx::ErrorID error) { written += error == hx::NoError ? 1 : 1000; });
        }
    });
    ASSERT_TRUE(eventually([&] { return written >= int(megabytes); }, 60000));
    EXPECT_EQ(written, int(megabytes));
    runOnTransport(*stack.mFactory, [&] {
        EXPECT_EQ(stack.mLayer->bytesSent(), sent.size());
        EXPECT_EQ(stack.mLayer->bytesScheduled(), sent.size());
        stack.mLayer->close(hx::sl_DisconnectByUser);
    });
    ASSERT_TRUE(receiver.socat.exited(30000));
    hx::test::ToolResult sum = hx::test::runTool({ "sha256sum", file });
    ASSERT_EQ(sum.status, 0);
    EXPECT_EQ(sum.out.substr(0, 64), sha256Hex(sent));
    EXPECT_EQ(stack.mTop->closeReasons(), std::vector<hx::ErrorID> { hx::sl_DisconnectByUser });
}

TEST(TcpIpLayer, BuffersGoOutInOrderWithOneCompletionEach)
{
    int port = hx::test::freePort();
    Peer echo({ "socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1", "PIPE" });
    TcpStack stack(port);
    ASSERT_TRUE(stack.mConnected);
    std::mt19937 rng(3);
    // Queued together, so they share sends: empty ones, some larger than a send (8192), one
    // exactly that size, and one written from the first completion while the rest are queued.
    std::vector<std::string> buffers { hx::test::randomBytes(rng, 20000), "", "second", std::string(8192, 'x') };
    for (int i = 0; i < 200; ++i)
        buffers.push_back(hx::test::randomBytes(rng, rng() % 3 == 0 ? 0 : rng() % 3000));
    buffers.push_back(hx::test::randomBytes(rng, 9000));
    std::string const late = "written by a completion";
    std::mutex lock;
    std::vector<size_t> completions;
    auto writeOne = [&](size_t index, std::string const& text) {
        stack.mLayer->write(hx::mem::MemoryAtomList(text.data(), uint32_t(text.size())), [&, index](hx::ErrorID) {
            {
                std::lock_guard guard(lock);
                completions.push_back(index);
            }
            if (index == 0)
                stack.mLayer->write(hx::mem::MemoryAtomList(late.data(), uint32_t(late.size())), {});
        });
    };
    runOnTransport(*stack.mFactory, [&] {
        for (size_t i = 0; i < buffers.size(); ++i)
            writeOne(i, buffers[i]);
    });
    std::string expected;
    for (std::string const& text : buffers)
        expected += text;
    expected += late;
    ASSERT_TRUE(eventually([&] { return stack.mTop->bytes().size() >= expected.size(); }));
    EXPECT_TRUE(stack.mTop->bytes() == expected) << "the echo differs from what was written";
    // The echo may come back before the last completion has run.
    auto heard = [&] {
        std::lock_guard guard(lock);
        return completions;
    };
    ASSERT_TRUE(eventually([&] { return heard().size() >= buffers.size(); }));
    std::vector<size_t> inOrder(buffers.size());
    std::iota(inOrder.begin(), inOrder.end(), 0);
    EXPECT_EQ(heard(), inOrder);
}

// An acknowledgement and the answer written while a call is read leave in one send, not the
// acknowledgement at once and the answer after its completion: one wake-up of the peer, not two.
TEST(TcpIpLayer, WhatIsWrittenWhileReceivedBytesAreHandledLeavesInOneSend)
{
    int port = hx::test::freePort();
    Peer echo({ "socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1", "PIPE" });
    std::vector<std::string> const answers { "acknowledged;", "", "the answer;", std::string(3000, 'a') };
    TcpStack stack(port, [&] { return new AnsweringTop(answers); });
    ASSERT_TRUE(stack.mConnected);
    std::string const call = "call;";
    runOnTransport(*stack.mFactory, [&] { stack.mLayer->write(hx::mem::MemoryAtomList(call.data(), 5), {}); });
    std::string expected = call;
    for (std::string const& answer : answers)
        expected += answer;
    ASSERT_TRUE(eventually([&] { return stack.mTop->bytes().size() >= expected.size(); }));
    EXPECT_TRUE(stack.mTop->bytes() == expected) << "the echo differs from what was written";
    // The call in one segment, the answers together in one more.
    EXPECT_EQ(dataSegmentsSentFrom(stack.mLocalPort), 2);
}

// The answers' completions run while the I/O loop is still in the receive that caused them, not in
// a later turn: a task posted from the handling runs after all of them.
TEST(TcpIpLayer, AnswersToReceivedBytesCompleteBeforeTheLoopTurnsAgain)
{
    int port = hx::test::freePort();
    Peer echo({ "socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1", "PIPE" });
    AnsweringTop* top = nullptr;
    TcpStack stack(port, [&] { return top = new AnsweringTop({ "acknowledged;", "the answer;" }); });
    ASSERT_TRUE(stack.mConnected);
    runOnTransport(*stack.mFactory, [&] { stack.mLayer->write(hx::mem::MemoryAtomList("call;", 5), {}); });
    ASSERT_TRUE(eventually([&] { return top->events().size() >= 3; }));
    EXPECT_EQ(top->events(), (std::vector<std::string> { "written 0", "written 1", "next task" }));
}

// Answers larger than the socket takes at once, to a peer that reads only later: the send that
// starts at the end of the handling goes on where the socket stopped taking bytes, and every answer
// arrives whole, in order, each completed once.
TEST(TcpIpLayer, AnswersTheSocketTakesOnlyInPartArriveWhole)
{
    int port = hx::test::freePort();
    std::mt19937 rng(11);
    std::vector<std::string> const answers { hx::test::randomBytes(rng, 100), hx::test::randomBytes(rng, 7000),
        hx::test::randomBytes(rng, 300000), hx::test::randomBytes(rng, 5) };
    std::string all;
    for (std::string const& answer : answers)
        all += answer;
    // Small buffers on both ends; the peer waits before it reads, then answers with the digest of
    // all it read.
    Peer peer({ hx::test::cPython, "-c",
        "import hashlib, socket, sys, time\n"
        "listener = socket.socket()\n"
        "listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1)\n"
        "listener.bind(('127.0.0.1', int(sys.argv[1])))\n"
        "listener.listen(5)\n"
        "connection, _ = listener.accept()\n"
        "connection.sendall(b'call;')\n"
        "time.sleep(0.5)\n"
        "data = b''\n"
        "while len(data) < int(sys.argv[2]):\n"
        "    more = connection.recv(65536)\n"
        "    if not more:\n"
        "        break\n"
        "    data += more\n"
        "connection.sendall(hashlib.sha256(data).hexdigest().encode())\n"
        "time.sleep(60)\n",
        std::to_string(port), std::to_string(all.size()) });
    AnsweringTop* top = nullptr;
    TcpStack stack(
        port, [&] { return top = new AnsweringTop(answers); },
        [](Socket& socket) { socket.set_option(boost::asio::socket_base::send_buffer_size(1)); });
    ASSERT_TRUE(stack.mConnected);
    std::string const expected = "call;" + sha256Hex(all);
    ASSERT_TRUE(eventually([&] { return stack.mTop->bytes().size() >= expected.size(); }, 30000));
    EXPECT_EQ(stack.mTop->bytes(), expected);
    // Where the task posted meanwhile falls depends on how much the socket took at once.
    std::vector<std::string> completions = top->events();
    completions.erase(std::remove(completions.begin(), completions.end(), "next task"), completions.end());
    EXPECT_EQ(completions, (std::vector<std::string> { "written 0", "written 1", "written 2", "written 3" }));
}

TEST(TcpIpLayer, APeerThatEndsItsStreamClosesOnceWithConnectionClosed)
{
    int port = hx::test::freePort();
    // socat sends the word, then ends its side and exits.
    hx::test::TempDir dir;
    hx::test::writeFile(dir.path() / "word", "bye");
    Peer peer({ "socat", "-u", "OPEN:" + hx::test::socatPath(dir.path() / "word"),
        "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1" });
    TcpStack stack(port);
    ASSERT_TRUE(stack.mConnected);
    ASSERT_TRUE(eventually([&] { return !stack.mTop->closeReasons().empty(); }));
    EXPECT_EQ(stack.mTop->bytes(), "bye");
    EXPECT_EQ(stack.mTop->closeReasons(), std::vector<hx::ErrorID> { hx::sl_ConnectionClosed });
    EXPECT_EQ(stack.state(), sl::CLOSED);

    bool called = false;
    runOnTransport(*stack.mFactory, [&] {
        // Already closed: a later close and a later write change nothing.
        stack.mLayer->close(hx::sl_DisconnectByUser);
        stack.mLayer->write(hx::mem::MemoryAtomList("x", 1), [&](hx::ErrorID) { called = true; });
        hx::mem::MemoryAtomList out;
        EXPECT_EQ(stack.mLayer->read(1, &out), hx::hx_CouldNotReadFile);
    });
    hx::test::sleepMs(100);
    EXPECT_EQ(stack.mTop->closeReasons().size(), 1u);
    runOnTransport(*stack.mFactory, [] {});
    EXPECT_FALSE(called);
}

TEST(TcpIpLayer, ACloseWhileAReceiveIsOutstandingReportsTheGivenReason)
{
    int port = hx::test::freePort();
    Peer echo({ "socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1", "PIPE" });
    TcpStack stack(port);
    ASSERT_TRUE(stack.mConnected);
    EXPECT_EQ(stack.state(), sl::CONNECTED);
    runOnTransport(*stack.mFactory, [&] {
        hx::mem::MemoryAtomList out;
        EXPECT_EQ(stack.mLayer->read(1, &out), hx::sl_WrongState);
        stack.mLayer->close(hx::sl_DisconnectByUser);
    });
    ASSERT_TRUE(eventually([&] { return !stack.mTop->closeReasons().empty(); }));
    EXPECT_EQ(stack.mTop->closeReasons(), std::vector<hx::ErrorID> { hx::sl_DisconnectByUser });
    EXPECT_EQ(stack.state(), sl::CLOSED);
}

// Written and closed in one go, as a last message before a logoff is: the peer reads every byte, the
// large last buffer too, then the end of the stream; each buffer's completion runs once.
TEST(TcpIpLayer, APeerReadsEverythingWrittenRightBeforeTheClose)
{
    SocatToFile receiver;
    ASSERT_TRUE(receiver.socat.started());
    std::string const& file = receiver.file;
    TcpStack stack(receiver.port);
    ASSERT_TRUE(stack.mConnected);
    std::mt19937 rng(11);
    std::string const first = "{\"method\":\"logoff\"}\n";
    std::string const last = hx::test::randomBytes(rng, size_t(hx::test::cUnderThreadSanitizer ? 1 : 4) << 20);
    std::atomic<int> written { 0 };
    runOnTransport(*stack.mFactory, [&] {
        for (std::string const* text : { &first, &last }) {
            stack.mLayer->write(hx::mem::MemoryAtomList(text->data(), uint32_t(text->size())),
                [&](hx::ErrorID error) { written += error == hx::NoError ? 1 : 1000; });
        }
        stack.mLayer->close(hx::sl_DisconnectByUser);
    });
    ASSERT_TRUE(receiver.socat.exited(30000));
    hx::test::ToolResult sum = hx::test::runTool({ "sha256sum", file });
    ASSERT_EQ(sum.status, 0);
    EXPECT_EQ(sum.out.substr(0, 64), sha256Hex(first + last));
    EXPECT_EQ(std::filesystem::file_size(file), first.size() + last.size());
    ASSERT_TRUE(eventually([&] { return !stack.mTop->closeReasons().empty(); }));
    EXPECT_EQ(stack.mTop->closeReasons(), std::vector<hx::ErrorID> { hx::sl_DisconnectByUser });
    EXPECT_EQ(written, 2);
    EXPECT_EQ(stack.state(), sl::CLOSED);
}

// The most a TCP socket's send buffer grows to by itself: the third field of tcp_wmem.
size_t sendBufferCap()
{
    std::istringstream fields(hx::test::procFile("/proc/sys/net/ipv4/tcp_wmem"));
    size_t least = 0, initial = 0, most = 0;
    fields >> least >> initial >> most;
    return fields ? most : size_t(32) << 20;
}

// A peer that takes nothing: the close gives up on the output once its bound has passed, says so
// once, and reports the reason it was given; the dropped buffer's completion never runs.
TEST(TcpIpLayer, APeerThatReadsNothingHoldsTheCloseNoLongerThanItsBound)
{
    int port = hx::test::freePort();
    Peer peer({ hx::test::cPython, "-c",
        "import socket, sys, time\n"
        "listener = socket.socket()\n"
        "listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)\n"
        "listener.bind(('127.0.0.1', int(sys.argv[1])))\n"
        "listener.listen(5)\n"
        "held = [listener.accept()]\n"
        "time.sleep(120)\n",
        std::to_string(port) });
    TcpStack stack(port);
    ASSERT_TRUE(stack.mConnected);
    // More than both ends' socket buffers hold: the peer's is fixed (accepted sockets inherit the
    // listener's), ours grows up to the kernel's cap. Just that much: under ThreadSanitizer each
    // copied megabyte costs, and tenfold on a loaded machine.
    std::string const big(2 * sendBufferCap() + (size_t(1) << 20), 'x');
    std::atomic<bool> called { false };
    std::chrono::steady_clock::time_point asked;
    hx::test::LogCapture capture;
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        runOnTransport(*stack.mFactory, [&] {
            stack.mLayer->write(
                hx::mem::MemoryAtomList(big.data(), uint32_t(big.size())), [&](hx::ErrorID) { called = true; });
            asked = std::chrono::steady_clock::now();
            stack.mLayer->close(hx::sl_DisconnectByUser);
        });
        ASSERT_TRUE(eventually([&] { return !stack.mTop->closeReasons().empty(); }));
    });
    auto const took = std::chrono::steady_clock::now() - asked;
    EXPECT_GE(took, TcpIpLayer::cCloseOutputWait);
    EXPECT_LT(took, TcpIpLayer::cCloseOutputWait + std::chrono::seconds(20));
    EXPECT_EQ(stack.mTop->closeReasons(), std::vector<hx::ErrorID> { hx::sl_DisconnectByUser });
    std::string const dropped = "bytes of output unsent";
    size_t const at = log.find(dropped);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(dropped, at + 1), std::string::npos) << log;
    runOnTransport(*stack.mFactory, [] {});
    EXPECT_FALSE(called);
    EXPECT_EQ(stack.state(), sl::CLOSED);
}

// A peer that stops reading while we go on writing: what we hold for it stays within the bound,
// the stack closes once, with sl_InsufficientRessources, said once in the log, and what comes
// after is dropped; the buffers never sent complete never.
TEST(TcpIpLayer, APeerThatStopsReadingHoldsNoMoreOfOurOutputThanTheBound)
{
    int port = hx::test::freePort();
    Peer peer(
        { "socat", "-u", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,rcvbuf=65536", "EXEC:sleep 120" });
    TcpStack stack(port);
    ASSERT_TRUE(stack.mConnected);
    constexpr uint32_t cPiece = 1u << 20;
    std::string const piece(cPiece, 'p');
    uint64_t const pieces = 3 * TcpIpLayer::cMaxOutputBytes / cPiece;
    std::atomic<int> completed { 0 };
    uint64_t mostHeld = 0;
    hx::test::LogCapture capture;
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        // One piece a task, as a sender writes: the closure gets its turn in between.
        for (uint64_t i = 0; i < pieces; ++i) {
            runOnTransport(*stack.mFactory, [&] {
                stack.mLayer->write(hx::mem::MemoryAtomList(piece.data(), cPiece), [&](hx::ErrorID) { ++completed; });
                mostHeld = std::max(mostHeld, stack.mLayer->bytesScheduled() - stack.mLayer->bytesSent());
            });
        }
        ASSERT_TRUE(eventually([&] { return !stack.mTop->closeReasons().empty(); }, 20000));
    });
    EXPECT_EQ(stack.mTop->closeReasons(), std::vector<hx::ErrorID> { hx::sl_InsufficientRessources });
    EXPECT_LE(mostHeld, TcpIpLayer::cMaxOutputBytes);
    std::string const said = "would pass the bound";
    size_t const at = log.find(said);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(said, at + 1), std::string::npos) << log;
    // The socket took some before the peer's window closed; far from all of it.
    EXPECT_LT(uint64_t(completed.load()), pieces / 2);
    EXPECT_EQ(stack.state(), sl::CLOSED);
}
