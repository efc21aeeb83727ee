// The bottom layer's contract, as the layers above rely on it: held by the TCP layer over loopback
// and by the in-memory layer that tests put in its place. Then the in-memory layer's faults, each
// breaking that contract the way it says.
#include "hx_test/MemoryTransportLayer.h"
#include "hx_test/TransportPeers.h"

#include "transport/Channels/TcpIpLayer.h"
#include "transport/Channels/TransportEndpointFactoryBase.h"

#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using hx::test::eventually;
using hx::test::MemoryTransportLayer;

namespace {

std::string named(std::string const& what, hx::ErrorID error)
{
    std::ostringstream text;
    text << what << ' ' << error;
    return text.str();
}

// The top of one end. Records in order what reaches it from below, the bytes it reads, and every
// report that came inside a call the test made into the stack or off the owner thread.
class Top : public sl::TransportLayer {
public:
    // A call into the stack: what reaches the top meanwhile came inline.
    void call(std::function<void()> const& body)
    {
        mInCall = true;
        body();
        mInCall = false;
    }
    void onReadable() override
    {
        note("readable");
        if (!mReadsOnReadable)
            return;
        hx::mem::MemoryAtomList bytes;
        mLower->readAll(&bytes);
        std::string text;
        bytes.peek(text);
        std::lock_guard lock(mMutex);
        mBytes += text;
    }
    void onClose(hx::ErrorID reason) override { note(named("closed", reason)); }
    sl::SuccessCallback opened()
    {
        return [this] { note("opened"); };
    }
    sl::FailureCallback failed()
    {
        return [this](hx::ErrorID error) { note(named("failed", error)); };
    }
    sl::FailureCallback written(size_t index)
    {
        return [this, index](hx::ErrorID error) { note(named("written " + std::to_string(index), error)); };
    }

    void note(std::string const& event)
    {
        std::lock_guard lock(mMutex);
        if (mInCall)
            mBroken.push_back(event + " inside the call");
        if (!isOwnerThread())
            mBroken.push_back(event + " off the owner thread");
        if (mClosed)
            mBroken.push_back(event + " after the closure");
        if (event == "readable")
            ++mReadables;
        else
            mEvents.push_back(event);
        if (event.rfind("closed", 0) == 0)
            mClosed = true;
    }
    std::vector<std::string> events()
    {
        std::lock_guard lock(mMutex);
        return mEvents;
    }
    bool saw(std::string const& event)
    {
        std::vector<std::string> seen = events();
        return std::find(seen.begin(), seen.end(), event) != seen.end();
    }
    bool closed()
    {
        std::lock_guard lock(mMutex);
        return mClosed;
    }
    int readables()
    {
        std::lock_guard lock(mMutex);
        return mReadables;
    }
    std::string bytes()
    {
        std::lock_guard lock(mMutex);
        return mBytes;
    }
    std::vector<std::string> broken()
    {
        std::lock_guard lock(mMutex);
        return mBroken;
    }

    std::atomic<bool> mReadsOnReadable { true };

private:
    std::atomic<bool> mInCall { false };
    std::mutex mMutex;
    std::vector<std::string> mEvents;
    bool mClosed = false;
    int mReadables = 0;
    std::string mBytes;
    std::vector<std::string> mBroken;
};

hx::mem::MemoryAtomList atoms(std::string const& text)
{
    return hx::mem::MemoryAtomList(text.data(), static_cast<uint32_t>(text.size()));
}

// Two connected ends, a connecting and an accepting one, each under a recording top, on one owner
// thread. Left closed and released on that thread.
class Ends {
public:
    virtual ~Ends() = default;
    // Runs `body` on the owner thread and returns once it ran.
    virtual void run(std::function<void()> const& body) = 0;

