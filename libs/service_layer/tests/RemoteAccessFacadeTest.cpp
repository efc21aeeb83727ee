// The remote-access facade over scripted endpoints that its client services hand out: which
// endpoint a URL's scheme selects, what the other one is told, the order of the announcements of a
// switch, the forwarding (and its absence while nothing is selected) and the recording that always
// goes to the object-protocol endpoint; the client service's warning about facades still alive.
#include "hx_test/LogCapture.h"
#include "hx_test/Workers.h"

#include "delegate/CallBack.h"
#include "remoteAccess/ClientServices.h"
#include "remoteAccess/RemoteAccessClientService.h"
#include "remoteAccess/RemoteAccessEndpoint.h"
#include "remoteAccess/rdp/RdpClientServiceImpl.h"
#include "remoteAccess/rdp/RdpRemoteAccessEndpoint.h"
#include "remoteAccess/urp/UrpClientServiceImpl.h"
#include "remoteAccess/urp/UrpRemoteAccessEndpoint.h"
#include "remoteAccess/vnc/VncClientServiceImpl.h"
#include "remoteAccess/vnc/VncRemoteAccessEndpoint.h"
#include "service/ServiceRepository.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace remote_access_facade_test {

using Journal = std::vector<std::string>;
using service::remote_control::KeyboardAction;
using service::remote_control::MouseAction;

std::string rectText(QRect const& rect)
{
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + std::to_string(rect.width()) + "x"
        + std::to_string(rect.height());
}

// An endpoint that writes every call, prefixed with its name, into the test's journal and shows
// one monitor of a size of its own.
class ScriptedEndpoint : public service::IRemoteAccessEndpoint {
public:
    ScriptedEndpoint(std::string name, Journal& journal, QRect screen)
        : mName(std::move(name))
        , mJournal(journal)
        , mMonitors { screen }
        , mScreen(screen)
        , mRegion(screen)
        , mImage(std::make_shared<QImage>(screen.size(), QImage::Format_RGB32))
    {
    }

    std::vector<QRect> const& monitors() const override { return mMonitors; }
    QRect const& virtualScreen() const override { return mScreen; }
    QRegion const& monitorRgn() const override { return mRegion; }
    std::shared_ptr<QImage> image() const override { return mImage; }
    void connectAppsharing(sl::Url const& a, sl::Url const& b) override
    {
        log("connectAppsharing " + a.toString() + " " + b.toString());
    }
    void connectClipboard(sl::Url const& url) override { log("connectClipboard " + url.toString()); }
    void connectPointerMouse(sl::Url const& url) override { log("connectPointerMouse " + url.toString()); }
    void disconnectAll() override { log("disconnectAll"); }
    void controlKeyboard(KeyboardAction const&) override { log("controlKeyboard"); }
    void controlMouse(MouseAction const&) override { log("controlMouse"); }
    void pointerMouse(MouseAction const&) override { log("pointerMouse"); }
    void flushState() override { log("flushState"); }
    bool isRecordable() const override { return log("isRecordable"), true; }
    bool isRecording() const override { return log("isRecording"), true; }
    bool isPause() const override { return log("isPause"), true; }
    void startRecording(std::string const& movie, std::string const& player) override
    {
        log("startRecording " + movie + " " + player);
    }
    void pauseRecording() override { log("pauseRecording"); }
    void resumeRecording() override { log("resumeRecording"); }
    void stopRecording() override { log("stopRecording"); }
    uint32_t getRecordingDurationMs() const override { return log("getRecordingDurationMs"), 1234; }
    uint32_t getRecordingSizeBytes() const override { return log("getRecordingSizeBytes"), 5678; }
    void snapshotLocalClipboard() override { log("snapshotLocalClipboard"); }
    void snapshotRemoteClipboard() override { log("snapshotRemoteClipboard"); }
    bool hasLocalClipboardChanged() override { return log("hasLocalClipboardChanged"), true; }
    bool hasRemoteClipboardChanged() override { return log("hasRemoteClipboardChanged"), true; }
    void offerLocalClipboardRemote() override { log("offerLocalClipboardRemote"); }
    void offerRemoteClipboardLocal() override { log("offerRemoteClipboardLocal"); }

private:
    void log(std::string const& call) const { mJournal.push_back(mName + " " + call); }

    std::string mName;
    Journal& mJournal;
    std::vector<QRect> mMonitors;
    QRect mScreen;
    QRegion mRegion;
    std::shared_ptr<QImage> mImage;
};

