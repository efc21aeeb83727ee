// The end screen: which end pages reach the browser (web addresses only, with the language and
// system parameters), and that the close event follows once in every case, however often the end
// screen is asked to show.
#include "SettingsModel.h"

#include "presentation/UI/EndScreen.h"

#include "domainmodel/UrlValues.h"
#include "events/AppEventName.h"
#include "events/EventBusEndpoint.h"

#include "hx_test/LogCapture.h"

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Stands in for the browser: every address QDesktopServices would open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    std::vector<std::string> urls;

public Q_SLOTS:
    void open(QUrl const& url) { urls.push_back(url.toString().toStdString()); }
};

namespace {

using application::test::SettingsModelTest;

// Counts the close events the bus delivers.
class CloseEventCounter : public application::EventBusEndpoint {
public:
    using application::EventBusEndpoint::EventBusEndpoint;
    void onEventBus(std::shared_ptr<QEvent> const& event) override
    {
        if (event->type() == QEvent::Type(application::CLOSE_VIEW_EVENT))
            ++closeEvents;
    }
    int closeEvents = 0;
};

class EndScreenTest : public SettingsModelTest {
protected:
    EndScreenTest()
    {
        for (char const* scheme : { "http", "https", "file", "ftp", "javascript", "smb" })
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &browser, "open");
    }
    ~EndScreenTest() override
    {
        for (char const* scheme : { "http", "https", "file", "ftp", "javascript", "smb" })
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    static application::dm::SplashScreenUrlValue endPage(std::string const& url)
    {
        return application::dm::SplashScreenUrlValue(application::dm::Url(sl::Url(url)), { 400, 300 }, 0);
    }

    OpenedUrls browser;
    application::EventBus bus;
    CloseEventCounter counter { bus, 20 };
};

TEST_F(EndScreenTest, OnlyWebAddressesReachTheBrowserAndTheCloseEventFollowsOnce)
{
    struct Row {
        char const* url;
        char const* opened; // empty: not opened
    };
    Row const rows[] = {
        { "https://www.example.com/ende.html", "https://www.example.com:443/ende.html?langid=de-DE&bs=mac_osx" },
        { "http://127.0.0.1:8080/ende", "http://127.0.0.1:8080/ende?langid=de-DE&bs=mac_osx" },
        // The server's text is UTF-8: its letters reach the browser as they are.
        { "https://www.example.com/J\xc3\xbcrgen/\xe1\xbc\x88\xce\xb8\xe1\xbf\x86\xce\xbd\xce\xb1\xce\xb9",
            "https://www.example.com:443/J\xc3\xbcrgen/\xe1\xbc\x88\xce\xb8\xe1\xbf\x86\xce\xbd\xce\xb1\xce\xb9"
            "?langid=de-DE&bs=mac_osx" },
        { "file:///etc/passwd", "" },
        { "ftp://files.example.com/ende", "" },
        { "javascript:alert(1)", "" },
        { "smb://server/share/run.desktop", "" },
        { "", "" },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.url);
        browser.urls.clear();
        counter.closeEvents = 0;
        EndScreen screen(repository(), bus);
        std::string const log = hx::test::LogCapture::loggedBy([&] {
            screen.createAndShow(endPage(row.url));
            screen.createAndShow(endPage(row.url));
            settle();
        });
        std::vector<std::string> const expected
            = *row.opened ? std::vector<std::string> { row.opened } : std::vector<std::string> {};
        EXPECT_EQ(browser.urls, expected);
        EXPECT_EQ(counter.closeEvents, 1);
        EXPECT_EQ(log.find("end page not opened, not a web address") != std::string::npos, !*row.opened) << log;
    }
}

TEST_F(EndScreenTest, TheCloseEventIsPostedLaterAndOnlyOnce)
{
    EndScreen screen(repository(), bus);
    screen.postCloseViewEvent();
    EXPECT_EQ(counter.closeEvents, 0);
    settle();
    EXPECT_EQ(counter.closeEvents, 1);
    screen.createAndShow(endPage("https://www.example.com/spaet"));
    settle();
    EXPECT_EQ(counter.closeEvents, 1);
    EXPECT_TRUE(browser.urls.empty());
}

} // namespace

#include "EndScreenTest.moc"
