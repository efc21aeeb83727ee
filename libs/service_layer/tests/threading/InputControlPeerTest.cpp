// The viewer's input-control and pointer-mouse proxies against homes held by the test peer in a
// process of its own over loopback TCP, as the sharing side holds them. What our proxies send is
// read back from the peer's homes in arrival order; a flushStateRequest (or a last request that
// must pass) closes each sequence, so a request the throttle should have dropped would show before
// it. The throttles run on a clock of the test's own. The homes' events reach the proxy's signals.
#include "hx_test/Eventually.h"
#include "hx_test/RpcChannels.h"
#include "hx_test/TestPeer.h"

#include "PlatformInfo.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerializationContext.h"
#include "presentation/TypeRepository.h"
#include "remote_control/InputControlClientProxy.h"
#include "remote_control/PointerMouseClientProxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace input_control_peer_test {

using hx::test::TestPeer;
using namespace service::remote_control;

constexpr auto cBound = std::chrono::seconds(60);

// The actions a proxy's signals carry, on whichever thread emits them.
class Heard : public hx::delegate::CallBack {
public:
    explicit Heard(LocalInputControlInterface& face)
    {
        face.mMouseEvent.connect(this, &Heard::mouse);
        face.mKeyboardEvent.connect(this, &Heard::keyboard);
    }
    ~Heard() override { disconnect_all(); }

    std::optional<MouseAction> nextMouse()
    {
        std::unique_lock lock(mMutex);
        if (!mChanged.wait_for(lock, cBound, [this] { return !mMice.empty(); }))
            return std::nullopt;
        MouseAction action = mMice.front();
        mMice.pop_front();
        return action;
    }
    std::optional<KeyboardAction> nextKey()
    {
        std::unique_lock lock(mMutex);
        if (!mChanged.wait_for(lock, cBound, [this] { return !mKeys.empty(); }))
            return std::nullopt;
        KeyboardAction action = mKeys.front();
        mKeys.pop_front();
        return action;
    }

private:
    void mouse(MouseAction const& action)
    {
        std::lock_guard lock(mMutex);
        mMice.push_back(action);
        mChanged.notify_all();
    }
    void keyboard(KeyboardAction const& action)
    {
        std::lock_guard lock(mMutex);
        mKeys.push_back(action);
        mChanged.notify_all();
    }

    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<MouseAction> mMice;
    std::deque<KeyboardAction> mKeys;
};

class InputControlWithPeer : public ::testing::Test {
protected:
    InputControlWithPeer()
        : mServer("client", false, false)
        , mChannels(*mServer.get(), "our transport")
        , mPort(mChannels.listen())
    {
        mServer->getTypeRepository()->SetType(
            { InputControlClientProxy::getStaticTypeInfo(), PointerMouseClientProxy::getStaticTypeInfo() });
        mPeer = std::make_unique<TestPeer>(mPort);
    }
    ~InputControlWithPeer() override
    {
        for (SmartPtr<sl::IExternizable> const& proxy : mProxies) {
            proxy->unsubscribe(hx::hx_Quit);
            mServer->removeObject(proxy.get());
        }
        mPeer.reset();
        mChannels.end();
    }

    // A home on the peer and our proxy of it, subscribed, on the test's clock.
    template <class Proxy> SmartPtr<Proxy> proxyOf(std::string const& command, std::string const& type)
    {
        EXPECT_EQ(mPeer->call(command + " home"), "ok");
        hx::smart_ptr::HoldAlive hold;
        auto const [error, object] = mServer->createRawPtr(
            hold, "testpeer/home", type, sl::BehaviourTraitsConstants(sl::IS_PROXY | sl::IS_CLIENT), false, {});
        SmartPtr<Proxy> proxy(dynamic_cast<Proxy*>(object));
        EXPECT_EQ(error, hx::NoError);
        if (!proxy)
            return proxy;
        mProxies.emplace_back(proxy.get());
        proxy->setClock([this] { return mNow.load(); });
        EXPECT_EQ(proxy->subscribe(sl::LifeCycleCfg()), hx::NoError);
        EXPECT_TRUE(hx::test::eventually(
            [&] { return (proxy->mSubscribtionState.load() & sl::IExternizable::SYNCHRONIZED) != 0; }));
        return proxy;
    }
    SmartPtr<InputControlClientProxy> inputControl()
    {
        return proxyOf<InputControlClientProxy>("input-home", "InputControl");
    }
    SmartPtr<PointerMouseClientProxy> pointerMouse()
    {
        return proxyOf<PointerMouseClientProxy>("pointer-home", "PointerMouse");
    }