// A client service that makes scripted endpoints and counts them.
template <class Interface> class ScriptedClientService : public Interface {
public:
    ScriptedClientService(std::string name, Journal& journal, QRect screen)
        : mName(std::move(name))
        , mJournal(journal)
        , mScreen(screen)
    {
    }
    std::shared_ptr<service::IRemoteAccessEndpoint> createRemoteAccessEndpoint() override
    {
        mJournal.push_back("made " + mName);
        auto made = std::make_shared<ScriptedEndpoint>(mName, mJournal, mScreen);
        lastMade = made;
        return made;
    }
    std::weak_ptr<ScriptedEndpoint> lastMade;

private:
    std::string mName;
    Journal& mJournal;
    QRect mScreen;
};

// Writes what the facade announces into the journal, as a view listening to it would see it.
class FacadeListener : public hx::delegate::CallBack {
public:
    FacadeListener(service::RemoteAccessEndpoint& facade, Journal& journal)
        : mJournal(journal)
    {
        facade.mGeometryChanged.connect(this, &FacadeListener::geometry);
        facade.mSurfaceChanged.connect(this, &FacadeListener::surface);
        facade.mConnectionStatusChanged.connect(this, &FacadeListener::status);
        facade.getMouseEvent().connect(this, &FacadeListener::mouse);
        facade.changeSignal().connect(this, &FacadeListener::changed);
    }
    ~FacadeListener() override { disconnect_all(); }

private:
    void geometry() { mJournal.push_back("geometry"); }
    void surface(QRect const& rect) { mJournal.push_back("surface " + rectText(rect)); }
    void status() { mJournal.push_back("status"); }
    void mouse(MouseAction const& action)
    {
        mJournal.push_back("mouse " + std::to_string(action.mPos.x) + "," + std::to_string(action.mPos.y));
    }
    void changed() { mJournal.push_back("changed"); }

    Journal& mJournal;
};

using UrpService = ScriptedClientService<service::UrpClientService>;
using VncService = ScriptedClientService<service::VncClientService>;

QRect const cUrpScreen(0, 0, 1280, 800);
QRect const cVncScreen(0, 0, 640, 480);

// The facade, its client services and a listener, all on one owner thread. Every step runs there;
// settle() lets the change notifications posted so far run too.
class RemoteAccessFacade : public testing::Test {
protected:
    RemoteAccessFacade()
    {
        run([&] {
            repository = std::make_unique<service::ServiceRepository>();
            urpService = new UrpService("urp", journal, cUrpScreen);
            vncService = new VncService("vnc", journal, cVncScreen);
            repository->registerType(service::UrpClientService::cServiceName, urpService);
            repository->registerType(service::VncClientService::cServiceName, vncService);
            facade = std::make_unique<service::RemoteAccessEndpoint>(*repository);
            listener = std::make_unique<FacadeListener>(*facade, journal);
        });
    }
    ~RemoteAccessFacade() override
    {
        run([&] {
            listener.reset();
            facade.reset();
            urpService = nullptr;
            vncService = nullptr;
            repository.reset();
        });
    }

    void run(std::function<void()> body) { hx::test::runOn(owner, std::move(body)); }
    void settle()
    {
        run([] {});
        run([] {});
    }
    // The journal written since the last look.
    Journal taken()
    {
        settle();
        Journal seen;
        run([&] { seen.swap(journal); });
        return seen;
    }
    // Both endpoints made, the object-protocol one selected, the journal emptied.
    void makeBoth()
    {
        run([&] {
            facade->connectAppsharing(sl::Url("vnc://10.0.0.5:5900"), sl::Url());
            facade->connectClipboard(sl::Url("urp://10.0.0.5:7000/SystemClipboard"));
        });
        taken();
    }

    hx::test::Worker owner { "remote access owner" };
    Journal journal;
    std::unique_ptr<service::ServiceRepository> repository;
    SmartPtr<UrpService> urpService;
    SmartPtr<VncService> vncService;
    std::unique_ptr<service::RemoteAccessEndpoint> facade;
    std::unique_ptr<FacadeListener> listener;
};

