// A page's meta tags as window properties: how tags are found in the compacted page, the number
// and chrome rules, the placement on a 1920 x 1080 screen, and a retrieval through the download
// manager from a file and from a loopback server behind a SOCKS5 port, including one that never
// answers.
#include "html_control/HtmlProperties.h"

#include "Serialization.h"
#include "UiToolsWindow.h"
#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"
#include "hx_test/Peers.h"
#include "hx_test/TestSupport.h"
#include "mem/MemoryAtomList.h"
#include "transport/DownloadManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace {

using application::presentation::UI::HtmlProperties;

std::vector<char> textOf(std::string const& page)
{
    return HtmlProperties::compactPage(std::vector<char>(page.begin(), page.end()));
}

hx::mem::MemoryAtomList bytesOfPage(std::string const& page)
{
    hx::mem::MemoryAtomList bytes;
    bytes.write(page);
    return bytes;
}

QRect const cFullHd(0, 0, 1920, 1080);

TEST(HtmlMetaTags, TagsAreFoundAsWrittenInLowerCaseWithNameBeforeContent)
{
    struct Row {
        char const* page;
        char const* name;
        char const* value;
    };
    Row const rows[] = {
        { R"(<meta name="title" content="Danke">)", "title", "Danke" },
        { R"(<  meta   name = "height"  content =  " 300 " >)", "height", "300" },
        { R"(<meta name="title" content="Ihr Supporter">)", "title", "Ihr Supporter" },
        { R"(<meta name="title" content="ein \"Zitat\" hier">)", "title", R"(ein \"Zitat\" hier)" },
        { R"(<META NAME="title" CONTENT="Danke">)", "title", "" },
        { R"(<meta content="Danke" name="title">)", "title", "" },
        { R"(<meta name="title" content="erst"><meta name="title" content="dann">)", "title", "erst" },
        { R"(<meta name="title" content="offen)", "title", "offen" },
        { R"(<meta name="width" content="400">)", "height", "" },
    };
    for (Row const& row : rows) {
        EXPECT_EQ(HtmlProperties::getMeta(textOf(row.page), row.name), row.value) << row.page;
    }
    EXPECT_EQ(HtmlProperties::getMeta(textOf(R"(<meta name="type" content="  ">)"), "type", "NORMAL"), "NORMAL");
}

TEST(HtmlMetaTags, NumbersFollowStrtoulWithDefaultsOnlyOutOfRange)
{
    struct Row {
        char const* text;
        uint32_t expected;
    };
    Row const rows[] = {
        { "400", 400 },
        { "0x1F4", 500 },
        { "010", 8 },
        { "", 0 },
        { "breit", 0 },
        { "12px", 12 },
        { "99999999999999999999999", 77 },
        { "4294967296", 0 },
        { "4294967297", 1 },
    };
    for (Row const& row : rows) {
        EXPECT_EQ(HtmlProperties::asUInt(row.text, 77), row.expected) << row.text;
    }
}

TEST(HtmlMetaTags, ChromeListsGiveTheBitsOfKnownNames)
{
    EXPECT_EQ(HtmlProperties::chromeFromList("MAXIMIZABLE,RESIZABLE | TOP_MOST"), 13u);
    EXPECT_EQ(HtmlProperties::chromeFromList(" CLOSABLE\t|\r\nMINIMIZABLE "), 258u);
    EXPECT_EQ(HtmlProperties::chromeFromList("RESIZABLE, BUNT"), 4u);
    EXPECT_EQ(HtmlProperties::chromeFromList("resizable"), 0u);
    EXPECT_EQ(HtmlProperties::chromeFromList(""), 0u);
}

