// The object-protocol endpoint on a thread of its own: its private server and six objects, the
// clipboard states' acceptance rule, the geometry it derives from the desktop replica, the
// recording rules, the posted failure of an address it cannot use, the operations that stay safe
// once its objects are gone, and the desktop of the test peer, a process of its own, reached over
// loopback.
#include "FakeNetworkConnection.h"
#include "ListeningPeer.h"
#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"
#include "hx_test/Peers.h"
#include "hx_test/RpcTestPeers.h"
#include "hx_test/Workers.h"

#include "applicationsharing/LocalWindowManagerInterface.h"
#include "applicationsharing/WindowManagerPainting.h"
#include "applicationsharing/WindowManagerProxy.h"
#include "applicationsharing/WindowManagerRecording.h"
#include "applicationsharing/WindowTypeStore.h"
#include "clipboard/ClipboardRMI.h"
#include "presentation/RPC_Server.h"
#include "recording/FlashRecorderServer.h"
#include "remoteAccess/urp/UrpRemoteAccessEndpoint.h"
#include "remote_control/InputControlClientProxy.h"
#include "remote_control/PointerMouseClientProxy.h"
#include "service/ServiceRepository.h"
#include "threading/MessageLoop.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace urp_endpoint_test {

using Endpoint = service::UrpRemoteAccessEndpoint;
using ClipboardState = Endpoint::ClipboardState;
using DesktopManager = service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy::WindowManager;

// The program's main loop on a thread of its own; the test runs its queued tasks when it likes.
struct MainLoop {
    // Both members exist before this body runs, and runOn waits for its task, so the loop is bound
    // to the worker thread by the time the constructor returns.
    MainLoop()
    {
        hx::test::runOn(thread, [this] {
            // The empty handler means a posted task wakes nobody: it stays queued until runTasks()
            // is called, which lets a test choose when main loop work happens.
            loop->installPostEvent([] {});
            loop->AssignCurrentForeignThread();
        });
    }
    ~MainLoop()
    {
        // The loop is ended on the thread it was assigned to. Because runOn waits, the worker has
        // let go of the loop before the delete below.
        hx::test::runOn(thread, [this] { loop->EndForAssignedThread(); });
        delete loop;
    }
    void runTasks()
    {
        // Triggered on the assigned thread, not on the caller's; when this returns, that round of
        // tasks has been run.
        hx::test::runOn(thread, [this] { loop->TriggerTasks(); });
    }
    // Owned by this struct and freed in the destructor. It is a plain pointer so that the loop can
    // be ended on its thread first and deleted afterwards.
    hx::MessageLoop* loop = new hx::MessageLoop;
    hx::test::Worker thread { "main loop" };
};

struct UrpEndpoint : testing::Test {
    // Network, repository and endpoint are made on the home thread, where the tests also call
    // them. The network must be registered before the endpoint is built, since the endpoint
    // receives the repository in its constructor.
    UrpEndpoint()
    {
        hx::test::runOn(home, [this] {
            network = new hx::test::FakeNetworkConnection();
            repository = std::make_unique<service::ServiceRepository>();
            repository->registerType(service::NetworkConnectionService::cServiceName, network);
            endpoint = std::make_unique<Endpoint>(*repository);
        });
    }
    // Torn down on the home thread in the reverse of the building order: the endpoint was given a
    // reference to the repository, so it goes first. The members are already empty when the
    // fixture's own destruction reaches them.
    ~UrpEndpoint() override
    {
        hx::test::runOn(home, [this] {
            endpoint.reset();
            repository.reset();
            network = nullptr;
        });
    }
    // Runs on the endpoint's thread and waits for it; the answer of `read`.
    template <class T> T on(std::function<T()> const& read)
    {
        // T needs a default value, so references cannot be returned this way. Callers name T
        // explicitly, because a lambda does not let the compiler deduce it through std::function.
        // The captures by reference hold because runOn waits.
        T value {};
        hx::test::runOn(home, [&] { value = read(); });
        return value;
    }
    // Queued behind whatever the endpoint posted before.
    void settle()
    {
        // The empty task has nothing to do; waiting for it is the point. Checks on work the
        // endpoint posts to its own thread need this call first, or they would read the state from
        // before that work.
        hx::test::runOn(home, [] {});
    }
    // Needs a live window manager, so it must not be used after onShutdownBegin(). A manager of
    // another type makes the reference cast throw std::bad_cast instead of yielding null.
    DesktopManager& desktop() { return dynamic_cast<DesktopManager&>(*endpoint->windowManager()); }
    // The endpoint's painting timer posts to the main loop: the loop must outlive the endpoint.
    MainLoop& startMainLoop() { return mainLoop.emplace(); }

    // Declared first and therefore destroyed last: members go in reverse order, so the home thread
    // has ended before the main loop disappears. Moving this line below the others would break
    // that.
    std::optional<MainLoop> mainLoop;
    hx::test::Worker home { "urp endpoint home" };
    SmartPtr<hx::test::FakeNetworkConnection> network;
    std::unique_ptr<service::ServiceRepository> repository;
    std::unique_ptr<Endpoint> endpoint;
};

