// The four type stores side by side: what each stack can do (paint, record, serve, stream), the names
// its classes declare and the wire names they travel under, the window-tree checks through each
// store's whole handler chain, and one script of the test peer relayed through each store's
// manager to a downstream subscriber, which must see the same calls and the same tree whatever
// layers the store stacks. The ThreadSanitizer build runs this too.
#include "../RelayTreeTestClasses.h"

#include "applicationsharing/WindowBmpContentPainting.h"
#include "applicationsharing/WindowBmpContentProxy.h"
#include "applicationsharing/WindowBmpContentRecording.h"
#include "applicationsharing/WindowEmfContentPainting.h"
#include "applicationsharing/WindowEmfContentProxy.h"
#include "applicationsharing/WindowEmfContentRecording.h"
#include "applicationsharing/WindowManagerPainting.h"
#include "applicationsharing/WindowManagerProxy.h"
#include "applicationsharing/WindowManagerRecording.h"
#include "applicationsharing/WindowManagerTypeLists.h"
#include "applicationsharing/WindowNodePainting.h"
#include "applicationsharing/WindowNodeProxy.h"
#include "applicationsharing/WindowNodeRecording.h"
#include "applicationsharing/WindowTypeStore.h"

#include "hx_test/DesktopDump.h"
#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"
#include "hx_test/RpcChannels.h"
#include "hx_test/TcpRpcLink.h"
#include "hx_test/TestPeer.h"

#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"

#include <gtest/gtest.h>

#include <array>
#include <list>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace window_type_stores_test {

using Live = service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy;
using RecordingOnly = service::WindowTypeStore4Proxy_w_Recording_Proxy;
using PaintingOnly = service::WindowTypeStore4Proxy_w_Paint_Proxy;
using Plain = service::WindowTypeStore4Proxy;

// What a store's stacks can do and the XML names its four top classes declare, in the order of
// its type list (manager, EMF content, bitmap content, node).
struct StoreFacts {
    bool paints;
    bool records;
    std::array<char const*, 4> names;
    char const* managerParent;
    service::TypeInfoList const& (*list)();
};

template <class S> StoreFacts facts();

template <> StoreFacts facts<Live>()
{
    return { true, true,
        { "WindowManagerClient", "WindowEmfContentClient", "WindowBmpContentServer", "WindowNodeClient" },
        "WindowManagerClient", &service::GetWindowManagerStaticTypeInfo<Live> };
}

template <> StoreFacts facts<RecordingOnly>()
{
    return { false, true,
        { "WindowManagerClient", "WindowEmfContentClient", "WindowBmpContentServer", "WindowNodeClient" },
        "WindowManagerProxy", &service::WindowManager::GetProxy_w_Recording_StaticTypeInfo };
}

template <> StoreFacts facts<PaintingOnly>()
{
    return { true, false,
        { "WindowManagerClient", "WindowEmfContentClient", "WindowBmpContentClient", "WindowNodeClient" },
        "WindowManagerProxy", &service::WindowManager::GetProxy_w_Painting_StaticTypeInfo };
}

template <> StoreFacts facts<Plain>()
{
    return { false, false,
        { "WindowManagerProxy", "WindowEmfContentProxy", "WindowBmpContentProxy", "WindowNodeProxy" },
        "WindowManagerRMI", &service::WindowManager::GetProxy_StaticTypeInfo };
}

// The name a class declares; the type's XML name is the wire name made from it.
std::string const& declaredName(sl::TypeInfo const* type)
{
    return type->GetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName);
}

uint64_t traitOf(sl::TypeInfo const* type)
{
    return type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT);
}

template <class S> class WindowTypeStores : public ::testing::Test {
protected:
    using Manager = typename S::WindowManager;
    using Node = typename S::WindowNode;
    using NodePtr = SmartPtr<Node>;
    using Bmp = typename S::WindowBmpContent;
    using Emf = typename S::WindowEmfContent;

    StoreFacts const mFacts = facts<S>();
};

using Stores = ::testing::Types<Live, RecordingOnly, PaintingOnly, Plain>;
TYPED_TEST_SUITE(WindowTypeStores, Stores);

