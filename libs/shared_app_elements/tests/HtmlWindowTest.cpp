// The HTML window over a recording fake of the platform's control: the page's properties reach
// the control as it is opened, a failed retrieval or a missing control ends in LOAD_FAILED
// without a window, the lifetime hides the window, and every event reaches the creator's callback
// through the queue, never inline.
#include "html_control/HtmlWindow.h"
#include "html_control/URLRequestRMI.h"

#include "Serialization.h"
#include "hx_test/Eventually.h"
#include "hx_test/LayerTimerRelease.h"
#include "hx_test/Peers.h"
#include "hx_test/TestSupport.h"
#include "presentation/TypeRepository.h"
#include "threading/MessageLoop.h"
#include "transport/DownloadManager.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using app_elements::window::HtmlControlLCI;
using application::presentation::UI::HtmlWindow;
using Change = HtmlControlLCI::HtmlChange;

// What the window did to the control, in order.
struct ControlRecord {
    std::vector<std::string> calls;
    hx::Rect rect;
    std::string title;
    uint32_t chrome = 0;
    std::string type;
    uint32_t colorKey = 0;
    std::string requestedUri;
    bool visible = false;
    HtmlControlLCI* control = nullptr;
};

class RecordingHtmlControl : public HtmlControlLCI, public app_elements::window::HtmlControlWindow {
public:
    explicit RecordingHtmlControl(ControlRecord& record)
        : mRecord(record)
    {
        record.control = this;
    }
    ~RecordingHtmlControl() override { mRecord.control = nullptr; }

    void open(std::string const& title, uint32_t chrome, std::string const& type, bool, int, hx::Rect const& rect, int,
        SmartPtr<hx::threading::ThreadInfo> const&) override
    {
        mRecord.calls.push_back("open");
        mRecord.title = title;
        mRecord.chrome = chrome;
        mRecord.type = type;
        mRecord.rect = rect;
    }
    void finish(bool) override { mRecord.calls.push_back("finish"); }
    void setUrlRequest(SmartPtr<app_elements::window::URLRequestRMI> const& request) override
    {
        mRecord.requestedUri = request->uri();
    }
    HtmlControlWindow& controlWindow() override { return *this; }
    std::string lastEventName() const override { return {}; }
    void setColorKey(uint32_t rgb, int) override { mRecord.colorKey = rgb; }
    void hide() override
    {
        mRecord.calls.push_back("hide");
        mRecord.visible = false;
    }
    void show() override
    {
        mRecord.calls.push_back("show");
        mRecord.visible = true;
    }
    bool isVisible() const override { return mRecord.visible; }

private:
    ControlRecord& mRecord;
};

class HtmlWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sl::InitializeSerialization();
        mLoop = new hx::MessageLoop;
        mLoop->AssignCurrentForeignThread();
        HtmlControlLCI::setFactory([this] { return std::make_unique<RecordingHtmlControl>(record); });
    }
    void TearDown() override
    {
        HtmlControlLCI::setFactory({});
        settleFor(0);
        mLoop->EndForAssignedThread();
        delete mLoop;
        sl::transport::DownloadManager::clearCache();
        sl::ReleaseSerialization();
    }
    static void settleFor(int ms)
    {
        auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        } while (std::chrono::steady_clock::now() < end);
    }
    bool eventsArrive(size_t count, int ms = 20000)
    {
        return hx::test::eventually(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                return events.size() >= count;
            },
            ms);
    }
    std::string page(std::string const& name, std::string const& content)
    {
        hx::test::writeFile(mDir.path() / name, content);
        return "file://localhost/" + (mDir.path() / name).string();
    }
    std::shared_ptr<HtmlWindow> open(
        std::string const& url, hx::Rect const& fallback = { 1, 2, 3, 4 }, uint32_t fallbackLifetimeMs = 60000)
    {
        return HtmlWindow::create(
            url, sl::Url(), [this](Change change) { events.push_back(change); }, fallback, fallbackLifetimeMs);
    }

    ControlRecord record;
    std::vector<Change> events;
    hx::test::TempDir mDir;

private:
    hx::MessageLoop* mLoop = nullptr;
};

