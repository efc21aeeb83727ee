// The local face of a shared desktop: its description and private local call, the defaults of a
// desktop that is only viewed, the subscription-state signal, the recording-stream face on a
// server with a probe channel, and the type list of a store built once under the type lock.
#include "applicationsharing/LocalWindowManagerInterface.h"
#include "applicationsharing/WindowContentRMI.h"
#include "applicationsharing/WindowTypeStore.h"

#include "hx_test/ConnectorProbe.h"
#include "hx_test/LogCapture.h"

#include "Reflection.h"
#include "graphic/Bitmap.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeCreation.h"
#include "transport/SourceSinkConnector.h"

#include <gtest/gtest.h>

#include <list>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace window_manager_interface_test {

using service::LocalWindowManagerInterface;

// A desktop with only the interface's defaults and the stream-source face; it serves when told.
class ViewedDesktop : public service::LocalWindowManagerStreamSource {
    SL_REMOTE_REFLECTION(ViewedDesktop, LocalWindowManagerInterface)

public:
    bool equals(LocalWindowManagerInterface const& other) const override { return &other == this; }
    bool isServer() const override { return mServes; }
    bool mServes = false;
};

void ViewedDesktop::reflectionSetup(sl::TypeInfo* type)
{
    SL_METHOD(type, ViewedDesktop, getRecordingStreamSourceLCI, sl::PRIVATE);
}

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

// Stand-ins for the four kinds a store names.
class ListNode : public service::LocalWindowNodeInterface {
    SL_REMOTE_REFLECTION(ListNode, sl::IExternizable)

public:
    std::ostream& operator<<(std::ostream& out) const override { return out; }
};

void ListNode::reflectionSetup(sl::TypeInfo*)
{
}

class ListEmfContentRMI : public service::WindowContentRMI {
    SL_REMOTE_REFLECTION(ListEmfContentRMI, service::WindowContentRMI)
};

void ListEmfContentRMI::reflectionSetup(sl::TypeInfo*)
{
}

class ListBmpContentRMI : public service::WindowContentRMI {
    SL_REMOTE_REFLECTION(ListBmpContentRMI, service::WindowContentRMI)
};

void ListBmpContentRMI::reflectionSetup(sl::TypeInfo*)
{
}

struct ListStore {
    using WindowManager = ViewedDesktop;
    using WindowEmfContent = ListEmfContentRMI;
    using WindowBmpContent = ListBmpContentRMI;
    using WindowNode = ListNode;
};

// Distinct stores, each with a list of its own that no other test has built.
template <int N> struct FreshStore : ListStore {
};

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

TEST(WindowTypeStore, ThreadsAskingAtOnceGetOneList)
{
    std::vector<service::TypeInfoList const*> seen(8, nullptr);
    std::vector<std::thread> askers;
    for (size_t i = 0; i < seen.size(); ++i)
        askers.emplace_back([&seen, i] { seen[i] = &service::GetWindowManagerStaticTypeInfo<FreshStore<1>>(); });
    for (std::thread& asker : askers)
        asker.join();
    for (service::TypeInfoList const* list : seen) {
        EXPECT_EQ(list, seen[0]);
        EXPECT_EQ(list->size(), 6u);
    }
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

} // namespace window_manager_interface_test