TYPED_TEST(WindowTypeStores, EachStackPaintsAndRecordsOnlyWithItsLayers)
{
    StoreFacts const& f = this->mFacts;
    hx::ErrorID const painting = f.paints ? hx::NoError : hx::dl_ServiceNotSupported;

    SmartPtr<typename TestFixture::Manager> manager(new typename TestFixture::Manager());
    EXPECT_EQ(manager->HasPaintingAbilities(), painting);
    EXPECT_EQ(manager->HasRecordingAbilities(), f.records);
    EXPECT_TRUE(manager->isServer());
    EXPECT_FALSE(manager->isClient());
    EXPECT_EQ(bool(manager->GetBitmap()), f.paints);
    manager->PausePaint(true);
    EXPECT_EQ(manager->IsPaintPausing(), f.paints);
    manager->PausePaint(false);

    // The stream-source face only where there is something to record, asked directly and through
    // the face every manager has.
    service::recording::RecordingStreamSourceLCI* face = nullptr;
    manager->getRecordingStreamSourceLCI(&face);
    EXPECT_EQ(face != nullptr, f.records);
    service::recording::RecordingStreamSourceLCI* again = nullptr;
    static_cast<service::LocalWindowManagerStreamSource&>(*manager).getRecordingStreamSourceLCI(&again);
    EXPECT_EQ(again, face);
    // Every stack serves, so every stack offers a stream.
    EXPECT_TRUE(manager->isStreamAvailable());

    // Without painting the shared default signals stand in: one object for every such manager.
    SmartPtr<typename TestFixture::Manager> other(new typename TestFixture::Manager());
    EXPECT_EQ(&manager->GetInvalidRegionEvent() == &other->GetInvalidRegionEvent(), !f.paints);
    EXPECT_EQ(&manager->GetReplaceBitmapEvent() == &other->GetReplaceBitmapEvent(), !f.paints);

    SmartPtr<service::WindowContentRMI> const contents[]
        = { SmartPtr<service::WindowContentRMI>(new typename TestFixture::Bmp()),
              SmartPtr<service::WindowContentRMI>(new typename TestFixture::Emf()) };
    for (SmartPtr<service::WindowContentRMI> const& content : contents) {
        EXPECT_EQ(content->HasPaintingAbilities(), painting);
        EXPECT_EQ(content->HasRecordingAbilities(), f.records);
    }
    // Only the bitmap content re-serves tiles of its own; the EMF proxy relays its calls.
    EXPECT_EQ(contents[0]->HasServerAbilities(), hx::NoError);
    EXPECT_EQ(contents[1]->HasServerAbilities(), hx::dl_ServiceNotSupported);
}

TYPED_TEST(WindowTypeStores, TheTypeListNamesTheTopClassesAndTheirWireNames)
{
    using S = TypeParam;
    StoreFacts const& f = this->mFacts;
    service::TypeInfoList const& list = f.list();
    EXPECT_EQ(&f.list(), &list);
    EXPECT_EQ(&service::GetWindowManagerStaticTypeInfo<S>(), &list);
    ASSERT_EQ(list.size(), 6u);
    std::array<sl::TypeInfo const*, 4> const tops
        = { S::WindowManager::getStaticTypeInfo(), S::WindowEmfContent::getStaticTypeInfo(),
              S::WindowBmpContent::getStaticTypeInfo(), S::WindowNode::getStaticTypeInfo() };
    // The wire name is the XML name with its role suffix stripped, the same in every store.
    std::array<char const*, 4> const wireNames
        = { "WindowManager", "WindowEmfContent", "WindowBmpContent", "WindowNode" };
    for (size_t i = 0; i < tops.size(); ++i) {
        EXPECT_EQ(list[i], tops[i]) << i;
        std::string const& declared = declaredName(list[i]);
        EXPECT_EQ(declared, f.names[i]) << i;
        std::string wire;
        std::string suffix;
        sl::IExternizable::splitObjectType(wire, suffix, declared);
        EXPECT_EQ(wire, wireNames[i]) << declared;
        EXPECT_EQ(list[i]->mXmlName, wire) << declared;
    }
    EXPECT_EQ(list[4], service::WindowProperties::getStaticTypeInfo());
    EXPECT_EQ(list[5], service::applicationsharing::ColorFilterUrpAdapter::getStaticTypeInfo());

    ASSERT_NE(list[0]->mBaseClass, nullptr);
    EXPECT_EQ(declaredName(list[0]->mBaseClass), f.managerParent);
    // The plain manager and node are no clients; every other store's are.
    EXPECT_EQ((traitOf(list[0]) & sl::IS_CLIENT) != 0, f.paints || f.records);
    EXPECT_EQ((traitOf(list[3]) & sl::IS_CLIENT) != 0, (!std::is_same_v<S, Plain>));

    // Registered, the list makes each kind's top class from its wire name.
    SmartPtr<sl::TypeRepository> types(new sl::TypeRepository());
    types->SetType(list);
    for (size_t i = 0; i < tops.size(); ++i) {
        auto const role = sl::BehaviourTraitsConstants(traitOf(tops[i]));
        SmartPtr<sl::ISerializable> made(types->Create(wireNames[i], role, "made", false, {}));
        auto const* object = dynamic_cast<sl::IExternizable const*>(made.get());
        ASSERT_NE(object, nullptr) << wireNames[i];
        EXPECT_EQ(object->initTypeInfo(), tops[i]) << wireNames[i];
    }
}