    std::string next() { return mPeer->call("input-next home"); }
    std::string ownUser() const { return mServer->getNetworkAddress(); }

    static std::string mouseRequest(std::string const& user, MouseAction const& action)
    {
        return "ok controlMouseRequest " + TestPeer::encode(user) + " " + std::to_string(action.mModifiers) + " "
            + std::to_string(action.mPos.x) + " " + std::to_string(action.mPos.y) + " " + std::to_string(action.mWheel)
            + " " + TestPeer::encode(action.getCreationTime().ToISO8601_w_MS(true)) + " "
            + TestPeer::encode(action.getComment());
    }

    sl::RPC_Server::Holder mServer;
    hx::test::RpcChannels mChannels;
    int const mPort;
    std::unique_ptr<TestPeer> mPeer;
    std::atomic<uint64_t> mNow { 1000 };
    std::vector<SmartPtr<sl::IExternizable>> mProxies;
};

TEST_F(InputControlWithPeer, AKeyStepArrivesUnderOurUserWithoutItsSyntheticFlag)
{
    SmartPtr<InputControlClientProxy> proxy = inputControl();
    ASSERT_TRUE(proxy);
    proxy->controlKeyboard(KeyboardAction(0x61, 0x61, true, true));
    proxy->controlKeyboard(KeyboardAction(cXK_Return, NOT_A_CHARACTER, false, false));
    EXPECT_EQ(next(), "ok controlKeyboardRequest " + TestPeer::encode(ownUser()) + " 1 97 97");
    EXPECT_EQ(
        next(), "ok controlKeyboardRequest " + TestPeer::encode(ownUser()) + " 0 65535 " + std::to_string(cXK_Return));
    EXPECT_EQ(proxy->getOwnUserId(), ownUser());
    EXPECT_EQ(proxy->getRequestingKeyboardUser(), ownUser());
    EXPECT_EQ(proxy->getRequestingMouseUser(), "");
}

struct MouseStep {
    uint64_t at;
    MODIFIERS modifiers;
    hx::Point position;
    int wheel;
    bool sent;
};

// Moves pass once in 30 ms; a change of the modifiers or a wheel step at once, restarting the
// interval; a repeat never, however late; the first request at the default (0, 0) never.
TEST_F(InputControlWithPeer, MouseRequestsAreThrottledAsTheyGo)
{
    SmartPtr<InputControlClientProxy> proxy = inputControl();
    ASSERT_TRUE(proxy);
    std::vector<MouseStep> const steps = {
        { 1000, rfbNone, { 0, 0 }, 0, false },
        { 1000, rfbNone, { 5, 5 }, 0, true },
        { 1010, rfbNone, { 6, 6 }, 0, false },
        { 1031, rfbNone, { 7, 7 }, 0, true },
        { 1032, rfbButton1MaskDown, { 7, 7 }, 0, true },
        { 1040, rfbButton1MaskDown, { 8, 8 }, 0, false },
        { 1061, rfbButton1MaskDown, { 8, 8 }, 0, false },
        { 1062, rfbButton1MaskDown, { 8, 8 }, 0, true },
        { 9000, rfbButton1MaskDown, { 8, 8 }, 0, false },
        { 9001, rfbButton1MaskDown, { 8, 8 }, 1, true },
        { 9002, rfbButton1MaskDown, { 9, 9 }, -1, true },
        { 9003, rfbButton1MaskUp, { 9, 9 }, 0, true },
    };
    std::vector<MouseAction> sent;
    for (MouseStep const& step : steps) {
        mNow = step.at;
        MouseAction action(step.modifiers, step.position, step.wheel);
        action.setComment("at " + std::to_string(step.at));
        proxy->controlMouse(action);
        if (step.sent)
            sent.push_back(action);
    }
    proxy->flushState();
    for (MouseAction const& action : sent)
        EXPECT_EQ(next(), mouseRequest(ownUser(), action));
    EXPECT_EQ(next(), "ok flushStateRequest " + TestPeer::encode(ownUser()));
}