TEST_F(UrpEndpoint, ConstructionMakesTheSixObjectsOfFixedNamesAndNothingElse)
{
    hx::test::runOn(home, [&] {
        sl::RPC_Server& server = *endpoint->rpcServer();
        for (char const* path :
            { "SystemClipboard", "ClipboardClient", "urpWndMngr", "urpInputControl", "PointerMouse", "Recorder" })
            EXPECT_TRUE(server.hasObject(path)) << path;
        // The check looks for the middle of the name, with this process's id in it; what stands
        // before it and the id that follows are left open.
        EXPECT_NE(server.getName().find("_client_pid_" + std::to_string(getpid()) + "_rnd_id_"), std::string::npos);
        EXPECT_NE(dynamic_cast<DesktopManager*>(endpoint->windowManager().get()), nullptr);
        // A relaying replica that is a client too: it subscribes, and serves only once synchronised.
        EXPECT_EQ(endpoint->windowManager()->getWorkBehaviour(), sl::IS_PROXY | sl::IS_CLIENT);
        EXPECT_NE(
            dynamic_cast<service::remote_control::InputControlClientProxy*>(endpoint->inputControl().get()), nullptr);
        EXPECT_NE(dynamic_cast<service::remote_control::PointerMouseClientProxy*>(endpoint->pointerMouseClient().get()),
            nullptr);
        EXPECT_NE(dynamic_cast<service::recording::FlashRecorderServer*>(endpoint->recorder().get()), nullptr);
        // A failed ASSERT returns from this lambda only, which is enough to keep the two
        // dereferences below from touching a null clipboard.
        ASSERT_TRUE(endpoint->localClipboard()->clipboard());
        ASSERT_TRUE(endpoint->remoteClipboard()->clipboard());
        EXPECT_TRUE(endpoint->localClipboard()->clipboard()->getWorkBehaviour() & sl::IS_SERVER);
        EXPECT_TRUE(endpoint->remoteClipboard()->clipboard()->getWorkBehaviour() & sl::IS_CLIENT);
        EXPECT_TRUE(endpoint->monitors().empty());
        EXPECT_TRUE(endpoint->virtualScreen().isNull());
        EXPECT_TRUE(endpoint->monitorRgn().isEmpty());
        EXPECT_TRUE(endpoint->isRecordable());
        EXPECT_FALSE(endpoint->isRecording());
        EXPECT_FALSE(endpoint->isPause());
        EXPECT_FALSE(endpoint->hasLocalClipboardChanged());
        EXPECT_FALSE(endpoint->hasRemoteClipboardChanged());
    });
}

// Own content is kept, content that names another object as its holder is not; a snapshot or a
// reset ends the change.
TEST_F(UrpEndpoint, EachClipboardStateKeepsOnlyContentItsObjectHoldsItself)
{
    hx::test::runOn(home, [&] {
        ClipboardState& local = *endpoint->localClipboard();
        ClipboardState& remote = *endpoint->remoteClipboard();
        SmartPtr<service::ClipboardRMI> const server = local.clipboard();
        SmartPtr<service::ClipboardRMI> const client = remote.clipboard();
        // Gives the remote object the path by which it can recognise its own content: the
        // reference built by hand further down carries this same path and is accepted.
        client->setUrpPath("SharedClipboard");
        service::ClipboardFormatList const text { service::ClipboardFormats::TEXT_FORMAT };

        // The server names itself as the holder, so number 7 and its formats are taken over and
        // count as a change.
        server->onChangedContentEvent(text, 7, server->createWeakReference());
        EXPECT_EQ(local.contentNumber(), 7u);
        EXPECT_EQ(local.formats(), text);
        EXPECT_TRUE(endpoint->hasLocalClipboardChanged());
        // A snapshot ends the change but keeps the content: the number is still 7 in the check
        // after the refused offer.
        endpoint->snapshotLocalClipboard();
        EXPECT_FALSE(endpoint->hasLocalClipboardChanged());

        // The remote content offered to the local server names the remote object.
        server->onChangedContentEvent(text, 8, client->createWeakReference());
        // Number 8 was refused as a whole: the state still says 7, and no new change is reported
        // after the snapshot.
        EXPECT_EQ(local.contentNumber(), 7u);
        EXPECT_FALSE(endpoint->hasLocalClipboardChanged());

        // This reference is not made by the client object; it has just the path in common with it.
        // Its acceptance shows that the holder is recognised by path, and the state then keeps
        // this very reference as its source.
        SmartPtr<sl::presentation::WeakReferenceData> origin(new sl::presentation::WeakReferenceData());
        origin->mResourcePath = "SharedClipboard";
        client->onChangedContentEvent(text, 3, origin);
        EXPECT_TRUE(endpoint->hasRemoteClipboardChanged());
        EXPECT_EQ(remote.source(), origin);
        // Our own offer, coming back through the remote side.
        client->onChangedContentEvent(text, 4, server->createWeakReference());
        // A missing reference names no holder and is refused like a foreign one. After offers 4
        // and 5 the number is still 3, so neither got through.
        client->onChangedContentEvent(text, 5, SmartPtr<sl::presentation::WeakReferenceData>());
        EXPECT_EQ(remote.contentNumber(), 3u);

        remote.disconnectAndReset();
        EXPECT_FALSE(endpoint->hasRemoteClipboardChanged());
        EXPECT_EQ(remote.contentNumber(), ClipboardState::cNone);
        EXPECT_TRUE(remote.formats().empty());
        EXPECT_FALSE(remote.source());
    });
}

