#include "domainmodel/session/Taxameter.h"

#include "hx_test/Workers.h"

#include "delegate/CallBack.h"
#include "presentation/JsonMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

using application::dm::Taxameter;

// The server's clock as the test sets it.
class SetClockMeter : public Taxameter {
public:
    int64_t clockMs = 0;

protected:
    hx::time::DateTime currentServerTime() const override { return hx::time::DateTime::FromPosixValueMs(clockMs); }
};

struct TaxameterTest : ::testing::Test {
    struct Counter : hx::delegate::CallBack {
        void count() { ++changes; }
        int changes = 0;
    };
    TaxameterTest()
    {
        run([&] {
            meter = new SetClockMeter();
            meter->changeSignal().connect(&counter, &Counter::count);
        });
    }
    ~TaxameterTest() override
    {
        run([&] {
            meter->onShutdownBegin();
            counter.disconnect_all();
            meter = nullptr;
        });
    }
    void run(std::function<void()> const& body) { hx::test::runOn(thread, body); }
    // Runs the body, then what it posted; the change notifications it raised.
    int notified(std::function<void()> const& body)
    {
        run([&] { counter.changes = 0; });
        run(body);
        run([] {});
        int changes = 0;
        run([&] { changes = counter.changes; });
        return changes;
    }

    hx::test::Worker thread { "meter" };
    Counter counter;
    SmartPtr<SetClockMeter> meter;
};

TEST_F(TaxameterTest, ATickAddsTheServerSecondsRoundedAndDropsTheRest)
{
    struct Case {
        int64_t startMs;
        int64_t tickMs;
        int seconds;
    };
    // The first tick follows the start at once; the server's clock is set in between.
    Case const cases[] = {
        { 0, 400, 0 },
        { 0, 1000, 1 },
        { 0, 1499, 1 },
        { 0, 1500, 2 },
        { 5000, 3501, 0 },
        { 5000, 2501, -1 },
        { 1000000, 1000000 + 59999, 60 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.tickMs - c.startMs);
        run([&] {
            meter->reset();
            meter->setElapsedSeconds(10.0);
            meter->clockMs = c.startMs;
            meter->start();
            EXPECT_TRUE(meter->isRunning());
            meter->clockMs = c.tickMs;
        });
        run([&] {
            meter->stop();
            EXPECT_FALSE(meter->isRunning());
            EXPECT_EQ(int64_t(meter->elapsedSeconds()), 10 + c.seconds);
        });
    }
    // Back by more than one and a half seconds takes one off.
    run([&] {
        meter->reset();
        meter->setElapsedSeconds(10.0);
        meter->clockMs = 5000;
        meter->start();
        meter->clockMs = 3499;
    });
    run([&] {
        meter->stop();
        EXPECT_EQ(meter->elapsedSeconds(), 9u);
    });
}

TEST_F(TaxameterTest, StartWhileRunningKeepsTheLastTickAndStopKeepsTheSeconds)
{
    run([&] {
        meter->clockMs = 0;
        meter->start();
        meter->clockMs = 900;
        meter->start();
        meter->clockMs = 1000;
    });
    run([&] {
        EXPECT_EQ(meter->elapsedSeconds(), 1u) << "counted from the first start";
        meter->stop();
        meter->clockMs = 60000;
        meter->start();
        meter->clockMs = 61000;
    });
    run([&] {
        meter->stop();
        EXPECT_EQ(meter->elapsedSeconds(), 2u) << "the stopped minute is not counted";
    });
}

TEST_F(TaxameterTest, SecondsRoundHalfUpAndOnlyChangesNotify)
{
    struct Case {
        double seconds;
        uint32_t shown;
    };
    Case const cases[] = { { 0.0, 0 }, { 0.49, 0 }, { 0.5, 1 }, { 41.5, 42 }, { -3.0, 0 },
        { std::numeric_limits<double>::quiet_NaN(), 0 }, { 1e12, UINT32_MAX } };
    for (Case const& c : cases)
        run([&] {
            meter->setElapsedSeconds(c.seconds);
            EXPECT_EQ(meter->elapsedSeconds(), c.shown) << c.seconds;
        });
    run([&] { meter->setElapsedSeconds(3.0); });
    EXPECT_EQ(notified([&] { meter->setElapsedSeconds(3.0); }), 0);
    EXPECT_EQ(notified([&] { meter->setState(Taxameter::Stopped); }), 0);
    EXPECT_EQ(notified([&] { meter->setState(Taxameter::Running); }), 1);
    EXPECT_EQ(notified([&] { meter->setState(Taxameter::Stopped); }), 1);
    run([&] { meter->setElapsedSeconds(std::numeric_limits<double>::quiet_NaN()); });
    EXPECT_EQ(notified([&] { meter->setElapsedSeconds(std::numeric_limits<double>::quiet_NaN()); }), 1);
    run([&] { meter->setElapsedSeconds(5.0); });
    EXPECT_EQ(notified([&] {
        meter->setState(Taxameter::Running);
        meter->reset();
        EXPECT_FALSE(meter->isRunning());
        EXPECT_EQ(meter->elapsedSeconds(), 0u);
    }),
        1)
        << "coalesced";
}

TEST_F(TaxameterTest, ACopyTakesSecondsAndStateFromTheRecordWithoutATimer)
{
    run([&] {
        meter->setElapsedSeconds(42.25);
        meter->setState(Taxameter::Running);
        sl::JsonMessage message;
        meter->serialize(message);
        EXPECT_EQ(message.asCompactString(), "[[42.25,1]]");

        SmartPtr<Taxameter> const copy(new Taxameter());
        copy->setForeignCopy(true);
        sl::JsonMessage read;
        read.reset("[[42.0,1]]");
        EXPECT_EQ(copy->deserialize(read), copy.get());
        EXPECT_TRUE(copy->isRunning());
        EXPECT_EQ(copy->elapsedSeconds(), 42u);

        for (char const* faulty : { "[[1.0,2]]", "[[1.0,-1]]", "[[1.0]]", "[[\"1\",1]]" }) {
            sl::JsonMessage bad;
            bad.reset(faulty);
            application::dm::DistributedDO_Base* result = copy.get();
            try {
                result = copy->deserialize(bad);
            } catch (std::exception const&) {
                result = nullptr;
            }
            EXPECT_EQ(result, nullptr) << faulty;
            EXPECT_EQ(copy->elapsedSeconds(), 42u) << faulty;
            EXPECT_TRUE(copy->isRunning()) << faulty;
        }
    });
}

} // namespace