TEST(HtmlMetaTags, CenterAndRandomPlacementOnAFullHdScreen)
{
    hx::plumo_rand random = hx::plumo_rand::createWithSeed(5);
    hx::Rect const window { 0, 0, 400, 300 };
    EXPECT_EQ(HtmlProperties::placeOnScreen(window, HtmlProperties::cCenter, cFullHd, random),
        (hx::Rect { 759, 389, 1159, 689 }));
    EXPECT_EQ(HtmlProperties::placeOnScreen(window, "TOP_LEFT", cFullHd, random), window);
    // Without a size the corner is what is centred.
    EXPECT_EQ(HtmlProperties::placeOnScreen({ 0, 0, 0, 0 }, HtmlProperties::cCenter, cFullHd, random),
        (hx::Rect { 959, 539, 959, 539 }));
    int32_t lowestX = 10000;
    int32_t highestX = 0;
    for (int i = 0; i < 400; ++i) {
        hx::Rect const placed
            = HtmlProperties::placeOnScreen(window, HtmlProperties::cRandomAroundCenter, cFullHd, random);
        ASSERT_GE(placed.left, 440);
        ASSERT_LE(placed.left, 1077);
        ASSERT_GE(placed.top, 210);
        ASSERT_LE(placed.top, 567);
        ASSERT_EQ(placed.Width(), 400);
        lowestX = std::min(lowestX, placed.left);
        highestX = std::max(highestX, placed.left);
    }
    EXPECT_LT(lowestX, 500);
    EXPECT_GT(highestX, 1000);
}

std::string const cSplashPage = R"(<html><head>
<meta name="width" content="400">
<meta  name = "height" content=" 300 ">
<meta name="position" content="CENTER">
<meta name="chrome" content="MAXIMIZABLE,RESIZABLE | TOP_MOST">
<meta name="type" content="UTILITY">
<meta name="title" content="Vielen Dank">
<meta name="hasSystemChrome" content="ja">
<meta name="colorkey" content="0x00FF00">
<meta name="lifetimeMs" content="0x1388">
</head><body>Danke</body></html>)";

TEST(HtmlProperties, APageFillsEveryField)
{
    HtmlProperties properties;
    properties.completeProperties(bytesOfPage(cSplashPage), cFullHd);
    EXPECT_EQ(properties.mError, hx::NoError);
    EXPECT_EQ(properties.mRect, (hx::Rect { 759, 389, 1159, 689 }));
    EXPECT_EQ(properties.mPosition, "CENTER");
    EXPECT_EQ(properties.mChrome, 13u);
    EXPECT_EQ(properties.mType, "UTILITY");
    EXPECT_EQ(properties.mTitle, "Vielen Dank");
    EXPECT_TRUE(properties.mHasSystemChrome);
    EXPECT_EQ(properties.mColorKey, 0x00FF00u);
    EXPECT_EQ(properties.mLifetimeMs, 5000u);
}

TEST(HtmlProperties, MissingTagsTakeTheirEmptyValuesAndHugeNumbersTheirDefaults)
{
    HtmlProperties properties;
    properties.completeProperties(bytesOfPage(R"(<META NAME="width" CONTENT="400"><meta name="height" content="300">
<meta name="colorkey" content="99999999999999999999999"><meta name="lifetimeMs" content="99999999999999999999999">
<meta name="hasSystemChrome" content="nein">)"),
        cFullHd);
    // Without a width the corner is what is centred.
    EXPECT_EQ(properties.mRect, (hx::Rect { 959, 539, 959, 839 }));
    EXPECT_EQ(properties.mPosition, "CENTER");
    EXPECT_EQ(properties.mType, "NORMAL");
    EXPECT_EQ(properties.mTitle, "");
    EXPECT_EQ(properties.mChrome, 0u);
    EXPECT_FALSE(properties.mHasSystemChrome);
    EXPECT_EQ(properties.mColorKey, 0xff00ffu);
    EXPECT_EQ(properties.mLifetimeMs, 6000u);

    properties.completeProperties(bytesOfPage(R"(<meta name="width" content="99999999999999999999999">)"), QRect());
    EXPECT_EQ(properties.mRect.right - properties.mRect.left, 200);
    EXPECT_EQ(properties.mRect.bottom - properties.mRect.top, 0);
}