// A destroyed state leaves its object's listeners: a later change reaches nobody.
TEST_F(UrpEndpoint, AClipboardStateLeavesItsObjectWhenDestroyed)
{
    hx::test::runOn(home, [&] {
        SmartPtr<service::ClipboardRMI> const server = endpoint->localClipboard()->clipboard();
        // The endpoint's own state already listens to this object, so the counts are compared with
        // the number found here and not with zero.
        size_t const before = server->mListeners.size();
        {
            // Constructing a state on an object subscribes it at once: the count rises by one, and
            // number 9 reaches it. The inner scope ends its life before the count is taken again.
            ClipboardState extra(server);
            EXPECT_EQ(server->mListeners.size(), before + 1);
            server->onChangedContentEvent({ "air:text" }, 9, server->createWeakReference());
            EXPECT_EQ(extra.contentNumber(), 9u);
        }
        EXPECT_EQ(server->mListeners.size(), before);
        ClipboardState cleared(server);
        // clear() unsubscribes and lets go of the object immediately, without waiting for
        // destruction. The count is back at its start while `cleared` is still alive.
        cleared.clear();
        EXPECT_FALSE(cleared.clipboard());
        EXPECT_EQ(server->mListeners.size(), before);
        EXPECT_FALSE(cleared.isConnected());
    });
}

// One case of the geometry test. The hx::Rect values are left, top, right, bottom with exclusive
// right and bottom edges, while the QRect values are x, y, width, height: { 1920, 0, 3200, 1024 }
// corresponds to QRect(1920, 0, 1280, 1024).
struct Geometry {
    char const* what;
    std::vector<hx::Rect> monitors;
    std::vector<hx::Rect> view;
    std::vector<QRect> expected;
    // The bounding rectangle of the expected monitors after clipping, not of the ones the desktop
    // reported; null when there are none.
    QRect virtualScreen;
};

TEST_F(UrpEndpoint, TheMonitorsAreThoseOfTheReplicaClippedToItsViewRegion)
{
    hx::Rect const a { 0, 0, 1920, 1080 };
    hx::Rect const b { 1920, 0, 3200, 1024 };
    // In "part of B in view" the view spans x 1000 to 2000 and y 0 to 500. A keeps 1000 to 1920,
    // which is 920 wide, and B keeps 1920 to 2000, which is 80 wide. In the first case B has
    // nothing in common with the view and drops out of the list entirely.
    std::vector<Geometry> const cases {
        { "view covers A only", { a, b }, { a }, { QRect(0, 0, 1920, 1080) }, QRect(0, 0, 1920, 1080) },
        { "no view: unclipped", { a, b }, {}, { QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024) },
            QRect(0, 0, 3200, 1080) },
        { "exclusive edges", { { 10, 20, 110, 70 } }, {}, { QRect(QPoint(10, 20), QPoint(109, 69)) },
            QRect(10, 20, 100, 50) },
        { "part of B in view", { a, b }, { { 1000, 0, 2000, 500 } },
            { QRect(1000, 0, 920, 500), QRect(1920, 0, 80, 500) }, QRect(1000, 0, 1000, 500) },
        { "none", {}, {}, {}, QRect() },
    };
    // Raised by the listener on the home thread, so the test reads it through on() or inside a
    // home task instead of directly.
    int geometryChanges = 0;
    struct Listener : hx::delegate::CallBack {
        int* count;
        void onGeometry() { ++*count; }
    } listener;
    listener.count = &geometryChanges;
    hx::test::runOn(home, [&] { endpoint->mGeometryChanged.connect(&listener, &Listener::onGeometry); });
    for (Geometry const& c : cases) {
        SCOPED_TRACE(c.what);
        int const before = on<int>([&] { return geometryChanges; });
        hx::test::runOn(home, [&] {
            std::vector<hx::Rect> monitors = c.monitors;
            hx::Region view;
            for (hx::Rect const& r : c.view)
                view.AddRect(r);
            desktop().onChangeResolutionEvent(monitors);
            // The view is sent even when it is empty, because the desktop is shared by the cases
            // and keeps its last region: without this, "no view" would still be clipped to the A
            // of the case before it.
            desktop().onChangeViewRegion(view);
        });
        // The changes are waited for before the checks, so that work the two events posted to the
        // home thread has been done.
        settle();
        hx::test::runOn(home, [&] {
            EXPECT_EQ(endpoint->monitors(), c.expected);
            EXPECT_EQ(endpoint->virtualScreen(), c.virtualScreen);
            QRegion united;
            for (QRect const& r : c.expected)
                united += r;
            EXPECT_EQ(endpoint->monitorRgn(), united);
            // One announcement per event, even when the event brings nothing new: in "exclusive
            // edges" the view goes from empty to empty and still counts.
            EXPECT_EQ(geometryChanges, before + 2);
        });
    }
    // The listener is a local that disappears before the endpoint does, so it must leave the
    // signal first, and does so on the thread where it was connected.
    hx::test::runOn(home, [&] { listener.disconnect_all(); });
}

