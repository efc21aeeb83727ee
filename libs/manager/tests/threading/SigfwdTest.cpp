/*
 * Checks the forwarding of Qt signals to ordinary callables through a forwarder object that is a
 * child of the emitter. A connection is made from a SIGNAL() string and a C++ signature; it is
 * refused with a code if the signal does not exist or the argument types do not match. The tests
 * cover delivery, refusal, the forwarder's lifetime, exceptions, and the type names from which
 * slot signatures are built.
 */
#include "sigfwd/sigfwd.h"

#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QTimeLine>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Sink {
    std::vector<QString> names;
    void onName(QString const& name) { names.push_back(name); }
};

} // namespace

TEST(Sigfwd, ForwardsASignalArgumentToABoundMemberFunction)
{
    QObject emitter;
    Sink sink;
    std::function<void(QString const&)> bound = std::bind(&Sink::onName, &sink, std::placeholders::_1);
    sigfwd::connection connected
        = sigfwd::connectx<void(QString const&)>(&emitter, SIGNAL(objectNameChanged(QString)), bound);
    ASSERT_TRUE(connected);
    EXPECT_EQ(connected.code(), sigfwd::success);
    // Being a child, the forwarder is deleted by Qt together with the emitter.
    EXPECT_EQ(connected.forwarder()->parent(), &emitter);
    emitter.setObjectName("first");
    // Qt emits objectNameChanged only if the name really differs, so each step sets a new one.
    emitter.setObjectName("second");
    EXPECT_EQ(sink.names, (std::vector<QString> { "first", "second" }));
}

TEST(Sigfwd, SignalWithoutParameters)
{
    QTimer timer;
    timer.setSingleShot(true);
    int fired = 0;
    ASSERT_TRUE(sigfwd::connectx<void()>(&timer, SIGNAL(timeout()), [&fired] { ++fired; }));
    timer.start(0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fired == 0 && std::chrono::steady_clock::now() < deadline) {
        // The timer fires only while events are processed. Each pass waits at most 50 ms, so the
        // deadline is looked at again even if nothing arrives.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_EQ(fired, 1);
}

TEST(Sigfwd, RefusedConnectionsLeaveNoForwarder)
{
    QTimeLine timeLine;
    // A baseline, because a forwarder left over from a refused connection would show up as an
    // extra child.
    size_t childrenBefore = timeLine.children().size();
    sigfwd::connection wrongTypes
        = sigfwd::connectx<void(QString const&)>(&timeLine, SIGNAL(frameChanged(int)), [](QString const&) {});
    EXPECT_FALSE(wrongTypes);
    EXPECT_EQ(wrongTypes.code(), sigfwd::incompatible);
    EXPECT_EQ(wrongTypes.forwarder(), nullptr);

    sigfwd::connection unknown = sigfwd::connectx<void(int)>(&timeLine, SIGNAL(noSuchSignal(int)), [](int) {});
    EXPECT_FALSE(unknown);
    EXPECT_EQ(unknown.code(), sigfwd::no_such_signal);
    EXPECT_EQ(timeLine.children().size(), childrenBefore);

    // Without the check the argument lists are not compared, but the signal must still exist.
    EXPECT_TRUE(sigfwd::connectx<void()>(
        &timeLine, SIGNAL(frameChanged(int)), [] {}, Qt::AutoConnection, false));
}

TEST(Sigfwd, TheForwarderGoesWithTheEmitter)
{
    auto* emitter = new QObject;
    int calls = 0;
    sigfwd::connection connected = sigfwd::connectx<void(QString const&)>(
        emitter, SIGNAL(objectNameChanged(QString)), [&calls](QString const&) { ++calls; });
    // QPointer becomes null when its object is destroyed, so it can be examined after the emitter
    // is gone.
    QPointer<QObject> forwarder = connected.forwarder();
    emitter->setObjectName("x");
    delete emitter;
    EXPECT_TRUE(forwarder.isNull());
    EXPECT_EQ(calls, 1);
}

TEST(Sigfwd, AThrowingCallableIsCalledAgainOnTheNextEmission)
{
    QObject emitter;
    int calls = 0;
    // The returned connection is dropped at once, yet calls keep arriving: the forwarder's life
    // hangs on the emitter, not on this value. The exception does not come out of setObjectName()
    // either, or the second name would never be set.
    sigfwd::connectx<void(QString const&)>(&emitter, SIGNAL(objectNameChanged(QString)), [&calls](QString const&) {
        ++calls;
        throw std::runtime_error("from a slot");
    });
    emitter.setObjectName("a");
    emitter.setObjectName("b");
    EXPECT_EQ(calls, 2);
}

TEST(Sigfwd, TypeNames)
{
    EXPECT_EQ(sigfwd::impl::type_name(typeid(QString)), "QString");
    EXPECT_EQ(sigfwd::impl::type_name(typeid(bool)), "bool");
    EXPECT_EQ(sigfwd::impl::type_name(typeid(QObject*)), "QObject*");
    // Const and reference are dropped from the parameter, as in Qt's normalized signatures, so
    // QString const& appears as QString.
    EXPECT_EQ((sigfwd::impl::slot_signature<QString const&, int>()), "f(QString,int)");
    EXPECT_EQ(sigfwd::impl::slot_signature<>(), "f()");
    struct Local { };
    // A registered name is used as given, which lets a local type have a plain name.
    sigfwd::impl::register_type_name(typeid(Local), "Registered");
    EXPECT_EQ(sigfwd::impl::type_name(typeid(Local)), "Registered");
}