TYPED_TEST(WindowTypeStores, EmptyReferencesAndTooDeepTreesAreRefusedThroughTheWholeChain)
{
    using Node = typename TestFixture::Node;
    using NodePtr = typename TestFixture::NodePtr;
    hx::test::LogCapture capture;
    NodePtr root(new Node());
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        NodePtr empty;
        root->OnAddChildEvent(empty);
        std::list<NodePtr> list { NodePtr() };
        root->OnAddChildsEvent(list);
        SmartPtr<service::WindowContentRMI> none;
        root->OnSetContentEvent(none);
    });
    EXPECT_TRUE(root->children().empty());
    EXPECT_FALSE(root->m_properties.mWindowContent);
    EXPECT_NE(log.find("window node refused children"), std::string::npos) << log;
    EXPECT_NE(log.find("window node refused an empty content"), std::string::npos) << log;

    NodePtr deepRoot(new Node());
    NodePtr tip = deepRoot;
    for (int level = 1; level <= Node::cMaxDepth; ++level) {
        NodePtr next(new Node());
        tip->OnAddChildEvent(next);
        ASSERT_EQ(tip->children().size(), 1u) << level;
        ASSERT_EQ(next->depth(), level);
        tip = next;
    }
    NodePtr tooDeep(new Node());
    std::string const deepLog = hx::test::LogCapture::loggedBy([&] { tip->OnAddChildEvent(tooDeep); });
    EXPECT_TRUE(tip->children().empty());
    EXPECT_NE(deepLog.find("window node refused a child"), std::string::npos) << deepLog;
    // The deepest node still takes a content of its store.
    SmartPtr<service::WindowContentRMI> content(new typename TestFixture::Bmp());
    tip->OnSetContentEvent(content);
    EXPECT_EQ(tip->m_properties.mWindowContent.get(), content.get());
}

// ---- one peer script through each store's manager

constexpr uint32_t cSynchronized = sl::IExternizable::ROOT | sl::IExternizable::SYNCHRONIZED;
char const cPath[] = "urpWndMngr";

template <class M> void subscribe(M& manager, sl::RPC_Server& server, int channel)
{
    manager.configure(cPath, sl::IS_CLIENT, false, 0, 0);
    ASSERT_TRUE(server.assignObject(&manager));
    ASSERT_EQ(manager.subscribe(channel, sl::LifeCycleCfg()), hx::NoError);
    ASSERT_TRUE(hx::test::eventually([&] { return manager.mSubscribtionState.load() == cSynchronized; }))
        << manager.mSubscribtionState.load();
}

// The peer's commands of a step and the desktop calls the downstream subscriber is to get for it.
struct Step {
    std::vector<std::string> commands;
    std::vector<std::string> calls;
};