TEST_F(UrpEndpoint, AChangedRegionIsAnnouncedOneRectangleAtATimeTopBandFirst)
{
    std::vector<QRect> announced;
    struct Listener : hx::delegate::CallBack {
        std::vector<QRect>* seen;
        void onSurface(QRect const& r) { seen->push_back(r); }
    } listener;
    listener.seen = &announced;
    hx::test::runOn(home, [&] {
        endpoint->mSurfaceChanged.connect(&listener, &Listener::onSurface);
        // The rectangles are added out of order on purpose. The expected sequence goes by top edge
        // and then by left edge: the one at y 0 first, then at y 100 the one at x 0 before the one
        // at x 300. The exclusive edges turn 300 to 400 into a width of 100.
        SmartPtr<hx::Region> region(new hx::Region());
        region->AddRect(hx::Rect { 300, 100, 400, 150 });
        region->AddRect(hx::Rect { 0, 100, 50, 150 });
        region->AddRect(hx::Rect { 0, 0, 10, 10 });
        endpoint->onInvalidRegionEvent(region);
        // Leaving in the same task means that only announcements made during onInvalidRegionEvent
        // itself are collected; anything posted for later would be missing from the result.
        listener.disconnect_all();
    });
    EXPECT_EQ(announced, (std::vector<QRect> { QRect(0, 0, 10, 10), QRect(0, 100, 50, 50), QRect(300, 100, 100, 50) }));
}

// Addresses the connection step cannot use fail after the call returns, and no connection is made.
TEST_F(UrpEndpoint, AnUnusableAddressFailsLaterWithInvalidServerAddress)
{
    struct Address {
        char const* server;
        char const* port;
    };
    // The four cases are an empty server, an empty port, port zero and a port that is not a
    // number.
    for (Address const& address : { Address { "", "4000" }, Address { "127.0.0.1", "" }, Address { "127.0.0.1", "0" },
             Address { "127.0.0.1", "x" } }) {
        SCOPED_TRACE(std::string(address.server) + " port '" + address.port + "'");
        // A valid URL is parsed first and the unusable part is set afterwards, so the case does
        // not depend on how the parser treats a malformed address.
        sl::Url url("urp://127.0.0.1:4000/urpWndMngr");
        url.setServer(address.server);
        url.setPortText(address.port);
        hx::test::LogCapture capture;
        std::string const logged = capture.loggedBy([&] {
            hx::test::runOn(home, [&] {
                endpoint->connectAppsharing(url, url);
                // This runs inside a home task, so a failure posted to the home thread cannot have
                // been handled yet; the zero timeout looks at what is already logged without
                // waiting.
                EXPECT_FALSE(hx::test::LogCapture::waitForLine("failed due to", 0));
                EXPECT_FALSE(endpoint->hasUrpConnection(url));
            });
            std::ostringstream invalid;
            invalid << "failed due to " << hx::sl_InvalidServerAddress;
            EXPECT_TRUE(hx::test::LogCapture::waitForLine(invalid.str(), 10000));
            hx::test::runOn(home, [&] {
                EXPECT_FALSE(endpoint->hasUrpConnection(url));
                // The URL is kept: the same call does nothing until everything is disconnected.
                endpoint->connectAppsharing(url, url);
                // Releases the kept URL, so the next address starts without leftovers from this
                // one.
                endpoint->disconnectAll();
            });
            // Still inside the capture: a second failure posted by the repeated call would be
            // logged here and counted below.
            settle();
        });
        // First and last occurrence being the same means the failure was logged once. Both would
        // also be equal if there were none, but the wait above already required one.
        EXPECT_EQ(logged.find("failed due to"), logged.rfind("failed due to")) << logged;
    }
}