TEST_F(RemoteAccessFacade, AUrpUrlOnAFreshFacadeMakesSelectsAndAnnouncesTheEndpointOnce)
{
    run([&] { facade->connectClipboard(sl::Url("urp://10.0.0.5:7000/SystemClipboard")); });
    EXPECT_EQ(taken(),
        (Journal { "made urp", "geometry", "surface 0,0 1280x800", "status", "mouse 0,0", "status",
            "urp connectClipboard urp://10.0.0.5:7000/SystemClipboard", "changed" }));
    run([&] {
        EXPECT_TRUE(facade->hasUrpEndpoint());
        EXPECT_FALSE(facade->hasVncEndpoint());
        EXPECT_EQ(facade->selectedEndpoint(), urpService->lastMade.lock().get());
        EXPECT_EQ(facade->virtualScreen(), cUrpScreen);
        EXPECT_EQ(facade->monitors(), std::vector<QRect> { cUrpScreen });
        EXPECT_EQ(facade->monitorRgn(), QRegion(cUrpScreen));
        EXPECT_EQ(facade->image(), urpService->lastMade.lock()->image());
    });

    // Already selected: nothing is made or announced again.
    run([&] { facade->connectPointerMouse(sl::Url("urp://10.0.0.5:7000/PointerMouse")); });
    EXPECT_EQ(taken(), (Journal { "urp connectPointerMouse urp://10.0.0.5:7000/PointerMouse" }));
}

TEST_F(RemoteAccessFacade, EveryUrpCallTellsAnExistingVncViewerToDisconnect)
{
    makeBoth();
    run([&] { facade->connectClipboard(sl::Url("urp://10.0.0.5:7000/SystemClipboard")); });
    EXPECT_EQ(taken(), (Journal { "vnc disconnectAll", "urp connectClipboard urp://10.0.0.5:7000/SystemClipboard" }));
}

TEST_F(RemoteAccessFacade, AVncUrlDisconnectsTheSelectedUrpEndpointAndSwitches)
{
    run([&] { facade->connectClipboard(sl::Url("urp://10.0.0.5:7000/SystemClipboard")); });
    taken();
    run([&] { facade->connectAppsharing(sl::Url("vnc://10.0.0.5:5900"), sl::Url("urp://10.0.0.5:7000/Input")); });
    EXPECT_EQ(taken(),
        (Journal { "urp disconnectAll", "made vnc", "geometry", "surface 0,0 640x480", "status", "mouse 0,0", "status",
            "vnc connectAppsharing vnc://10.0.0.5:5900/ urp://10.0.0.5:7000/Input", "changed" }));
    run([&] {
        EXPECT_EQ(facade->selectedEndpoint(), vncService->lastMade.lock().get());
        EXPECT_TRUE(facade->hasUrpEndpoint()) << "a switch keeps the other endpoint";
        EXPECT_FALSE(urpService->lastMade.expired());
    });
}

TEST_F(RemoteAccessFacade, AnyOtherSchemeDisconnectsBothVncFirstAndSelectsNone)
{
    for (char const* text : { "rdp://10.0.0.5:3389", "", "http://10.0.0.5/" }) {
        SCOPED_TRACE(text);
        makeBoth();
        run([&] { facade->connectAppsharing(sl::Url(text), sl::Url()); });
        EXPECT_EQ(taken(),
            (Journal { "vnc disconnectAll", "urp disconnectAll", "geometry", "surface 0,0 0x0", "status", "mouse 0,0",
                "status", "changed" }));
        run([&] {
            EXPECT_FALSE(facade->hasSelectedEndpoint());
            EXPECT_TRUE(facade->monitors().empty());
            EXPECT_TRUE(facade->virtualScreen().isNull());
            EXPECT_TRUE(facade->monitorRgn().isEmpty());
            EXPECT_EQ(facade->image(), nullptr);
        });
    }
}

TEST_F(RemoteAccessFacade, CommandsAndQueriesReachOnlyTheSelectedEndpoint)
{
    makeBoth();
    run([&] {
        facade->controlKeyboard(KeyboardAction());
        facade->controlMouse(MouseAction());
        facade->pointerMouse(MouseAction());
        facade->flushState();
        facade->snapshotLocalClipboard();
        facade->snapshotRemoteClipboard();
        facade->offerLocalClipboardRemote();
        facade->offerRemoteClipboardLocal();
        EXPECT_TRUE(facade->isRecordable());
        EXPECT_TRUE(facade->isRecording());
        EXPECT_TRUE(facade->isPause());
        EXPECT_TRUE(facade->hasLocalClipboardChanged());
        EXPECT_TRUE(facade->hasRemoteClipboardChanged());
    });
    EXPECT_EQ(taken(),
        (Journal { "urp controlKeyboard", "urp controlMouse", "urp pointerMouse", "urp flushState",
            "urp snapshotLocalClipboard", "urp snapshotRemoteClipboard", "urp offerLocalClipboardRemote",
            "urp offerRemoteClipboardLocal", "urp isRecordable", "urp isRecording", "urp isPause",
            "urp hasLocalClipboardChanged", "urp hasRemoteClipboardChanged" }));
}