TYPED_TEST(WindowTypeStores, ThePeersScriptReachesTheDownstreamSubscriberAlike)
{
    using S = TypeParam;
    auto replicaServer = std::make_unique<sl::RPC_Server::Holder>("store", false, false);
    replicaServer->get()->getTypeRepository()->SetType(service::GetWindowManagerStaticTypeInfo<S>());
    std::unique_ptr<sl::RPC_Server::Holder> downstreamServer(new sl::RPC_Server::Holder("downstream", false, false));
    downstreamServer->get()->getTypeRepository()->SetType({ relay_tree_test::RelayManager::getStaticTypeInfo(),
        relay_tree_test::RelayNode::getStaticTypeInfo(), window_store_test::ListBmpContentRMI::getStaticTypeInfo() });
    hx::test::RpcChannels channels(*replicaServer->get(), "our transport");
    auto peer = std::make_unique<hx::test::TestPeer>(channels.listen());
    ASSERT_TRUE(peer->ready());
    ASSERT_EQ(peer->call("desktop-serve " + std::string(cPath)), "ok");
    SmartPtr<typename S::WindowManager> replica(new typename S::WindowManager());
    subscribe(*replica, *replicaServer->get(), channels.channelId());
    auto link = std::make_unique<hx::test::TcpRpcLink>(*replicaServer->get(), *downstreamServer->get());
    SmartPtr<relay_tree_test::RelayManager> downstream(new relay_tree_test::RelayManager());
    subscribe(*downstream, *downstreamServer->get(), link->connectingChannel());

    // No layer re-sends the output lock (new subscribers get it with the initial state): left out.
    std::vector<Step> const steps = {
        { { "desktop-monitors 0,0,1920,1080 1920,0,3200,1024" }, { "monitors 2" } },
        { { "desktop-view 0 0 3200 1080" }, { "view 1" } },
        { { "window-new root 0 0 3200 1080 0 desktop", "desktop-add main root 0" }, { "add main" } },
        { { "desktop-select main" }, { "select main" } },
        { { "window-new editor 10 20 600 400 2 editor", "window-add root editor" }, {} },
        { { "window-new dialog 50 50 200 100 0 dialog", "window-add editor dialog" }, {} },
        { { "window-new term 300 200 500 300 1 terminal", "window-add root term" }, {} },
        { { "window-move editor 400 300" }, {} },
        { { "window-zorder root term 5" }, {} },
        { { "window-state editor 4096 editor%20-%20saved" }, {} },
        { { "window-show dialog 4" }, {} },
        { { "desktop-select main" }, {} },
        { { "window-new still 0 0 10 10 0 pause", "desktop-add pause still 8421504" }, { "add pause" } },
        { { "window-remove root editor" }, {} },
        { { "desktop-remove main" }, { "remove main" } },
    };
    // First the initial state of a replica that holds nothing yet.
    std::vector<std::string> expectedCalls { "monitors 0", "view 0" };
    for (Step const& step : steps) {
        for (std::string const& command : step.commands)
            ASSERT_EQ(peer->call(command).substr(0, 2), "ok") << command;
        expectedCalls.insert(expectedCalls.end(), step.calls.begin(), step.calls.end());
        std::string const reply = peer->call("desktop-dump");
        ASSERT_EQ(reply.substr(0, 3), "ok ") << reply;
        std::string const expected = hx::test::TestPeer::decode(reply.substr(3));
        EXPECT_TRUE(hx::test::eventually([&] { return hx::test::desktopDump(*downstream) == expected; }))
            << step.commands.back() << "\nexpected:\n"
            << expected << "got:\n"
            << hx::test::desktopDump(*downstream);
        EXPECT_TRUE(hx::test::eventually([&] { return downstream->journal() == expectedCalls; }))
            << step.commands.back() << ": " << ::testing::PrintToString(downstream->journal());
    }
    EXPECT_EQ(hx::test::desktopDump(*replica), hx::test::desktopDump(*downstream));

    // The plain store's node re-sends before it takes its own lock; the layers above painting or
    // recording hold it around the whole chain, so there the call goes on once the lock is free.
    SmartPtr<typename S::WindowNode> still;
    {
        hx::threading::ScopedReadLock lock(replica.get());
        still = replica->desktops().at("pause").mRootWindow;
    }
    ASSERT_TRUE(still);
    std::string moved;
    {
        hx::threading::ScopedReadLock hold(still.get());
        ASSERT_EQ(peer->call("window-move still 5 5").substr(0, 2), "ok");
        std::string const reply = peer->call("desktop-dump");
        ASSERT_EQ(reply.substr(0, 3), "ok ") << reply;
        moved = hx::test::TestPeer::decode(reply.substr(3));
        if (std::is_same_v<S, Plain>) {
            EXPECT_TRUE(hx::test::eventually([&] { return hx::test::desktopDump(*downstream) == moved; }))
                << hx::test::desktopDump(*downstream);
        }
    }
    EXPECT_TRUE(hx::test::eventually([&] { return hx::test::desktopDump(*downstream) == moved; }))
        << hx::test::desktopDump(*downstream);
    EXPECT_TRUE(hx::test::eventually([&] { return hx::test::desktopDump(*replica) == moved; }));
    link.reset();
    peer.reset();
    channels.end();
}

} // namespace window_type_stores_test