// A clipboard connection that fails ends what both states knew.
TEST_F(UrpEndpoint, AFailedClipboardConnectResetsBothStates)
{
    hx::test::runOn(home, [&] {
        // set() puts content into a state directly. No holder is given here, yet the change
        // counts, unlike content without a holder that arrives through the object's event.
        endpoint->localClipboard()->set({ "air:text" }, 7, {});
        endpoint->remoteClipboard()->set({ "air:text" }, 8, {});
        EXPECT_TRUE(endpoint->hasLocalClipboardChanged());
        endpoint->connectClipboard(sl::Url("urp://:4000/SystemClipboard"));
        // The call itself leaves the states alone; the reset comes in a later task on the home
        // thread, which settle() waits for.
        EXPECT_TRUE(endpoint->hasLocalClipboardChanged());
    });
    settle();
    hx::test::runOn(home, [&] {
        EXPECT_FALSE(endpoint->hasLocalClipboardChanged());
        EXPECT_FALSE(endpoint->hasRemoteClipboardChanged());
        EXPECT_EQ(endpoint->localClipboard()->contentNumber(), ClipboardState::cNone);
        EXPECT_EQ(endpoint->remoteClipboard()->contentNumber(), ClipboardState::cNone);
    });
}

// The recorder records only while recording is wanted and the desktop is connected: without a
// connection a start leaves it prepared and paused.
TEST_F(UrpEndpoint, RecordingWaitsForTheDesktopConnection)
{
    std::string const movie = testing::TempDir() + "urp_endpoint_movie";
    // The pointer is fetched on the home thread but used from the test thread, so that waiting for
    // the recorder does not block the home thread. The endpoint keeps the recorder alive until the
    // fixture is torn down.
    auto* recorder = on<service::recording::FlashRecorderServer*>(
        [&] { return dynamic_cast<service::recording::FlashRecorderServer*>(endpoint->recorder().get()); });
    ASSERT_NE(recorder, nullptr);
    hx::test::runOn(home, [&] { endpoint->startRecording(movie, movie + "_player.swf"); });
    recorder->awaitPendingOperations();
    EXPECT_TRUE(on<bool>([&] { return endpoint->isPause(); }));
    EXPECT_FALSE(on<bool>([&] { return endpoint->isRecording(); }));
    // Resuming expresses the wish to record again, but the desktop is still not connected, so the
    // state must stay paused.
    hx::test::runOn(home, [&] { endpoint->resumeRecording(); });
    recorder->awaitPendingOperations();
    EXPECT_TRUE(on<bool>([&] { return endpoint->isPause(); }));
    // Stopping ends the prepared recording as well: afterwards the endpoint is neither recording
    // nor paused.
    hx::test::runOn(home, [&] { endpoint->stopRecording(); });
    recorder->awaitPendingOperations();
    EXPECT_FALSE(on<bool>([&] { return endpoint->isPause(); }));
    EXPECT_FALSE(on<bool>([&] { return endpoint->isRecording(); }));
}

// Once shutdown has begun every object is gone: each operation does nothing and answers empty.
TEST_F(UrpEndpoint, AfterShutdownEveryOperationIsSafeAndAnswersEmpty)
{
    hx::test::runOn(home, [&] {
        endpoint->onShutdownBegin();
        EXPECT_FALSE(endpoint->rpcServer());
        EXPECT_FALSE(endpoint->windowManager());
        sl::Url const url("urp://127.0.0.1:4000/urpWndMngr");
        service::remote_control::MouseAction const mouse;
        // The commands run one after the other in a single home task, including a start followed
        // by pause, resume and stop, and finally a second onShutdownBegin(), which must be
        // harmless after the first.
        std::vector<std::function<void()>> const commands {
            [&] { endpoint->connectAppsharing(url, url); },
            [&] { endpoint->connectClipboard(url); },
            [&] { endpoint->connectPointerMouse(url); },
            [&] { endpoint->disconnectAll(); },
            [&] { endpoint->controlKeyboard(service::remote_control::KeyboardAction()); },
            [&] { endpoint->controlMouse(mouse); },
            [&] { endpoint->pointerMouse(mouse); },
            [&] { endpoint->flushState(); },
            [&] { endpoint->startRecording("movie", "player"); },
            [&] { endpoint->pauseRecording(); },
            [&] { endpoint->resumeRecording(); },
            [&] { endpoint->stopRecording(); },
            [&] { endpoint->snapshotLocalClipboard(); },
            [&] { endpoint->offerLocalClipboardRemote(); },
            [&] { endpoint->offerRemoteClipboardLocal(); },
            [&] { endpoint->onShutdownBegin(); },
        };
        for (auto const& command : commands)
            command();
        EXPECT_FALSE(endpoint->image());
        EXPECT_FALSE(endpoint->isRecording());
        EXPECT_FALSE(endpoint->isPause());
        EXPECT_EQ(endpoint->getRecordingDurationMs(), 0u);
        EXPECT_EQ(endpoint->getRecordingSizeBytes(), 0u);
        EXPECT_FALSE(endpoint->hasLocalClipboardChanged());
        // The mouse event is a member of the endpoint itself and not of one of the released
        // objects, so callers still get a valid reference.
        EXPECT_EQ(&endpoint->getMouseEvent(), &endpoint->mMouseEvent);
    });
    // Lets anything the commands may have posted run while the endpoint still exists, so a late
    // task would show up in this test.
    settle();
}