TEST_F(RemoteAccessFacade, WithNothingSelectedQueriesAreEmptyAndCommandsDoNothing)
{
    run([&] {
        facade->controlKeyboard(KeyboardAction());
        facade->controlMouse(MouseAction());
        facade->pointerMouse(MouseAction());
        facade->flushState();
        facade->snapshotLocalClipboard();
        facade->snapshotRemoteClipboard();
        facade->offerLocalClipboardRemote();
        facade->offerRemoteClipboardLocal();
        facade->disconnectAll();
        EXPECT_FALSE(facade->isRecordable());
        EXPECT_FALSE(facade->isRecording());
        EXPECT_FALSE(facade->isPause());
        EXPECT_FALSE(facade->hasLocalClipboardChanged());
        EXPECT_FALSE(facade->hasRemoteClipboardChanged());
        EXPECT_EQ(facade->getRecordingDurationMs(), 0u) << "no object-protocol endpoint yet";
        EXPECT_EQ(facade->getRecordingSizeBytes(), 0u);
        EXPECT_TRUE(facade->monitors().empty());
        EXPECT_TRUE(facade->virtualScreen().isNull());
        EXPECT_EQ(facade->image(), nullptr);
    });
    EXPECT_EQ(taken(), Journal {});
}

TEST_F(RemoteAccessFacade, RecordingGoesToTheUrpEndpointWhileTheVncViewerIsSelected)
{
    run([&] { facade->connectAppsharing(sl::Url("vnc://10.0.0.5:5900"), sl::Url()); });
    taken();
    run([&] {
        facade->startRecording("/tmp/movie", "/tmp/player.swf");
        facade->pauseRecording();
        facade->resumeRecording();
        facade->stopRecording();
        EXPECT_EQ(facade->getRecordingDurationMs(), 1234u);
        EXPECT_EQ(facade->getRecordingSizeBytes(), 5678u);
        EXPECT_EQ(facade->selectedEndpoint(), vncService->lastMade.lock().get()) << "the selection stays";
    });
    EXPECT_EQ(taken(),
        (Journal { "made urp", "urp startRecording /tmp/movie /tmp/player.swf", "urp pauseRecording",
            "urp resumeRecording", "urp stopRecording", "urp getRecordingDurationMs", "urp getRecordingSizeBytes" }));
}

TEST_F(RemoteAccessFacade, DisconnectAllTellsUrpThenVnc)
{
    makeBoth();
    run([&] { facade->disconnectAll(); });
    EXPECT_EQ(taken(), (Journal { "urp disconnectAll", "vnc disconnectAll" }));
}

TEST_F(RemoteAccessFacade, OnlyTheSelectedEndpointsSignalsAreForwarded)
{
    makeBoth();
    std::shared_ptr<ScriptedEndpoint> const urp = urpService->lastMade.lock();
    std::shared_ptr<ScriptedEndpoint> const vnc = vncService->lastMade.lock();
    MouseAction const moved(service::remote_control::rfbNone, hx::Point { 17, 23 }, 0);
    auto raiseAll = [&](ScriptedEndpoint& endpoint) {
        endpoint.mGeometryChanged();
        endpoint.mSurfaceChanged(QRect(1, 2, 3, 4));
        endpoint.mConnectionStatusChanged();
        endpoint.getMouseEvent()(moved);
    };
    run([&] {
        raiseAll(*vnc);
        raiseAll(*urp);
    });
    EXPECT_EQ(taken(), (Journal { "geometry", "surface 1,2 3x4", "status", "mouse 17,23" }));

    run([&] { urp->notifyChange(); });
    EXPECT_EQ(taken(), (Journal { "changed" }));
    run([&] { vnc->notifyChange(); });
    EXPECT_EQ(taken(), Journal {});
}

TEST_F(RemoteAccessFacade, ShutdownReleasesTheEndpointsWithoutDisconnecting)
{
    makeBoth();
    run([&] {
        facade->onShutdownBegin();
        EXPECT_FALSE(facade->hasSelectedEndpoint());
        EXPECT_TRUE(urpService->lastMade.expired());
        EXPECT_TRUE(vncService->lastMade.expired());
    });
    EXPECT_EQ(taken(), Journal {});
}