    // Opens the connecting end, the accepting end, or both, and waits until they heard of it.
    bool open(bool connecting = true, bool accepting = true)
    {
        run([&] {
            if (connecting)
                a->call([this] { a->connect(a->opened(), a->failed()); });
            if (accepting)
                b->call([this] { b->accept(b->opened(), b->failed()); });
        });
        return eventually([&] { return (!connecting || a->saw("opened")) && (!accepting || b->saw("opened")); });
    }
    // Closes the ends still there and open.
    void closeBoth()
    {
        std::vector<SmartPtr<Top>> open;
        run([&] {
            for (SmartPtr<Top> const& top : { a, b }) {
                if (top && top->state() != sl::CLOSED) {
                    top->close(hx::sl_DisconnectByUser);
                    open.push_back(top);
                }
            }
        });
        EXPECT_TRUE(eventually([&] {
            return std::all_of(open.begin(), open.end(), [](SmartPtr<Top> const& top) { return top->closed(); });
        }));
        run([&] { open.clear(); });
    }

    SmartPtr<Top> a;
    SmartPtr<Top> b;

protected:
    void attach(SmartPtr<sl::TransportLayer> const& connecting, SmartPtr<sl::TransportLayer> const& accepting)
    {
        a = new Top();
        b = new Top();
        a->append(connecting);
        b->append(accepting);
    }
    void release()
    {
        run([this] {
            a = nullptr;
            b = nullptr;
        });
    }
};

// Two TCP layers over a loopback connection, on a factory's transport thread.
class TcpEnds : public Ends {
public:
    TcpEnds()
        : mFactory(new sl::TransportEndpointFactoryBase())
    {
        run([this] {
            using boost::asio::ip::tcp;
            tcp::acceptor listener(mFactory->ioService(), tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
            auto* connecting = new tcp::socket(mFactory->ioService());
            auto* accepted = new tcp::socket(mFactory->ioService());
            connecting->connect(listener.local_endpoint());
            listener.accept(*accepted);
            attach(new sl::TcpIpLayer(connecting), new sl::TcpIpLayer(accepted));
        });
    }
    ~TcpEnds() override { release(); }
    void run(std::function<void()> const& body) override { hx::test::runOnTransport(*mFactory, body); }

private:
    SmartPtr<sl::TransportEndpointFactoryBase> mFactory;
};

// A pair of in-memory layers on a thread object.
class MemoryEnds : public Ends {
public:
    explicit MemoryEnds(MemoryTransportLayer::Faults const& connectingFaults = {},
        MemoryTransportLayer::Faults const& acceptingFaults = {})
    {
        run([&] {
            auto [connecting, accepting] = MemoryTransportLayer::pair(connectingFaults, acceptingFaults);
            attach(connecting, accepting);
        });
    }
    ~MemoryEnds() override { release(); }
    void run(std::function<void()> const& body) override { mOwner.run(body); }

private:
    hx::test::OwnerThread mOwner;
};

struct Kind {
    char const* name;
    std::function<std::unique_ptr<Ends>()> make;
};

class BottomLayerContract : public testing::TestWithParam<Kind> {
protected:
    void SetUp() override { ends = GetParam().make(); }
    void TearDown() override
    {
        ends->closeBoth();
        for (SmartPtr<Top> const& top : { ends->a, ends->b }) {
            if (top) {
                EXPECT_EQ(top->broken(), std::vector<std::string> {});
            }
        }
    }