sl::Url peerUrl(char const* host, int port, char const* path, std::string const& token)
{
    sl::Url url(std::string("urp://") + host + ":" + std::to_string(port) + "/" + path);
    url.setPassphrase(token);
    return url;
}

// The peer serves a desktop with two monitors; our replica shows them and the painted desktop,
// follows a change of monitors, and drops the connection the user closes.
TEST_F(UrpEndpoint, ShowsTheMonitorsOfTheTestPeersDesktopOverLoopback)
{
    // Started before the first connection, so the loop is there by the time the endpoint paints.
    MainLoop& mainLoop = startMainLoop();
    hx::test::ListeningPeer listening("127.0.0.1", "");
    ASSERT_NE(listening.port, 0);
    hx::test::TestPeer& peer = listening.peer;
    // The peer takes commands once its channel stands: the pointer mouse opens it, the desktop
    // then shares it.
    sl::Url const mouseUrl = peerUrl("127.0.0.1", listening.port, "PointerMouse", "");
    hx::test::runOn(home, [&] { endpoint->connectPointerMouse(mouseUrl); });
    // rfind with start position 0 looks only at the beginning of the line, so a result of 0 means
    // "starts with". This line must be taken before the first command, or it would be read where
    // an answer is expected.
    ASSERT_EQ(peer.nextLine().rfind("ready ", 0), 0u);
    // The desktop is served and given its monitors and view before the endpoint connects to it, so
    // the replica has something to synchronise with.
    ASSERT_EQ(peer.call("desktop-serve urpWndMngr"), "ok");
    ASSERT_EQ(peer.call("desktop-monitors 0,0,1920,1080 1920,0,3200,1024"), "ok");
    ASSERT_EQ(peer.call("desktop-view 0 0 3200 1080"), "ok");

    sl::Url const desktopUrl = peerUrl("127.0.0.1", listening.port, "urpWndMngr", "");
    sl::Url const inputUrl = peerUrl("127.0.0.1", listening.port, "urpInputControl", "");
    hx::test::runOn(home, [&] {
        endpoint->connectAppsharing(desktopUrl, inputUrl);
        EXPECT_TRUE(endpoint->hasUrpConnection(desktopUrl));
    });
    auto const monitors = [&] { return on<std::vector<QRect>>([&] { return endpoint->monitors(); }); };
    std::vector<QRect> const both { QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024) };
    // The replica fills from the peer asynchronously, so the monitors are polled. The second one
    // is reported with right edge 3200 and becomes 3200 - 1920 = 1280 wide.
    EXPECT_TRUE(hx::test::eventually([&] { return monitors() == both; }));
    EXPECT_EQ(on<QRect>([&] { return endpoint->virtualScreen(); }), QRect(0, 0, 3200, 1080));
    EXPECT_EQ(on<std::string>([&] { return endpoint->windowManager()->getUrpPath(); }), "urpWndMngr");

    ASSERT_EQ(peer.call("window-new root 0 0 3200 1080 0 desktop").rfind("ok ", 0), 0u);
    ASSERT_EQ(peer.call("desktop-add main root 8421504"), "ok");
    ASSERT_EQ(peer.call("desktop-select main"), "ok");
    // The peer's windows carry no fill of their own: what shows the painting is the image of the
    // desktop's size and every pixel of it announced as changed.
    struct Painted : hx::delegate::CallBack {
        QRegion region;
        void onSurface(QRect const& r) { region += r; }
    } painted;
    // The listener is in place before the main loop's tasks are first run, and the painting timer
    // depends on those tasks.
    hx::test::runOn(home, [&] { endpoint->mSurfaceChanged.connect(&painted, &Painted::onSurface); });
    QSize shown;
    EXPECT_TRUE(hx::test::eventually([&] {
        // Nothing else runs the main loop's tasks, so each attempt has to do it; without this line
        // the painting would not progress and the wait would run out.
        mainLoop.runTasks();
        std::shared_ptr<QImage> const image = on<std::shared_ptr<QImage>>([&] { return endpoint->image(); });
        shown = image ? image->size() : QSize();
        // The size is that of both monitors together: 1920 + 1280 wide and the taller height,
        // 1080. The collected region is read on the home thread because the listener adds to it
        // there.
        return shown == QSize(3200, 1080) && on<bool>([&] { return painted.region.contains(QRect(0, 0, 3200, 1080)); });
    })) << shown.width()
        << "x" << shown.height();
    hx::test::runOn(home, [&] { painted.disconnect_all(); });

    // The two commands arrive separately, so a state with the new monitor and the old view is
    // possible in between; polling for the final list tolerates it.
    ASSERT_EQ(peer.call("desktop-monitors 0,0,1280,1024"), "ok");
    ASSERT_EQ(peer.call("desktop-view 0 0 1280 1024"), "ok");
    EXPECT_TRUE(hx::test::eventually([&] { return monitors() == std::vector<QRect> { QRect(0, 0, 1280, 1024) }; }));

    hx::test::runOn(home, [&] { endpoint->disconnectAll(); });
    // The peer reports the closed connection on its own, without a command, which proves that the
    // disconnect reached the other process.
    EXPECT_EQ(peer.unsolicited().rfind("closed ", 0), 0u);
    EXPECT_TRUE(
        hx::test::eventually([&] { return !on<bool>([&] { return endpoint->hasUrpConnection(desktopUrl); }); }));
}