// The requesting user is recorded before the throttle looks at the request.
TEST_F(InputControlWithPeer, ADroppedRequestStillNamesItsUser)
{
    SmartPtr<InputControlClientProxy> proxy = inputControl();
    ASSERT_TRUE(proxy);
    proxy->controlMouseRequest("first", rfbNone, { 3, 4 }, 0, "c", "");
    mNow = 1005;
    proxy->controlMouseRequest("second", rfbNone, { 5, 6 }, 0, "c", "");
    EXPECT_EQ(proxy->getRequestingMouseUser(), "second");
    proxy->flushStateRequest("third");
    EXPECT_EQ(next(), "ok controlMouseRequest first 0 3 4 0 c ");
    EXPECT_EQ(next(), "ok flushStateRequest third");
    EXPECT_EQ(proxy->getRequestingMouseUser(), "second");
}

// Requests that a viewer relayed through this proxy are withdrawn when its channel goes, both
// roles of one user by name; a channel that carried none withdraws nothing, and a local request
// outlives the viewer's channel going again.
TEST_F(InputControlWithPeer, ALostViewerChannelWithdrawsItsUsersRequests)
{
    SmartPtr<InputControlClientProxy> proxy = inputControl();
    ASSERT_TRUE(proxy);
    constexpr int cViewerChannel = 4711;
    std::vector<int32_t>& channels = sl::SerializationContext::GetSerializationContext()->mChannels;
    channels.push_back(cViewerChannel);
    proxy->controlMouseRequest("viewer", rfbNone, { 1, 1 }, 0, "c", "");
    proxy->controlKeyboardRequest("viewer", true, 0x62, 0x62);
    channels.pop_back();
    EXPECT_EQ(next(), "ok controlMouseRequest viewer 0 1 1 0 c ");
    EXPECT_EQ(next(), "ok controlKeyboardRequest viewer 1 98 98");

    proxy->onSubscriberDisconnected(cViewerChannel + 1, hx::sl_ConnectionClosed);
    proxy->onSubscriberDisconnected(cViewerChannel, hx::sl_ConnectionClosed);
    EXPECT_EQ(next(), "ok flushStateRequest viewer");
    EXPECT_EQ(next(), "ok flushStateRequest viewer");
    EXPECT_EQ(proxy->getRequestingMouseUser(), "");
    EXPECT_EQ(proxy->getRequestingKeyboardUser(), "");

    proxy->controlKeyboardRequest("local", true, 0x63, 0x63);
    proxy->onSubscriberDisconnected(cViewerChannel, hx::sl_ConnectionClosed);
    proxy->flushStateRequest("marker");
    EXPECT_EQ(next(), "ok controlKeyboardRequest local 1 99 99");
    EXPECT_EQ(next(), "ok flushStateRequest marker");
    EXPECT_EQ(proxy->getRequestingKeyboardUser(), "local");
}