TEST_F(HtmlWindowTest, ThePagesPropertiesOpenAHiddenWindow)
{
    auto window = open(page("shaped.html",
        R"(<meta name="width" content="400"><meta name="height" content="300"><meta name="title" content="Danke">
<meta name="chrome" content="CLOSABLE"><meta name="type" content="UTILITY"><meta name="colorkey" content="0x123456">)"));
    ASSERT_TRUE(hx::test::eventually([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return !record.calls.empty();
    }));
    EXPECT_EQ(record.calls, std::vector<std::string> { "open" });
    EXPECT_EQ(record.title, "Danke");
    EXPECT_EQ(record.chrome, 256u);
    EXPECT_EQ(record.type, "UTILITY");
    EXPECT_EQ(record.rect.Width(), 400);
    EXPECT_EQ(record.rect.Height(), 300);
    EXPECT_EQ(record.colorKey, 0x123456u);
    EXPECT_NE(record.requestedUri.find("shaped.html"), std::string::npos) << record.requestedUri;
    EXPECT_FALSE(window->isVisible());
    window->show();
    EXPECT_TRUE(window->isVisible());
    window->destroy();
    EXPECT_EQ(record.calls.back(), "finish");
    EXPECT_EQ(record.control, nullptr);
    window->show();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(HtmlWindowTest, APageWithoutSizeOrLifetimeTakesTheFallbacks)
{
    auto window = open(page("bare.html", "<html>Danke</html>"), { 10, 20, 310, 220 }, 150);
    ASSERT_TRUE(eventsArrive(1));
    EXPECT_EQ(record.rect, (hx::Rect { 10, 20, 310, 220 }));
    EXPECT_EQ(events, std::vector<Change> { Change::LIFETIME_OVER });
    EXPECT_EQ(record.calls, (std::vector<std::string> { "open", "hide" }));
}

TEST_F(HtmlWindowTest, TheLifetimeHidesTheShownWindowAndReachesTheCallbackLater)
{
    auto window = open(page("brief.html", R"(<meta name="lifetimeMs" content="0x64">)"));
    ASSERT_TRUE(hx::test::eventually([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return record.control != nullptr;
    }));
    window->show();
    ASSERT_TRUE(eventsArrive(1));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(events, std::vector<Change> { Change::LIFETIME_OVER });

    // The control's own events pass through the queue too.
    record.control->getHtmlEvent()(Change::PAGE_LOADED);
    EXPECT_EQ(events.size(), 1u);
    ASSERT_TRUE(eventsArrive(2));
    EXPECT_EQ(events.back(), Change::PAGE_LOADED);
}

TEST_F(HtmlWindowTest, AFailedRetrievalOrNoControlEndsInLoadFailedWithoutAWindow)
{
    auto missing = open("file://localhost/" + (mDir.path() / "missing.html").string());
    ASSERT_TRUE(eventsArrive(1));
    EXPECT_EQ(events, std::vector<Change> { Change::LOAD_FAILED });
    EXPECT_NE(missing->error(), hx::NoError);
    EXPECT_TRUE(record.calls.empty());

    HtmlControlLCI::setFactory({});
    EXPECT_EQ(HtmlControlLCI::create(), nullptr);
    auto uncontrolled = open(page("fine.html", R"(<meta name="title" content="Danke">)"));
    ASSERT_TRUE(eventsArrive(2));
    EXPECT_EQ(events.back(), Change::LOAD_FAILED);
    EXPECT_EQ(uncontrolled->control(), nullptr);
    EXPECT_TRUE(record.calls.empty());
}

TEST_F(HtmlWindowTest, AServerThatNeverAnswersEndsInLoadFailed)
{
    int const socksPort = hx::test::freePort();
    hx::test::Peer socks({ "microsocks", "-i", "127.0.0.1", "-p", std::to_string(socksPort) });
    int const port = hx::test::freePort();
    hx::test::Peer silent(hx::test::pythonPeer(port,
        "peers = []\n"
        "while True:\n"
        "    peers.append(listener.accept()[0])\n"));
    ASSERT_TRUE(hx::test::waitForPort(socksPort));
    ASSERT_TRUE(hx::test::waitForPort(port));
    auto window = HtmlWindow::create(
        "http://127.0.0.1:" + std::to_string(port) + "/stalled.html",
        sl::Url::createFromServerAndPort("127.0.0.1", unsigned(socksPort)),
        [this](Change change) { events.push_back(change); }, { 1, 2, 3, 4 }, 60000, std::chrono::milliseconds(300));
    ASSERT_TRUE(eventsArrive(1, 10000));
    EXPECT_EQ(events, std::vector<Change> { Change::LOAD_FAILED });
    EXPECT_EQ(window->error(), hx::sl_TimeOut);
    EXPECT_TRUE(record.calls.empty());
}

TEST_F(HtmlWindowTest, AWindowGoneBeforeItsPageArrivesReportsNothing)
{
    open(page("late.html", R"(<meta name="lifetimeMs" content="50">)")).reset();
    settleFor(500);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(record.calls.empty());
}

TEST(URLRequestRMITypes, TheRequestObjectIsAReplicatedAddress)
{
    sl::TypeInfo const* type = app_elements::window::URLRequestRMI::getStaticTypeInfo();
    EXPECT_NE(type->mTypeName.find("URLRequestRMI"), std::string::npos) << type->mTypeName;
    EXPECT_EQ(type->mXmlName, "URLRequest");
    EXPECT_EQ(type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), 60u);
    ASSERT_EQ(type->mProperties.size(), 1u);
    EXPECT_EQ(type->mProperties[0]->mName, "mUri");
    EXPECT_EQ(type->mProperties[0]->mType->mXmlName, "xs:string");
    ASSERT_NE(type->GetMethod("setUriRequest"), nullptr);
    ASSERT_NE(type->mClassVersion, nullptr);
    EXPECT_EQ(type->mClassVersion->GetVersion(), "1.29");
    SmartPtr<sl::ISerializable> made(type->Create("", sl::IS_CLIENT, false, sl::LifeCycleCfg()));
    ASSERT_NE(made.get(), nullptr);
    auto* request = dynamic_cast<app_elements::window::URLRequestRMI*>(made.get());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->uri(), "");
    request->setUriRequest("https://example.invalid/ende");
    EXPECT_EQ(request->uri(), "https://example.invalid/ende");
}

} // namespace
