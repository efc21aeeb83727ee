// The four type stores side by side: what each stack can do (paint, record, serve, stream), the names
// and roles its classes declare and the wire names they travel under, the window-tree checks
// through each store's whole handler chain, references by path, and one script of the test peer
// relayed through each store's manager, made as the object-protocol endpoint makes its own, to a
// downstream subscriber, which must see the same calls and the same tree whatever layers the store
// stacks. The ThreadSanitizer build runs this too.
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

#include "mem/MemoryAtomList.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerializationContext.h"
#include "presentation/TypeRepository.h"
#include "presentation/XmlMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <list>
#include <map>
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

// Each kind's replicated layer and relaying layer: the names they declare and the one role bit each
// adds to what it inherits.
struct LayerPair {
    char const* kind;
    sl::TypeInfo const* remote;
    sl::TypeInfo const* relaying;
};

TYPED_TEST(WindowTypeStores, TheRelayingLayersAddTheProxyRoleAndTheListServesTheReplicaRoles)
{
    using S = TypeParam;
    std::array<LayerPair, 4> const layers = { {
        { "WindowManager", service::WindowManagerRMI<S>::getStaticTypeInfo(),
            service::WindowManagerProxy<S>::getStaticTypeInfo() },
        { "WindowEmfContent", service::WindowEmfContentRMI<S>::getStaticTypeInfo(),
            service::WindowEmfContentProxy<S>::getStaticTypeInfo() },
        { "WindowBmpContent", service::WindowBmpContentRMI<S>::getStaticTypeInfo(),
            service::WindowBmpContentProxy<S>::getStaticTypeInfo() },
        { "WindowNode", service::WindowNodeRMI<S>::getStaticTypeInfo(),
            service::WindowNodeProxy<S>::getStaticTypeInfo() },
    } };
    for (LayerPair const& layer : layers) {
        EXPECT_EQ(declaredName(layer.remote), std::string(layer.kind) + "RMI");
        EXPECT_EQ(declaredName(layer.relaying), std::string(layer.kind) + "Proxy");
        EXPECT_EQ(layer.relaying->mBaseClass, layer.remote) << layer.kind;
        EXPECT_EQ(traitOf(layer.remote) & (sl::IS_INTERFACE | sl::IS_PROXY), uint64_t(sl::IS_INTERFACE)) << layer.kind;
        EXPECT_EQ(traitOf(layer.relaying), traitOf(layer.remote) | sl::IS_PROXY) << layer.kind;
    }

    // Registered for the replica roles, as the object-protocol endpoint registers the live list, the
    // list names each kind's top class for the proxy role, and for proxy and client together exactly
    // where the top is a client too.
    StoreFacts const& f = this->mFacts;
    SmartPtr<sl::TypeRepository> types(new sl::TypeRepository());
    types->SetType(f.list(), sl::IS_PROXY | sl::IS_CLIENT);
    for (size_t i = 0; i < layers.size(); ++i) {
        sl::TypeInfo const* top = f.list()[i];
        EXPECT_EQ(types->GetType(layers[i].kind, sl::IS_PROXY), top) << layers[i].kind;
        bool const client = (traitOf(top) & sl::IS_CLIENT) != 0;
        EXPECT_EQ(types->GetType(layers[i].kind, sl::BehaviourTraitsConstants(sl::IS_PROXY | sl::IS_CLIENT)),
            client ? top : nullptr)
            << layers[i].kind;
    }
    // The manager, the one object an endpoint makes itself, is a client wherever a layer paints or
    // records.
    EXPECT_EQ((traitOf(f.list()[0]) & sl::IS_CLIENT) != 0, f.paints || f.records);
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

// ---- references by path

// Another store, whose node class is not this store's.
template <class S> using OtherStore = std::conditional_t<std::is_same_v<S, Live>, Plain, Live>;

// A call as a peer sends it, its arguments one XML value each, run where the objects live.
void callAsPeer(sl::IExternizable& target, sl::RPC_Server& server, char const* method, std::string const& values)
{
    std::string const text = "<Msg>\n" + values + "</Msg>";
    hx::mem::MemoryAtomList const xml(text.data(), uint32_t(text.size()));
    hx::mem::MemoryAtomList const binary;
    sl::XmlMessage reader;
    reader.Initialize(xml, binary, server.getTypeRepository());
    sl::SerializationContext* context = sl::SerializationContext::GetSerializationContext();
    context->PushCurrentRPC_Server(SmartPtr<sl::RPC_Server>(&server), false);
    target.localInvoke(method, reader);
    context->PopCurrentRPC_Server();
}

std::string referenceTo(char const* type, std::string const& path)
{
    return std::string("<Val type=\"") + type + "\" isComplex=\"true\" isRef=\"true\" val=\"" + path + "\"/>\n";
}

TYPED_TEST(WindowTypeStores, AReferenceByPathTakesOnlyAnObjectOfTheStoresOwnClass)
{
    using S = TypeParam;
    using Node = typename TestFixture::Node;
    hx::test::LogCapture capture;
    sl::RPC_Server::Holder holder("paths", false, false);
    sl::RPC_Server& server = *holder.get();
    server.getTypeRepository()->SetType(this->mFacts.list(), sl::IS_PROXY | sl::IS_CLIENT);
    std::map<std::string, SmartPtr<sl::IExternizable>> placed;
    auto place = [&](sl::IExternizable* object, std::string const& path) {
        placed[path] = SmartPtr<sl::IExternizable>(object);
        object->setUrpPath(path);
        EXPECT_TRUE(server.assignObject(object)) << path;
    };
    auto* const manager = new typename S::WindowManager();
    place(manager, "desk/manager");
    auto* const parent = new Node();
    place(parent, "desk/parent");
    for (char const* path : { "desk/child", "desk/root" })
        place(new Node(), path);
    place(new typename OtherStore<S>::WindowNode(), "desk/foreign");
    place(new typename S::WindowBmpContent(), "desk/content");
    place(new typename OtherStore<S>::WindowManager(), "desk/foreign manager");

    auto const childIs = [&](std::string const& path) {
        hx::threading::ScopedReadLock lock(parent);
        return !parent->children().empty() && parent->children().front().get() == placed[path].get();
    };
    auto const contentIs = [&](std::string const& path) {
        hx::threading::ScopedReadLock lock(parent);
        return parent->m_properties.mWindowContent && parent->m_properties.mWindowContent.get() == placed[path].get();
    };
    auto const desktopIs = [&](std::string const& path) {
        hx::threading::ScopedReadLock lock(manager);
        auto const found = manager->desktops().find("named");
        return found != manager->desktops().end() && found->second.mRootWindow.get() == placed[path].get();
    };
    auto const desktopValues = [](std::string const& path) {
        return "<Val type=\"xs:string\" val=\"named\"/>\n" + referenceTo("WindowNode", path)
            + "<Val type=\"xs:boolean\" val=\"false\"/>\n<Val val=\"0\"/>\n";
    };
    struct Row {
        char const* what;
        sl::IExternizable* target;
        char const* method;
        std::string values;
        std::string path;
        std::function<bool(std::string const&)> taken;
        char const* refusal; // null: taken
    };
    // Refusals first: each accepted row changes what the next one finds.
    std::vector<Row> const rows = {
        { "another store's node as child", parent, "OnAddChildEvent", referenceTo("WindowNode", "desk/foreign"),
            "desk/foreign", childIs, "window node refused an empty child" },
        { "a manager as child", parent, "OnAddChildEvent", referenceTo("WindowNode", "desk/manager"), "desk/manager",
            childIs, "window node refused an empty child" },
        { "another store's manager as child", parent, "OnAddChildEvent",
            referenceTo("WindowNode", "desk/foreign manager"), "desk/foreign manager", childIs,
            "window node refused an empty child" },
        { "a node as content", parent, "OnSetContentEvent", referenceTo("WindowContent", "desk/child"), "desk/child",
            contentIs, "window node refused an empty content" },
        { "another store's node as desktop root", manager, "OnAddDesktopEvent", desktopValues("desk/foreign"),
            "desk/foreign", desktopIs, "OnAddDesktopEvent refused for 'named'" },
        { "a content as desktop root", manager, "OnAddDesktopEvent", desktopValues("desk/content"), "desk/content",
            desktopIs, "OnAddDesktopEvent refused for 'named'" },
        { "our node as child", parent, "OnAddChildEvent", referenceTo("WindowNode", "desk/child"), "desk/child",
            childIs, nullptr },
        { "our content", parent, "OnSetContentEvent", referenceTo("WindowContent", "desk/content"), "desk/content",
            contentIs, nullptr },
        { "our node as desktop root", manager, "OnAddDesktopEvent", desktopValues("desk/root"), "desk/root", desktopIs,
            nullptr },
    };
    for (Row const& row : rows) {
        std::string const log
            = hx::test::LogCapture::loggedBy([&] { callAsPeer(*row.target, server, row.method, row.values); });
        EXPECT_EQ(row.taken(row.path), row.refusal == nullptr) << row.what;
        if (row.refusal) {
            EXPECT_NE(log.find(row.refusal), std::string::npos) << row.what << ": " << log;
        } else {
            EXPECT_EQ(log.find("refused"), std::string::npos) << row.what << ": " << log;
        }
    }
    for (auto const& [path, object] : placed)
        server.removeObject(object.get());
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

// The relaying replica as the object-protocol endpoint makes its own: by wire name from the store's
// list registered for the replica roles, as a proxy, and a client too where the store paints or
// records. As a proxy it answers a subscriber only once it follows its own home.
template <class S> SmartPtr<typename S::WindowManager> relayingReplica(sl::RPC_Server& server, StoreFacts const& f)
{
    server.getTypeRepository()->SetType(f.list(), sl::IS_PROXY | sl::IS_CLIENT);
    auto const roles
        = sl::BehaviourTraitsConstants(f.paints || f.records ? sl::IS_PROXY | sl::IS_CLIENT : sl::IS_PROXY);
    hx::ErrorID error = hx::NoError;
    SmartPtr<sl::IExternizable> made = server.Create(&error, cPath, "WindowManager", roles, sl::LifeCycleCfg {});
    EXPECT_EQ(error, hx::NoError);
    SmartPtr<typename S::WindowManager> replica(dynamic_cast<typename S::WindowManager*>(made.get()));
    EXPECT_TRUE(replica) << (made ? made->initTypeInfo()->mXmlName : std::string("nothing made"));
    if (replica) {
        EXPECT_EQ(replica->getWorkBehaviour(), roles);
    }
    return replica;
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
    std::unique_ptr<sl::RPC_Server::Holder> downstreamServer(new sl::RPC_Server::Holder("downstream", false, false));
    downstreamServer->get()->getTypeRepository()->SetType({ relay_tree_test::RelayManager::getStaticTypeInfo(),
        relay_tree_test::RelayNode::getStaticTypeInfo(), window_store_test::ListBmpContentRMI::getStaticTypeInfo() });
    hx::test::RpcChannels channels(*replicaServer->get(), "our transport");
    auto peer = std::make_unique<hx::test::TestPeer>(channels.listen());
    ASSERT_TRUE(peer->ready());
    ASSERT_EQ(peer->call("desktop-serve " + std::string(cPath)), "ok");
    SmartPtr<typename S::WindowManager> replica = relayingReplica<S>(*replicaServer->get(), this->mFacts);
    ASSERT_TRUE(replica);
    // The downstream subscriber asks while the replica may still be subscribing: it waits for the
    // replica's own state, or gets it at once, and is synchronised either way.
    auto link = std::make_unique<hx::test::TcpRpcLink>(*replicaServer->get(), *downstreamServer->get());
    ASSERT_EQ(replica->subscribe(channels.channelId(), sl::LifeCycleCfg()), hx::NoError);
    SmartPtr<relay_tree_test::RelayManager> downstream(new relay_tree_test::RelayManager());
    subscribe(*downstream, *downstreamServer->get(), link->connectingChannel());
    EXPECT_TRUE(hx::test::eventually([&] { return replica->mSubscribtionState.load() == cSynchronized; }))
        << replica->mSubscribtionState.load();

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
    std::vector<std::string> const initialState { "monitors 0", "view 0" };
    std::vector<std::string> expectedCalls = initialState;
    // Once its own home answers, a relay sends its state to every subscriber, old and new: one that
    // came between the relay's state and that answer hears the initial state's events again, whole
    // or in part, before any step. The state itself is checked by the dumps below.
    auto const calls = [&] {
        std::vector<std::string> seen = downstream->journal();
        if (seen.size() > initialState.size()) {
            // At most one more copy of the initial state, whole or in part.
            auto const again = seen.begin() + std::ptrdiff_t(initialState.size());
            auto const limit = seen.begin() + std::ptrdiff_t(std::min(seen.size(), 2 * initialState.size()));
            auto const steps = std::find_if(again, limit, [&](std::string const& call) {
                return std::find(initialState.begin(), initialState.end(), call) == initialState.end();
            });
            seen.erase(again, steps);
        }
        return seen;
    };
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
        EXPECT_TRUE(hx::test::eventually([&] { return calls() == expectedCalls; }))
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
