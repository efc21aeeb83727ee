// The local face of a shared desktop: its description and private local call, the defaults of a
// desktop that is only viewed, the subscription-state signal, the recording-stream face on a
// server with a probe channel, and the type list of a store built once under the type lock.
#include "WindowStoreTestClasses.h"

#include "hx_test/ConnectorProbe.h"
#include "hx_test/LogCapture.h"

#include "Reflection.h"
#include "graphic/Bitmap.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeCreation.h"
#include "presentation/TypeRepository.h"
#include "transport/SourceSinkConnector.h"

#include <gtest/gtest.h>

#include <list>
#include <pthread.h>
#include <string>
#include <vector>

namespace window_manager_interface_test {

using namespace window_store_test;

// Counts the emissions of a parameterless signal.
class Counter : public hx::delegate::CallBack {
public:
    explicit Counter(hx::delegate::signal0<>& signal) { signal.connect(this, &Counter::hit); }
    ~Counter() override { disconnect_all(); }
    void hit() { ++mHits; }
    int mHits = 0;
};

TEST(LocalWindowManagerInterface, TheDescriptionIsASystemTypeThatCannotBeCreated)
{
    sl::TypeInfo const* type = LocalWindowManagerInterface::getStaticTypeInfo();
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->GetXmlName_c_str(), "LocalWindowManagerInterface");
    EXPECT_EQ(type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT) & sl::IS_SYSTEM, uint64_t(sl::IS_SYSTEM));
    sl::MethodInfo const* method = type->GetMethod("getLocalWindowManagerInterface");
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->mAttributes & sl::PRIVATE, sl::PRIVATE);
    EXPECT_EQ(type->Create("desk", sl::IS_CLIENT, false, sl::LifeCycleCfg()), nullptr);
    EXPECT_EQ(ViewedDesktop::getStaticTypeInfo()->mBaseClass, type);
}

TEST(LocalWindowManagerInterface, AViewedDesktopAnswersWithTheDefaults)
{
    SmartPtr<ViewedDesktop> desk(new ViewedDesktop());
    LocalWindowManagerInterface& face = *desk;
    EXPECT_FALSE(face.isClient());
    EXPECT_EQ(face.HasPaintingAbilities(), hx::dl_ServiceNotSupported);
    EXPECT_FALSE(face.GetBitmap());
    EXPECT_EQ(face.getViewOffset().x, 0);
    EXPECT_EQ(face.getViewOffset().y, 0);
    EXPECT_EQ(face.GetRootLayer(), nullptr);
    EXPECT_FALSE(face.IsPaintPausing());
    face.PausePaint(true);
    EXPECT_FALSE(face.IsPaintPausing());
    EXPECT_FALSE(face.HasCapturingAbilities());
    EXPECT_EQ(face.ActivateVisualGrabbing(true), 0);
    EXPECT_EQ(face.PauseVisualGrabbing(true), 0);
    EXPECT_FALSE(face.IsGrabbing());
    EXPECT_FALSE(face.IsGrabbingPausing());
    EXPECT_FALSE(face.IsGrabbingPausingByUser());
    EXPECT_EQ(face.getVisibleMonitorRegion().NumRects(), 0);
    EXPECT_TRUE(face.getMonitorList().empty());
    face.SetVisibleMonitorRegion(hx::Region(hx::Rect { 0, 0, 10, 10 }));
    EXPECT_EQ(face.getVisibleMonitorRegion().NumRects(), 0);
    EXPECT_EQ(face.GetCapturingWindowEvent(), nullptr);
    std::list<unsigned int> windows { 7 };
    face.GetWindowList(windows);
    EXPECT_EQ(windows, std::list<unsigned int> { 7 });
    EXPECT_FALSE(face.GetWindowFromPos(service::SHOW_CONTENT, hx::Point { 1, 1 }));
    EXPECT_FALSE(face.GetWindowNode(1));
    EXPECT_FALSE(face.HasRecordingAbilities());
    EXPECT_FALSE(face.isServer());
    EXPECT_EQ(face.GetSystemCapturing(), nullptr);
    EXPECT_FALSE(LocalWindowManagerInterface::gShowingUpdates);

    SmartPtr<hx::Bitmap> bitmap(new hx::Bitmap(2, 2, false, false));
    bitmap->row(0)[0] = 0x123456;
    face.Paint(*bitmap, 0);
    face.OnPaintMouse(service::remote_control::MouseAction());
    EXPECT_EQ(bitmap->row(0)[0], 0x123456u);
}