// How many pixels of the shown image differ from the expected picture, and the first of them.
std::string differenceFrom(std::shared_ptr<QImage> const& shown, QImage const& expected)
{
    // A missing image or a wrong size is answered before any pixel is read, since the loops use
    // the expected size for both pictures.
    if (!shown || shown->size() != expected.size())
        return "no image of the desktop's size";
    size_t differing = 0;
    std::ostringstream first;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            // The top byte is masked off on both sides, so only red, green and blue are compared.
            QRgb const seen = shown->pixel(x, y) & 0xFFFFFFu;
            QRgb const wanted = expected.pixel(x, y) & 0xFFFFFFu;
            // The counter is raised only for a differing pixel, and its old value is 0 just once,
            // so the position is recorded for the first difference in row order.
            if (seen != wanted && differing++ == 0)
                first << " first at " << x << "," << y << ": " << std::hex << seen << " for " << wanted;
        }
    }
    // An empty answer means the pictures match; the polling below relies on that.
    return differing == 0 ? std::string() : std::to_string(differing) + " pixels differ;" + first.str();
}

// The peer's windows, each filled with its colour, reach the image pixel for pixel: children at
// their parents' offsets and clipped to them; a later fill repaints the window.
TEST_F(UrpEndpoint, PaintsTheTestPeersWindowsInTheirFillColours)
{
    MainLoop& mainLoop = startMainLoop();
    hx::test::ListeningPeer listening("127.0.0.1", "");
    ASSERT_NE(listening.port, 0);
    hx::test::TestPeer& peer = listening.peer;
    hx::test::runOn(
        home, [&] { endpoint->connectPointerMouse(peerUrl("127.0.0.1", listening.port, "PointerMouse", "")); });
    ASSERT_EQ(peer.nextLine().rfind("ready ", 0), 0u);
    for (char const* command :
        { "desktop-serve urpWndMngr", "desktop-monitors 0,0,640,480", "desktop-view 0 0 640 480" })
        ASSERT_EQ(peer.call(command), "ok") << command;
    // A window as the peer is told to make it. A null parent marks the top one, which is attached
    // to the desktop by desktop-add instead of to another window.
    struct Window {
        char const* name;
        char const* parent;
        QRect place; // relative to the parent
        QRgb fill;
    };
    std::vector<Window> const windows {
        { "root", nullptr, QRect(0, 0, 640, 480), 0x404040 },
        { "left", "root", QRect(40, 30, 200, 150), 0xC02020 },
        { "right", "root", QRect(320, 200, 250, 200), 0x2080C0 },
        // Reaches past its parent's right and bottom edges.
        { "inner", "left", QRect(150, 100, 100, 100), 0x20C040 },
    };
    // Parents stand before their children in the list, because window-add names a parent that must
    // already exist at the peer.
    for (Window const& w : windows) {
        std::ostringstream made;
        made << "window-new " << w.name << " " << w.place.x() << " " << w.place.y() << " " << w.place.width() << " "
             << w.place.height() << " 0 " << w.name;
        ASSERT_EQ(peer.call(made.str()).rfind("ok ", 0), 0u) << made.str();
        ASSERT_EQ(peer.call(std::string("window-fill ") + w.name + " " + std::to_string(w.fill)), "ok") << w.name;
        if (w.parent) {
            ASSERT_EQ(peer.call(std::string("window-add ") + w.parent + " " + w.name), "ok") << w.name;
        }
    }
    // An unknown window is refused, and so is a colour beyond 24 bits: 16777216 is one more than
    // 0xFFFFFF. Neither refusal may disturb the fills already set, which the picture comparison
    // would show.
    EXPECT_EQ(peer.call("window-fill nobody 255").rfind("error ", 0), 0u);
    EXPECT_EQ(peer.call("window-fill left 16777216").rfind("error ", 0), 0u);
    ASSERT_EQ(peer.call("desktop-add main root 8421504"), "ok");
    ASSERT_EQ(peer.call("desktop-select main"), "ok");
    sl::Url const desktopUrl = peerUrl("127.0.0.1", listening.port, "urpWndMngr", "");
    // The windows are complete before this connect, so they come with the first synchronisation.
    // The desktop's URL also serves as the input URL, as this test sends no input.
    hx::test::runOn(home, [&] { endpoint->connectAppsharing(desktopUrl, desktopUrl); });

    QImage expected(640, 480, QImage::Format_RGB32);
    // QColor::fromRgb takes the colour as opaque and ignores the top byte, which is zero in these
    // fills.
    expected.fill(QColor::fromRgb(windows[0].fill));
    QPainter painter(&expected);
    painter.fillRect(QRect(40, 30, 200, 150), QColor::fromRgb(windows[1].fill));
    painter.fillRect(QRect(320, 200, 250, 200), QColor::fromRgb(windows[2].fill));
    // The inner window lies at 40 + 150 = 190 and 30 + 100 = 130. Its parent ends at x 240 and y
    // 180, so 50 by 50 of its 100 by 100 pixels remain visible.
    painter.fillRect(QRect(190, 130, 50, 50), QColor::fromRgb(windows[3].fill));
    // Kept outside the lambda so that a failed wait prints the difference of the last attempt.
    std::string difference;
    auto const matches = [&] {
        mainLoop.runTasks();
        difference = differenceFrom(on<std::shared_ptr<QImage>>([&] { return endpoint->image(); }), expected);
        return difference.empty();
    };
    EXPECT_TRUE(hx::test::eventually(matches)) << difference;

    ASSERT_EQ(peer.call("window-fill right 15790144"), "ok");
    // The right window overlaps neither the left one, which ends at x 240, nor its child, so
    // repainting its rectangle is enough to update the expected picture.
    painter.fillRect(QRect(320, 200, 250, 200), QColor::fromRgb(15790144));
    painter.end();
    EXPECT_TRUE(hx::test::eventually(matches)) << difference;
    hx::test::runOn(home, [&] { endpoint->disconnectAll(); });
}