// The home's events reach the proxy's signals; one that repeats the last pointer state without a
// wheel step is dropped whoever it names, and one naming our own user is marked synthetic.
TEST_F(InputControlWithPeer, TheHomesEventsReachTheSignals)
{
    SmartPtr<InputControlClientProxy> proxy = inputControl();
    ASSERT_TRUE(proxy);
    Heard heard(*proxy);
    std::string const own = TestPeer::encode(ownUser());
    ASSERT_EQ(mPeer->call("input-mouse-event home supporter 0 0 0 0 15"), "ok");
    ASSERT_EQ(mPeer->call("input-mouse-event home supporter 16 10 20 0 13"), "ok");
    ASSERT_EQ(mPeer->call("input-mouse-event home other 16 10 20 0 13"), "ok");
    ASSERT_EQ(mPeer->call("input-mouse-event home other 16 10 20 0 1"), "ok");
    ASSERT_EQ(mPeer->call("input-mouse-event home " + own + " 16 10 20 2 1"), "ok");

    struct Expected {
        MODIFIERS modifiers;
        hx::Point position;
        int wheel;
        MOUSE_SHAPE_NAME shape;
        bool synthetic;
    };
    std::vector<Expected> const expected = {
        { rfbButton1MaskDown, { 10, 20 }, 0, QX_HAND, false },
        { rfbButton1MaskDown, { 10, 20 }, 0, QX_IBEAM, false },
        { rfbButton1MaskDown, { 10, 20 }, 2, QX_IBEAM, true },
    };
    for (Expected const& want : expected) {
        std::optional<MouseAction> const got = heard.nextMouse();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->mModifiers, want.modifiers);
        EXPECT_EQ(got->mPos, want.position);
        EXPECT_EQ(got->mWheel, want.wheel);
        EXPECT_EQ(got->mShape, want.shape);
        EXPECT_EQ(got->mSynthetic, want.synthetic);
    }
    EXPECT_EQ(proxy->getMouseUserEvent(), ownUser());
    EXPECT_EQ(proxy->getMouse().mWheel, 2);

    ASSERT_EQ(mPeer->call("input-keyboard-event home supporter 1 97 97"), "ok");
    std::optional<KeyboardAction> const key = heard.nextKey();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->mX11, 0x61u);
    EXPECT_EQ(key->mUnicode, 0x61u);
    EXPECT_TRUE(key->mPressed);
    EXPECT_FALSE(key->mSynthetic);
    EXPECT_EQ(proxy->getKeyboardUserEvent(), "supporter");
}

// The pointer travels under "<login> (<host>)", throttled as the control is but without a wheel.
TEST_F(InputControlWithPeer, PointerMovesAreThrottledAndNameThePointingPerson)
{
    SmartPtr<PointerMouseClientProxy> proxy = pointerMouse();
    ASSERT_TRUE(proxy);
    std::string const person = hx::basic_service::GetUserName() + " (" + hx::basic_service::GetHostName() + ")";
    EXPECT_EQ(proxy->getUserDescr(), person);
    std::vector<MouseStep> const steps = {
        { 1000, rfbNone, { 0, 0 }, 0, false },
        { 1000, rfbNone, { 4, 2 }, 0, true },
        { 1010, rfbNone, { 5, 2 }, 0, false },
        { 1031, rfbNone, { 6, 2 }, 0, true },
        { 1032, rfbLShift, { 6, 2 }, 0, true },
        { 1033, rfbLShift, { 7, 2 }, 0, false },
        { 9000, rfbLShift, { 6, 2 }, 0, false },
        { 9000, rfbNone, { 6, 2 }, 0, true },
    };
    std::vector<MouseAction> sent;
    for (MouseStep const& step : steps) {
        mNow = step.at;
        MouseAction action(step.modifiers, step.position, 3);
        action.setComment("at " + std::to_string(step.at));
        proxy->pointerMouse(action);
        if (step.sent)
            sent.push_back(action);
    }
    for (MouseAction const& action : sent)
        EXPECT_EQ(next(),
            "ok pointerMouseRequest " + TestPeer::encode(person) + " " + std::to_string(action.mModifiers) + " "
                + std::to_string(action.mPos.x) + " " + std::to_string(action.mPos.y) + " "
                + TestPeer::encode(action.getCreationTime().ToISO8601_w_MS(true)) + " "
                + TestPeer::encode(action.getComment()));
}

} // namespace input_control_peer_test