TEST(HtmlProperties, SystemChromeIsTrueForOneYesOrJa)
{
    struct Row {
        char const* value;
        bool expected;
    };
    for (Row const& row : { Row { "1", true }, Row { "yes", true }, Row { "ja", true }, Row { "Yes", false },
             Row { "0", false }, Row { "", false } }) {
        HtmlProperties properties;
        properties.completeProperties(
            bytesOfPage(std::string(R"(<meta name="hasSystemChrome" content=")") + row.value + "\">"), cFullHd);
        EXPECT_EQ(properties.mHasSystemChrome, row.expected) << row.value;
    }
}

TEST(HtmlProperties, AnEmptyPageIsAnError)
{
    HtmlProperties properties;
    properties.mTitle = "vorher";
    properties.completeProperties(hx::mem::MemoryAtomList(), cFullHd);
    EXPECT_EQ(properties.mError, hx::hx_CouldNotReadFile);
    EXPECT_EQ(properties.mTitle, "vorher");
}

class HtmlRetrieval : public ::testing::Test {
protected:
    void SetUp() override { sl::InitializeSerialization(); }
    void TearDown() override
    {
        manager.reset();
        sl::transport::DownloadManager::clearCache();
        sl::ReleaseSerialization();
    }
    std::string fileUrl(std::string const& name, std::string const& content)
    {
        hx::test::writeFile(mDir.path() / name, content);
        return "file://localhost/" + (mDir.path() / name).string();
    }

    hx::test::TempDir mDir;
    std::shared_ptr<sl::transport::DownloadManager> manager = std::make_shared<sl::transport::DownloadManager>();
};

TEST_F(HtmlRetrieval, AFilePageFillsThePropertiesAndKeepsItsAddress)
{
    SmartPtr<HtmlProperties> properties(new HtmlProperties);
    std::string const url = fileUrl("splash.html", cSplashPage);
    EXPECT_EQ(properties->retrieveSync(manager, url, sl::Url()), hx::NoError);
    EXPECT_EQ(properties->mTitle, "Vielen Dank");
    EXPECT_EQ(properties->mPageAddress.find("splash.html") != std::string::npos, true) << properties->mPageAddress;
}

TEST_F(HtmlRetrieval, EmptyAndMissingFilesAreErrors)
{
    SmartPtr<HtmlProperties> properties(new HtmlProperties);
    EXPECT_EQ(properties->retrieveSync(manager, fileUrl("empty.html", ""), sl::Url()), hx::hx_CouldNotReadFile);
    hx::ErrorID const missing
        = properties->retrieveSync(manager, "file://localhost/" + (mDir.path() / "none.html").string(), sl::Url());
    EXPECT_NE(missing, hx::NoError);
    EXPECT_EQ(properties->mError, missing);
}

TEST_F(HtmlRetrieval, AsyncReportsOnAPoolThread)
{
    SmartPtr<HtmlProperties> properties(new HtmlProperties);
    std::atomic<int> result { -1 };
    std::atomic<bool> elsewhere { false };
    pthread_t const self = pthread_self();
    properties->retrieveAsync(manager, fileUrl("async.html", cSplashPage), sl::Url(), [&](hx::ErrorID error) {
        elsewhere = !pthread_equal(self, pthread_self());
        result = int(error);
    });
    ASSERT_TRUE(hx::test::eventually([&] { return result.load() != -1; }, 20000));
    EXPECT_EQ(result.load(), int(hx::NoError));
    EXPECT_TRUE(elsewhere.load());
}