    std::unique_ptr<Ends> ends;
};

} // namespace

TEST_P(BottomLayerContract, EachEndHearsOnceThatItOpenedLaterOnItsOwnerThread)
{
    ASSERT_TRUE(ends->open());
    // Whatever was posted with the opening has run by now.
    ends->run([] {});
    EXPECT_EQ(ends->a->events(), std::vector<std::string> { "opened" });
    EXPECT_EQ(ends->b->events(), std::vector<std::string> { "opened" });
    ends->run([&] {
        EXPECT_EQ(ends->a->state(), sl::CONNECTED);
        EXPECT_EQ(ends->b->state(), sl::CONNECTED);
    });
}

TEST_P(BottomLayerContract, AReadTakesExactlyTheCountOrNothing)
{
    ASSERT_TRUE(ends->open());
    Top& b = *ends->b;
    b.mReadsOnReadable = false;
    // One small send: loopback hands it over in one receive.
    ends->run([&] { ends->a->write(atoms("hello world"), nullptr); });
    ASSERT_TRUE(eventually([&] { return b.readables() > 0; }));
    ends->run([&] {
        struct Step {
            size_t count;
            hx::ErrorID result;
            std::string out;
        };
        // Each read appends to what `out` held: "x".
        for (Step const& step : std::vector<Step> {
                 { 12, hx::sl_WrongState, "x" },
                 { 5, hx::NoError, "xhello" },
                 { 7, hx::sl_WrongState, "x" },
                 { 6, hx::NoError, "x world" },
                 { 1, hx::sl_WrongState, "x" },
             }) {
            hx::mem::MemoryAtomList out = atoms("x");
            EXPECT_EQ(b.read(step.count, &out), step.result) << step.count;
            std::string text;
            out.peek(text);
            EXPECT_EQ(text, step.out) << step.count;
        }
        hx::mem::MemoryAtomList rest;
        EXPECT_EQ(b.readAll(&rest), hx::NoError);
        EXPECT_EQ(rest.size(), 0u);
    });
}

TEST_P(BottomLayerContract, BuffersArriveInOrderWithOneCompletionEachAfterTheWrite)
{
    ASSERT_TRUE(ends->open());
    std::mt19937 rng(5);
    // Empty ones, some larger than one send of the TCP layer (8192), and one written from the
    // first completion while the rest are queued.
    std::vector<std::string> buffers { hx::test::randomBytes(rng, 20000), "", "second", std::string(8192, 'x') };
    for (int i = 0; i < 60; ++i)
        buffers.push_back(hx::test::randomBytes(rng, rng() % 3 == 0 ? 0 : rng() % 3000));
    std::string const late = "written by a completion";
    Top& a = *ends->a;
    ends->run([&] {
        a.call([&] {
            for (size_t i = 0; i < buffers.size(); ++i) {
                sl::FailureCallback note = a.written(i);
                a.write(atoms(buffers[i]), [&a, &late, note, i, n = buffers.size()](hx::ErrorID error) {
                    note(error);
                    if (i == 0)
                        a.call([&] { a.write(atoms(late), a.written(n)); });
                });
            }
        });
    });
    std::string expected;
    for (std::string const& text : buffers)
        expected += text;
    expected += late;
    ASSERT_TRUE(eventually([&] { return ends->b->bytes().size() >= expected.size(); }));
    EXPECT_TRUE(ends->b->bytes() == expected) << "what arrived differs from what was written";
    std::vector<std::string> completions { "opened" };
    for (size_t i = 0; i <= buffers.size(); ++i)
        completions.push_back(named("written " + std::to_string(i), hx::NoError));
    ASSERT_TRUE(eventually([&] { return a.events().size() >= completions.size(); }));
    EXPECT_EQ(a.events(), completions);
}

TEST_P(BottomLayerContract, ACloseSendsTheOutputBeforeItThenReportsTheFirstReasonOnce)
{
    ASSERT_TRUE(ends->open());
    Top& a = *ends->a;
    Top& b = *ends->b;
    ends->run([&] {
        a.call([&] {
            a.write(atoms("last words"), a.written(0));
            a.close(hx::sl_DisconnectByUser);
            a.close(hx::sl_DataContentError);
        });
    });
    ASSERT_TRUE(eventually([&] { return a.closed() && b.closed(); }));
    // Whatever else was posted has run by now.
    ends->run([] {});
    EXPECT_EQ(a.events(),
        (std::vector<std::string> {
            "opened", named("written 0", hx::NoError), named("closed", hx::sl_DisconnectByUser) }));
    EXPECT_EQ(b.events(), (std::vector<std::string> { "opened", named("closed", hx::sl_ConnectionClosed) }));
    EXPECT_EQ(b.bytes(), "last words");
    ends->run([&] {
        EXPECT_EQ(a.state(), sl::CLOSED);
        EXPECT_EQ(b.state(), sl::CLOSED);
    });
}

TEST_P(BottomLayerContract, AfterTheClosureAWriteNeverCompletesAndAReadFails)
{
    ASSERT_TRUE(ends->open());
    Top& a = *ends->a;
    ends->run([&] { a.close(hx::sl_DisconnectByUser); });
    ASSERT_TRUE(eventually([&] { return a.closed() && ends->b->closed(); }));
    ends->run([&] {
        a.call([&] {
            a.write(atoms("too late"), a.written(0));
            a.close(hx::sl_DataContentError);
        });
        hx::mem::MemoryAtomList out;
        EXPECT_NE(a.read(1, &out), hx::NoError);
        EXPECT_EQ(out.size(), 0u);
    });
    // Twice: a completion posted by the first task would have run before the second.
    ends->run([] {});
    ends->run([] {});
    EXPECT_EQ(a.events(), (std::vector<std::string> { "opened", named("closed", hx::sl_DisconnectByUser) }));
    EXPECT_EQ(ends->b->bytes(), "");
}

TEST_P(BottomLayerContract, WhatArrivedBeforeTheOpeningIsReadAfterItThenTheEnd)
{
    ASSERT_TRUE(ends->open(true, false));
    Top& a = *ends->a;
    Top& b = *ends->b;
    ends->run([&] {
        a.write(atoms("early"), a.written(0));
        a.close(hx::sl_DisconnectByUser);
    });
    ASSERT_TRUE(eventually([&] { return a.closed(); }));
    ASSERT_TRUE(ends->open(false, true));
    ASSERT_TRUE(eventually([&] { return b.closed(); }));
    EXPECT_EQ(b.bytes(), "early");
    EXPECT_EQ(b.events(), (std::vector<std::string> { "opened", named("closed", hx::sl_ConnectionClosed) }));
}

// A write queued from a completion while the peer's end is on its way: it completes before the
// closure or never.
TEST_P(BottomLayerContract, NoCompletionFollowsTheClosure)
{
    ASSERT_TRUE(ends->open());
    Top& a = *ends->a;
    ends->run([&] {
        ends->b->close(hx::sl_DisconnectByUser);
        a.write(atoms("first"), [&a, note = a.written(0)](hx::ErrorID error) {
            note(error);
            a.write(atoms("second"), a.written(1));
        });
    });
    ASSERT_TRUE(eventually([&] { return a.closed(); }));
    // Twice: a completion posted by the first task would have run before the second.
    ends->run([] {});
    ends->run([] {});
    EXPECT_EQ(a.events().back().rfind("closed", 0), 0u) << testing::PrintToString(a.events());
}

// The owner of a stack may drop it without a close, opened or not: the peer hears of the end all
// the same.
TEST_P(BottomLayerContract, AnEndDroppedOpenEndsThePeersStream)
{
    ASSERT_TRUE(ends->open());
    ends->run([&] { ends->a = nullptr; });
    ASSERT_TRUE(eventually([&] { return ends->b->closed(); }));
    EXPECT_EQ(ends->b->events(), (std::vector<std::string> { "opened", named("closed", hx::sl_ConnectionClosed) }));
}

TEST_P(BottomLayerContract, AnEndDroppedUnopenedEndsThePeersStream)
{
    ASSERT_TRUE(ends->open(false, true));
    ends->run([&] { ends->a = nullptr; });
    ASSERT_TRUE(eventually([&] { return ends->b->closed(); }));
    EXPECT_EQ(ends->b->events(), (std::vector<std::string> { "opened", named("closed", hx::sl_ConnectionClosed) }));
}

INSTANTIATE_TEST_SUITE_P(Bottoms, BottomLayerContract,
    testing::Values(Kind { "Tcp", [] { return std::make_unique<TcpEnds>(); } },
        Kind { "Memory", [] { return std::make_unique<MemoryEnds>(); } }),
    [](testing::TestParamInfo<Kind> const& info) { return std::string(info.param.name); });

// Each fault of the in-memory layer breaks the contract above the way it says.
TEST(MemoryTransportLayerFaults, InlineOpenReportsTheOpeningInsideTheCall)
{
    MemoryEnds ends({ .inlineOpen = true });
    ASSERT_TRUE(ends.open());
    EXPECT_EQ(ends.a->broken(), std::vector<std::string> { "opened inside the call" });
    EXPECT_EQ(ends.b->broken(), std::vector<std::string> {});
    ends.closeBoth();
}

TEST(MemoryTransportLayerFaults, AWriteLimitHoldsBackTheRestAndItsCompletionForGood)
{
    MemoryEnds ends({ .writeLimit = 5 });
    ASSERT_TRUE(ends.open());
    Top& a = *ends.a;
    ends.run([&] { a.write(atoms("hello world"), a.written(0)); });
    ASSERT_TRUE(eventually([&] { return ends.b->bytes() == "hello"; }));
    ends.run([&] { a.close(hx::sl_DisconnectByUser); });
    ASSERT_TRUE(eventually([&] { return a.closed() && ends.b->closed(); }));
    ends.run([] {});
    EXPECT_EQ(a.events(), (std::vector<std::string> { "opened", named("closed", hx::sl_DisconnectByUser) }));
    EXPECT_EQ(ends.b->bytes(), "hello");
}

TEST(MemoryTransportLayerFaults, AReadErrorFailsEveryReadWithTheBytesThere)
{
    MemoryEnds ends({}, { .readError = hx::sl_DataContentError });
    ASSERT_TRUE(ends.open());
    Top& b = *ends.b;
    b.mReadsOnReadable = false;
    ends.run([&] { ends.a->write(atoms("abc"), nullptr); });
    ASSERT_TRUE(eventually([&] { return b.readables() > 0; }));
    ends.run([&] {
        hx::mem::MemoryAtomList out;
        EXPECT_EQ(b.read(1, &out), hx::sl_DataContentError);
        EXPECT_EQ(b.readAll(&out), hx::sl_DataContentError);
        EXPECT_EQ(out.size(), 0u);
    });
    ends.closeBoth();
}

TEST(MemoryTransportLayerFaults, AWriteErrorCompletesTheWriteWithItAndSendsNothing)
{
    MemoryEnds ends({ .writeError = hx::sl_ConnectionClosed });
    ASSERT_TRUE(ends.open());
    Top& a = *ends.a;
    ends.run([&] { a.call([&] { a.write(atoms("abc"), a.written(0)); }); });
    ASSERT_TRUE(eventually([&] { return a.saw(named("written 0", hx::sl_ConnectionClosed)); }));
    ends.run([] {});
    EXPECT_EQ(ends.b->bytes(), "");
    EXPECT_EQ(a.broken(), std::vector<std::string> {});
    ends.closeBoth();
}

// On a thread without a queue the posted work waits for pump(), and still never runs inline.
TEST(MemoryTransportLayer, WithoutAQueueThePostedWorkRunsInPump)
{
    auto [connecting, accepting] = MemoryTransportLayer::pair();
    SmartPtr<Top> a(new Top());
    SmartPtr<Top> b(new Top());
    a->append(connecting);
    b->append(accepting);
    a->call([&] {
        a->connect(a->opened(), a->failed());
        b->accept(b->opened(), b->failed());
        a->write(atoms("hi"), a->written(0));
    });
    EXPECT_EQ(a->events(), std::vector<std::string> {});
    connecting->pump();
    EXPECT_EQ(a->events(), (std::vector<std::string> { "opened", named("written 0", hx::NoError) }));
    EXPECT_EQ(b->events(), std::vector<std::string> { "opened" });
    EXPECT_EQ(b->bytes(), "hi");
    a->close(hx::sl_DisconnectByUser);
    accepting->pump();
    EXPECT_TRUE(a->closed() && b->closed());
    EXPECT_EQ(a->broken(), std::vector<std::string> {});
}

// An end dropped while its own and its peer's work is still posted: what was posted for it is
// dropped, the rest runs, and the other end hears of the end.
TEST(MemoryTransportLayer, WorkPostedForADroppedEndIsDropped)
{
    auto [connecting, accepting] = MemoryTransportLayer::pair();
    SmartPtr<Top> a(new Top());
    SmartPtr<Top> b(new Top());
    a->append(connecting);
    b->append(accepting);
    a->connect(a->opened(), a->failed());
    b->accept(b->opened(), b->failed());
    connecting->pump();
    a->write(atoms("to b"), a->written(0));
    b->write(atoms("to a"), b->written(0));
    b = nullptr;
    accepting = nullptr;
    connecting->pump();
    EXPECT_EQ(a->events(),
        (std::vector<std::string> {
            "opened", named("written 0", hx::NoError), named("closed", hx::sl_ConnectionClosed) }));
    EXPECT_EQ(a->bytes(), "to a");
    EXPECT_EQ(a->broken(), std::vector<std::string> {});
}