// Another loopback address goes through SOCKS5 with the URL's passphrase as session token: the
// right one shows the desktop, a wrong one fails to the app-sharing failure and leaves no connection.
TEST_F(UrpEndpoint, AnotherAddressNeedsTheRightSessionToken)
{
    int const socksPort = hx::test::freePort();
    hx::test::Peer socks(
        { "microsocks", "-i", "127.0.0.1", "-p", std::to_string(socksPort), "-u", "tester", "-P", "s3cret" });
    // The proxy is a separate process that needs time to start; connecting before its port is open
    // would fail for the wrong reason.
    ASSERT_TRUE(hx::test::waitForPort(socksPort));
    // Set before the first connect and with the same login the proxy was started with, so that a
    // failure below comes from the session token and not from the proxy.
    hx::test::runOn(home, [&] {
        network->socks5 = hx::test::loopback(socksPort);
        network->socks5.setLogin("tester");
        network->socks5.setPassphrase("s3cret");
    });
    std::string const token = "the-session-token";
    hx::test::ListeningPeer listening("127.0.0.2", token);
    ASSERT_NE(listening.port, 0);

    sl::Url const wrong = peerUrl("127.0.0.2", listening.port, "urpWndMngr", "wrong-token");
    hx::test::LogCapture capture;
    capture.loggedBy([&] {
        hx::test::runOn(home, [&] { endpoint->connectAppsharing(wrong, wrong); });
        EXPECT_TRUE(
            hx::test::LogCapture::waitForLine("Logical connect to " + wrong.toString() + " failed due to", 30000));
    });
    EXPECT_TRUE(hx::test::eventually([&] { return !on<bool>([&] { return endpoint->hasUrpConnection(wrong); }); }));
    // The refused connection must not have brought in a desktop: the replica still has no
    // monitors.
    EXPECT_TRUE(on<std::vector<QRect>>([&] { return endpoint->monitors(); }).empty());

    // Clears what the failed attempt left behind, as a URL stays kept until everything is
    // disconnected, before the right token is tried.
    hx::test::runOn(home, [&] { endpoint->disconnectAll(); });
    sl::Url const mouse = peerUrl("127.0.0.2", listening.port, "PointerMouse", token);
    hx::test::runOn(home, [&] { endpoint->connectPointerMouse(mouse); });
    ASSERT_EQ(listening.peer.nextLine().rfind("ready ", 0), 0u);
    ASSERT_EQ(listening.peer.call("desktop-serve urpWndMngr"), "ok");
    // No view is sent here, so the monitor is expected unclipped at its full 800 by 600.
    ASSERT_EQ(listening.peer.call("desktop-monitors 0,0,800,600"), "ok");
    sl::Url const right = peerUrl("127.0.0.2", listening.port, "urpWndMngr", token);
    hx::test::runOn(home, [&] { endpoint->connectAppsharing(right, right); });
    EXPECT_TRUE(hx::test::eventually([&] {
        return on<std::vector<QRect>>([&] { return endpoint->monitors(); })
            == std::vector<QRect> { QRect(0, 0, 800, 600) };
    }));
}

} // namespace urp_endpoint_test