// A server behind a SOCKS5 port: one that answers with the page, one that never answers.
class HtmlRetrievalOverLoopback : public HtmlRetrieval {
protected:
    void SetUp() override
    {
        HtmlRetrieval::SetUp();
        mSocks = std::make_unique<hx::test::Peer>(
            std::vector<std::string> { "microsocks", "-i", "127.0.0.1", "-p", std::to_string(mSocksPort) });
        ASSERT_TRUE(hx::test::waitForPort(mSocksPort));
    }
    sl::Url proxy() const { return sl::Url::createFromServerAndPort("127.0.0.1", unsigned(mSocksPort)); }

    int mSocksPort = hx::test::freePort();
    std::unique_ptr<hx::test::Peer> mSocks;
};

TEST_F(HtmlRetrievalOverLoopback, APageFromAServerFillsTheProperties)
{
    hx::test::writeFile(mDir.path() / "answer",
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(cSplashPage.size())
            + "\r\nConnection: close\r\n\r\n" + cSplashPage);
    int const port = hx::test::freePort();
    hx::test::Peer server(hx::test::answeringPeer(port, (mDir.path() / "answer").string()));
    ASSERT_TRUE(hx::test::waitForPort(port));
    SmartPtr<HtmlProperties> properties(new HtmlProperties);
    std::string const url = "http://127.0.0.1:" + std::to_string(port) + "/splash.html";
    EXPECT_EQ(properties->retrieveSync(manager, url, proxy()), hx::NoError);
    EXPECT_EQ(properties->mChrome, 13u);
    EXPECT_EQ(properties->mLifetimeMs, 5000u);
    EXPECT_EQ(properties->mPageAddress, url);
}

TEST_F(HtmlRetrievalOverLoopback, AShortAnswerIsAnErrorWithItsCounts)
{
    hx::test::writeFile(
        mDir.path() / "answer", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n" + cSplashPage);
    int const port = hx::test::freePort();
    hx::test::Peer server(hx::test::pythonPeer(port,
        "while True:\n"
        "    peer, _ = listener.accept()\n"
        "    try:\n"
        "        if peer.recv(4096):\n"
        "            peer.sendall(open(sys.argv[2], 'rb').read())\n"
        "    except OSError:\n"
        "        pass\n"
        "    peer.close()\n",
        { (mDir.path() / "answer").string() }));
    ASSERT_TRUE(hx::test::waitForPort(port));
    SmartPtr<HtmlProperties> properties(new HtmlProperties);
    std::string const url = "http://127.0.0.1:" + std::to_string(port) + "/short.html";
    hx::ErrorID result = hx::NoError;
    std::string const log
        = hx::test::LogCapture::loggedBy([&] { result = properties->retrieveSync(manager, url, proxy()); });
    EXPECT_EQ(result, hx::hx_CouldNotReadFile);
    EXPECT_NE(log.find("expected 5000 bytes, downloaded: "), std::string::npos) << log;
    EXPECT_EQ(properties->mTitle, "");
}

TEST_F(HtmlRetrievalOverLoopback, AServerThatNeverAnswersEndsAtTheLimit)
{
    int const port = hx::test::freePort();
    hx::test::Peer server(hx::test::pythonPeer(port,
        "peers = []\n"
        "while True:\n"
        "    peers.append(listener.accept()[0])\n"));
    ASSERT_TRUE(hx::test::waitForPort(port));
    SmartPtr<HtmlProperties> properties(new HtmlProperties);
    std::string const url = "http://127.0.0.1:" + std::to_string(port) + "/stalled.html";
    hx::ErrorID result = hx::NoError;
    std::string log;
    hx::test::returnsWithin(10000, "a stalled retrieval", [&] {
        log = hx::test::LogCapture::loggedBy(
            [&] { result = properties->retrieveSync(manager, url, proxy(), std::chrono::milliseconds(500)); });
    });
    EXPECT_EQ(result, hx::sl_TimeOut);
    EXPECT_NE(log.find("no page from '" + url + "' within 500 ms"), std::string::npos) << log;
}

} // namespace