// Each service that makes endpoints or facades: its registered name, the type of what it makes and
// the source its warning names.
struct MakingService {
    char const* name;
    std::function<void(service::ServiceRepository&)> enter;
    std::function<std::shared_ptr<service::IRemoteAccessEndpoint>(service::ServiceRepository&)> make;
    std::function<bool(service::IRemoteAccessEndpoint*)> madeTheRightKind;
    char const* source;
};

template <class Impl, class Made> MakingService makingService(char const* source)
{
    return MakingService {
        Impl::cServiceName,
        [](service::ServiceRepository& repository) { repository.registerType<Impl>(); },
        [](service::ServiceRepository& repository) {
            return repository.instance<Impl>()->createRemoteAccessEndpoint();
        },
        [](service::IRemoteAccessEndpoint* made) { return dynamic_cast<Made*>(made) != nullptr; },
        source,
    };
}

TEST(RemoteAccessClientServices, ShutdownWarnsOnceForEveryEndpointStillAlive)
{
    std::vector<MakingService> const services {
        makingService<service::RemoteAccessClientService, service::RemoteAccessEndpoint>(
            "libs/service_layer/src/remoteAccess/RemoteAccessClientService(36)"),
        makingService<service::UrpClientServiceImpl, service::UrpRemoteAccessEndpoint>(
            "libs/service_layer/src/remoteAccess/urp/UrpClientServiceImpl(39)"),
        makingService<service::VncClientServiceImpl, service::VncRemoteAccessEndpoint>(
            "libs/service_layer/src/remoteAccess/vnc/VncClientServiceImpl(39)"),
        makingService<service::RdpClientServiceImpl, service::RdpRemoteAccessEndpoint>(
            "libs/service_layer/src/remoteAccess/rdp/RdpClientServiceImpl(39)"),
    };
    hx::test::Worker owner("client service owner");
    hx::test::LogCapture capture;
    for (MakingService const& made : services)
        for (int const kept : { 0, 1, 2 }) {
            SCOPED_TRACE(std::string(made.name) + " keeping " + std::to_string(kept));
            std::string const logged = capture.loggedBy([&] {
                hx::test::runOn(owner, [&] {
                    service::ServiceRepository repository;
                    made.enter(repository);
                    std::vector<std::shared_ptr<service::IRemoteAccessEndpoint>> endpoints;
                    for (int i = 0; i < 3; ++i)
                        endpoints.push_back(made.make(repository));
                    EXPECT_TRUE(made.madeTheRightKind(endpoints[0].get()));
                    EXPECT_NE(endpoints[0], endpoints[1]);
                    endpoints.resize(size_t(kept));
                    repository.shutdownServices();
                });
            });
            size_t warnings = 0;
            for (auto const& [level, line] : capture.linesWithLevels())
                if (line.find("still have living RemoteAccessEndpoints!") != std::string::npos) {
                    ++warnings;
                    EXPECT_EQ(level, LogError);
                    EXPECT_NE(line.find(made.source), std::string::npos) << line;
                }
            EXPECT_EQ(warnings, size_t(kept)) << logged;
        }
}

// Mouse steps as the VNC viewer turns them into RFB button masks.
TEST(VncButtonMask, DownBitsPressUpBitsReleaseAndHeldButtonsStay)
{
    using namespace service::remote_control;
    struct Step {
        int before;
        uint32_t modifiers;
        int after;
    };
    for (Step const& step : std::vector<Step> {
             { 0, rfbButton1MaskDown, 1 },
             { 1, rfbNone, 1 },
             { 1, rfbButton1MaskUp, 0 },
             { 1, rfbButton3MaskDown, 5 },
             { 5, rfbButton1MaskUp, 4 },
             { 0, rfbButton2MaskDown | rfbButton4MaskDown, 10 },
             { 0, rfbButton1MaskDown | rfbButton1MaskUp, 0 },
             { 15, rfbButton1MaskUp | rfbButton2MaskUp | rfbButton3MaskUp | rfbButton4MaskUp, 0 },
             // Modifier keys above the button bits are not buttons.
             { 2, 0xF00u, 2 },
         }) {
        SCOPED_TRACE(std::to_string(step.before) + " with " + std::to_string(step.modifiers));
        EXPECT_EQ(service::VncRemoteAccessEndpoint::nextButtonMask(step.before, step.modifiers), step.after);
    }
}

} // namespace remote_access_facade_test