TEST(LocalWindowManagerInterface, TheDefaultEventsAreOneSignalEach)
{
    SmartPtr<ViewedDesktop> one(new ViewedDesktop());
    SmartPtr<ViewedDesktop> two(new ViewedDesktop());
    EXPECT_EQ(&one->GetReplaceBitmapEvent(), &one->GetReplaceBitmapEvent());
    EXPECT_EQ(&one->GetReplaceBitmapEvent(), &two->GetReplaceBitmapEvent());
    EXPECT_EQ(&one->GetInvalidRegionEvent(), &two->GetInvalidRegionEvent());
    EXPECT_EQ(&one->getChangedViewEvent(), &two->getChangedViewEvent());
    EXPECT_NE(static_cast<void*>(&one->getChangedViewEvent()), static_cast<void*>(&one->GetInvalidRegionEvent()));
    // The subscription-state signal is the object's own.
    EXPECT_EQ(&one->getSubscribtionStateChangeEvent(), &one->getSubscribtionStateChangeEvent());
    EXPECT_NE(&one->getSubscribtionStateChangeEvent(), &two->getSubscribtionStateChangeEvent());
}

TEST(LocalWindowManagerInterface, TheHomeComingAndGoingIsSignalled)
{
    SmartPtr<ViewedDesktop> desk(new ViewedDesktop());
    Counter counter(desk->getSubscribtionStateChangeEvent());
    desk->onObjectHomeConnected();
    EXPECT_EQ(counter.mHits, 1);
    desk->onObjectHomeDisconnected(hx::sl_TimeOut);
    EXPECT_EQ(counter.mHits, 2);
}

// One server holding the desktop, a probe channel on it playing a peer or a recorder.
class DesktopOnServer : public ::testing::Test {
protected:
    DesktopOnServer()
        : mServer("desktop", false, false)
        , mDesk(new ViewedDesktop())
    {
        sl::SourceSinkConnector::connect(*mServer.get(), mProbe);
        mDesk->setUrpPath("urpWndMngr");
        EXPECT_TRUE(mServer->assignObject(mDesk.get()));
    }
    ~DesktopOnServer() override { sl::SourceSinkConnector::disconnect(*mServer.get(), mProbe); }

    int channel() const { return mProbe.connectorId(); }

    sl::RPC_Server::Holder mServer;
    hx::test::ConnectorProbe mProbe { sl::ConnectorBehaviour(4) };
    SmartPtr<ViewedDesktop> mDesk;
};

TEST_F(DesktopOnServer, TheLocalCallYieldsTheObjectAndIsNeverSent)
{
    LocalWindowManagerInterface* found = nullptr;
    LocalWindowManagerInterface** out = &found;
    EXPECT_EQ(mDesk->rawInvokeWith("getLocalWindowManagerInterface", out), hx::NoError);
    EXPECT_EQ(found, mDesk.get());

    hx::test::LogCapture capture;
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        LocalWindowManagerInterface* none = nullptr;
        mDesk->remoteInvoke(
            sl::AddressLabel(channel()), &LocalWindowManagerInterface::getLocalWindowManagerInterface, &none);
    });
    EXPECT_NE(log.find("prevent calling a private method remotly: 'getLocalWindowManagerInterface'"), std::string::npos)
        << log;
    for (std::string const& text : mProbe.texts())
        EXPECT_EQ(text.find("getLocalWindowManagerInterface"), std::string::npos) << text;
}

TEST_F(DesktopOnServer, ARecordingIsASubscriberThatPauseEndsAndResumeStartsAgain)
{
    service::recording::RecordingStreamSourceLCI* stream = nullptr;
    ASSERT_EQ(service::recording::RecordingStreamSourceHelperRMI::find(*mDesk, stream), hx::NoError);
    ASSERT_EQ(stream, static_cast<service::recording::RecordingStreamSourceLCI*>(mDesk.get()));
    stream->pause(channel(), false);
    EXPECT_TRUE(stream->isRecording(channel()));
    stream->pause(channel(), true);
    EXPECT_FALSE(stream->isRecording(channel()));
    stream->start(channel());
    EXPECT_TRUE(stream->isRecording(channel()));
    stream->stop(channel());
    EXPECT_FALSE(stream->isRecording(channel()));
}

TEST_F(DesktopOnServer, ADesktopThatServesAlwaysOffersAStream)
{
    mDesk->setWorkBehaviour(sl::IS_CLIENT);
    EXPECT_FALSE(mDesk->isStreamAvailable());
    mDesk->mServes = true;
    EXPECT_TRUE(mDesk->isStreamAvailable());
}

TEST(WindowTypeStore, AStoresListHoldsItsFourKindsThenTheRecordAndTheFilter)
{
    service::TypeInfoList const& list = service::GetWindowManagerStaticTypeInfo<ListStore>();
    service::TypeInfoList const expected = { ViewedDesktop::getStaticTypeInfo(), ListEmfContentRMI::getStaticTypeInfo(),
        ListBmpContentRMI::getStaticTypeInfo(), ListNode::getStaticTypeInfo(),
        service::WindowProperties::getStaticTypeInfo(),
        service::applicationsharing::ColorFilterUrpAdapter::getStaticTypeInfo() };
    EXPECT_EQ(list, expected);
    EXPECT_EQ(&service::GetWindowManagerStaticTypeInfo<ListStore>(), &list);
    for (sl::TypeInfo const* type : list)
        EXPECT_NE(type, nullptr);
}

// A thread that reads under the type lock may ask for a list not built yet; it holds its read
// lock again afterwards.
TEST(WindowTypeStore, AReaderOfTheTypeLockCanBuildAList)
{
    ASSERT_TRUE(sl::gCreateTypeLock.acquire_read());
    service::TypeInfoList const& list = service::GetWindowManagerStaticTypeInfo<FreshStore<2>>();
    EXPECT_EQ(list.size(), 6u);
    EXPECT_EQ(sl::gCreateTypeLock.FindThread_locked(pthread_self()), 0);
    sl::gCreateTypeLock.release_read();
    EXPECT_EQ(sl::gCreateTypeLock.FindThread_locked(pthread_self()), -1);
}

// The layers of a stack declare suffixed XML names; on the wire every layer is the kind's name.
TEST(WindowTypeStore, EveryLayerOfAKindTravelsUnderTheKindsName)
{
    struct Row {
        sl::TypeInfo const* type;
        char const* wire;
        uint64_t roles;
    };
    std::vector<Row> const rows = {
        { StackManagerRMI<StackStore>::getStaticTypeInfo(), "WindowManager", sl::IS_SYSTEM | sl::IS_INTERFACE },
        { StackManagerProxy<StackStore>::getStaticTypeInfo(), "WindowManager",
            sl::IS_SYSTEM | sl::IS_INTERFACE | sl::IS_PROXY },
        { StackStore::WindowManager::getStaticTypeInfo(), "WindowManager",
            sl::IS_SYSTEM | sl::IS_INTERFACE | sl::IS_PROXY | sl::IS_CLIENT },
        { StackNodeRMI<StackStore>::getStaticTypeInfo(), "WindowNode", sl::IS_SYSTEM | sl::IS_INTERFACE },
        { StackNodeProxy<StackStore>::getStaticTypeInfo(), "WindowNode",
            sl::IS_SYSTEM | sl::IS_INTERFACE | sl::IS_PROXY },
        { StackStore::WindowNode::getStaticTypeInfo(), "WindowNode",
            sl::IS_SYSTEM | sl::IS_INTERFACE | sl::IS_PROXY | sl::IS_CLIENT },
    };
    for (Row const& row : rows) {
        ASSERT_NE(row.type, nullptr);
        EXPECT_STREQ(row.type->GetXmlName_c_str(), row.wire);
        EXPECT_EQ(row.type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT) & 0x3E, row.roles)
            << row.type->GetCppName();
    }
    EXPECT_EQ(
        StackStore::WindowManager::getStaticTypeInfo()->mBaseClass, StackManagerProxy<StackStore>::getStaticTypeInfo());
}

// Registered as the endpoint registers the live list, "WindowManager" in the replica roles makes
// the whole stack, configured with the name asked for.
TEST(WindowTypeStore, ARegisteredListCreatesTheTopClassOfEachKind)
{
    SmartPtr<sl::TypeRepository> types(new sl::TypeRepository());
    types->SetType(service::GetWindowManagerStaticTypeInfo<StackStore>(), sl::IS_PROXY | sl::IS_CLIENT);
    auto const replica = sl::BehaviourTraitsConstants(sl::IS_PROXY | sl::IS_CLIENT);

    SmartPtr<sl::ISerializable> manager(types->Create("WindowManager", replica, "urpWndMngr", false, {}));
    auto* desk = dynamic_cast<StackStore::WindowManager*>(manager.get());
    ASSERT_NE(desk, nullptr);
    EXPECT_EQ(desk->getInstanceName(), "urpWndMngr");
    LocalWindowManagerInterface* face = nullptr;
    LocalWindowManagerInterface** out = &face;
    EXPECT_EQ(desk->rawInvokeWith("getLocalWindowManagerInterface", out), hx::NoError);
    EXPECT_EQ(face, desk);
    // Its relaying layer serves, so a stream is always available.
    EXPECT_TRUE(desk->isStreamAvailable());

    SmartPtr<sl::ISerializable> node(types->Create("WindowNode", replica, "node", false, {}));
    EXPECT_NE(dynamic_cast<StackStore::WindowNode*>(node.get()), nullptr);
    EXPECT_EQ(types->Create("LocalWindowManagerInterface", replica, "none", false, {}), nullptr);
}

} // namespace window_manager_interface_test
