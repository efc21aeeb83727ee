// The avatar label against a loopback web server (python3's http.server): the request path, when a
// request goes out at all, how far redirects are followed, which reply's picture is shown, the
// picture clipped to the label's ellipse, and where the proxy's login goes behind squid.
#include "presentation/UI/Label_w_Gravatar.h"

#include "hx_test/Eventually.h"
#include "hx_test/Peers.h"
#include "hx_test/PictureHosts.h"
#include "hx_test/TestSupport.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Route {
    std::string path {};
    int status = 200;
    std::string location {};
    std::string file {};
    double delay = 0;
    bool endless = false;
};

class AvatarLabel : public ::testing::Test {
protected:
    void SetUp() override
    {
        mRed = writePicture("red.png", Qt::red);
        mBlue = writePicture("blue.png", Qt::blue);
    }
    void TearDown() override { Label_w_Gravatar::setAvatarServiceHost(mHostBefore); }

    std::string writePicture(std::string const& name, QColor const& colour, QSize size = QSize(64, 64))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        std::string const path = (mFolder.path() / name).string();
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }

    // Starts the server with these routes and points the label's host at it.
    void serve(std::vector<Route> const& routes)
    {
        std::ostringstream json;
        json << "{";
        for (size_t i = 0; i < routes.size(); ++i) {
            Route const& r = routes[i];
            json << (i ? "," : "") << "\"" << r.path << "\":{\"status\":" << r.status << ",\"delay\":" << r.delay;
            if (!r.location.empty())
                json << ",\"location\":\"" << r.location << "\"";
            if (!r.file.empty())
                json << ",\"file\":\"" << r.file << "\"";
            if (r.endless)
                json << ",\"endless\":true";
            json << "}";
        }
        json << "}";
        hx::test::writeFile(mFolder.path() / "routes.json", json.str());
        std::filesystem::path const portFile = mFolder.path() / "port";
        mServer = std::make_unique<hx::test::Peer>(
            std::vector<std::string> { hx::test::cPython, std::string(HX_TEST_SOURCE_DIR) + "/avatar_server.py",
                portFile.string(), (mFolder.path() / "routes.json").string(), log().string() });
        ASSERT_TRUE(mServer->started());
        ASSERT_TRUE(hx::test::eventually([&] { return std::filesystem::exists(portFile); }, 20000));
        mHost = "127.0.0.1:" + hx::test::readFile(portFile);
        Label_w_Gravatar::setAvatarServiceHost(QString::fromStdString(mHost));
    }

    std::filesystem::path log() const { return mFolder.path() / "requests.log"; }
    std::vector<std::string> requests() const
    {
        std::vector<std::string> lines;
        if (!std::filesystem::exists(log()))
            return lines;
        std::istringstream in(hx::test::readFile(log()));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Counts the replies of the label's manager as they finish, and those released since.
    void watchReplies(Label_w_Gravatar& label)
    {
        auto* network = label.findChild<QNetworkAccessManager*>();
        ASSERT_NE(network, nullptr);
        QObject::connect(network, &QNetworkAccessManager::finished, network, [this](QNetworkReply* reply) {
            ++mFinished;
            QObject::connect(reply, &QObject::destroyed, [this] { ++mReleased; });
        });
    }
    // Runs the event loop until `count` replies finished, then a little more for the label's own
    // handling and the deferred deletes it asked for.
    bool awaitReplies(int count)
    {
        bool const done = hx::test::eventually([&] {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            return mFinished >= count;
        });
        for (int i = 0; i < 10; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents);
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return done;
    }
    // Runs the event loop for `ms`, so that whatever the label would still send arrives.
    static void keepTurning(int ms)
    {
        hx::test::eventually(
            [] {
                QApplication::processEvents(QEventLoop::AllEvents, 20);
                return false;
            },
            ms);
    }
    // The label as a person sees it, its avatar painted.
    static QImage shown(Label_w_Gravatar& label)
    {
        return label.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    static std::string md5Hex(std::string const& text)
    {
        auto const run = hx::test::runTool({ "md5sum" }, { .input = text });
        return run.out.substr(0, 32);
    }

    hx::test::TempDir mFolder;
    std::unique_ptr<hx::test::Peer> mServer;
    std::string mHost;
    std::string mRed;
    std::string mBlue;
    int mFinished = 0;
    int mReleased = 0;
    QString const mHostBefore = Label_w_Gravatar::avatarServiceHost();
};

TEST_F(AvatarLabel, CaseAndOuterBlanksGiveOneRequestPath)
{
    std::string const hash = md5Hex("jane.doe@example.org");
    serve({ { .path = "/avatar/" + hash, .file = mRed } });
    Label_w_Gravatar label;
    label.resize(64, 64);
    watchReplies(label);
    struct Case {
        std::string address;
        QUrl defaultImage;
        std::string query;
    };
    std::vector<Case> const cases {
        { "jane.doe@example.org", QUrl(), "?d=mm" },
        { "  Jane.DOE@Example.org\t", QUrl("http://127.0.0.1/supporter_logo.png?a=1&b=2"),
            "?d=http://127.0.0.1/supporter_logo.png?a=1&b=2" },
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        label.setEmailAddress(cases[i].address, cases[i].defaultImage);
        ASSERT_TRUE(awaitReplies(static_cast<int>(i) + 1)) << cases[i].address;
        ASSERT_EQ(requests().size(), i + 1);
        EXPECT_EQ(requests()[i], "/avatar/" + hash + cases[i].query) << cases[i].address;
        EXPECT_EQ(label.currentUsedEmailAddress().toStdString(), cases[i].address);
    }
    EXPECT_EQ(shown(label).pixelColor(32, 32), QColor(Qt::red));
}

TEST_F(AvatarLabel, SameAddressAsksAgainOnlyWhileNoPictureIsShown)
{
    std::string const missing = "nobody@example.org";
    std::string const present = "somebody@example.org";
    serve({ { .path = "/avatar/" + md5Hex(present), .file = mBlue } });
    Label_w_Gravatar label;
    watchReplies(label);
    label.setEmailAddress(missing, QUrl());
    ASSERT_TRUE(awaitReplies(1));
    label.setEmailAddress(missing, QUrl());
    ASSERT_TRUE(awaitReplies(2));
    EXPECT_EQ(requests().size(), 2u) << "no picture yet: the same address asks again";
    label.setEmailAddress(present, QUrl());
    ASSERT_TRUE(awaitReplies(3));
    label.setEmailAddress(present, QUrl());
    keepTurning(700);
    EXPECT_EQ(requests().size(), 3u) << "its picture is shown: nothing is sent";
    // A failing request for another address leaves the picture shown.
    label.setEmailAddress(missing, QUrl());
    ASSERT_TRUE(awaitReplies(4));
    EXPECT_EQ(shown(label).pixelColor(label.width() / 2, label.height() / 2), QColor(Qt::blue));
}

TEST_F(AvatarLabel, RedirectsEndAfterFiveAndOnlyToHttp)
{
    struct Case {
        std::string name;
        int redirects;
        std::string last; // where the last redirect points instead of the next hop
        size_t requested; // of the loopback server
        int replies; // finished in the label's manager
        bool shown;
    };
    std::vector<Case> const cases {
        { "five", 5, "", 6, 6, true },
        { "six", 6, "", 6, 6, false },
        { "ftp", 1, "ftp://127.0.0.1/red.png", 1, 1, false },
        { "https", 1, "https://127.0.0.1:1/red.png", 1, 2, false },
    };
    std::vector<Route> routes;
    for (Case const& c : cases) {
        std::string const hop = "/" + c.name + "/hop";
        for (int i = 0; i < c.redirects; ++i) {
            bool const last = i + 1 == c.redirects;
            routes.push_back({ .path = i == 0 ? "/avatar/" + md5Hex(c.name + "@example.org") : hop + std::to_string(i),
                .status = 302,
                .location = last && !c.last.empty() ? c.last : "{origin}" + hop + std::to_string(i + 1) });
        }
        routes.push_back({ .path = hop + std::to_string(c.redirects), .file = mRed });
    }
    serve(routes);
    for (Case const& c : cases) {
        Label_w_Gravatar label;
        label.resize(32, 32);
        mFinished = 0;
        std::filesystem::remove(log());
        watchReplies(label);
        label.setEmailAddress(c.name + "@example.org", QUrl());
        ASSERT_TRUE(awaitReplies(c.replies)) << c.name;
        // Whatever the label would still send has had time to arrive.
        keepTurning(700);
        EXPECT_EQ(requests().size(), c.requested) << c.name;
        EXPECT_EQ(mFinished, c.replies) << c.name;
        EXPECT_EQ(mReleased, c.replies) << c.name;
        mReleased = 0;
        EXPECT_EQ(shown(label).pixelColor(16, 16) == QColor(Qt::red), c.shown) << c.name;
    }
}

TEST_F(AvatarLabel, LateReplyForAnEarlierAddressIsDropped)
{
    std::string const slow = "slow@example.org";
    std::string const fast = "fast@example.org";
    serve({ { .path = "/avatar/" + md5Hex(slow), .file = mRed, .delay = 1.5 },
        { .path = "/avatar/" + md5Hex(fast), .file = mBlue } });
    Label_w_Gravatar label;
    label.resize(40, 40);
    watchReplies(label);
    label.setEmailAddress(slow, QUrl());
    label.setEmailAddress(fast, QUrl());
    ASSERT_TRUE(awaitReplies(2));
    EXPECT_EQ(requests().size(), 2u);
    EXPECT_EQ(shown(label).pixelColor(20, 20), QColor(Qt::blue));
    EXPECT_EQ(mReleased, 2) << "every handled reply is released";
}

// A reply is read up to its bound and a picture decoded only up to its largest size; the picture
// shown before stays. The bytes of an endless reply stop soon after the bound.
TEST_F(AvatarLabel, OnlyABoundedReplyAndAPictureOfSaneSizeAreTaken)
{
    std::string const largest = writePicture("largest.png", Qt::red, QSize(2048, 2048));
    std::string const wider = writePicture("wider.png", Qt::red, QSize(2049, 16));
    std::string const higher = writePicture("higher.png", Qt::red, QSize(16, 2049));
    std::string const bytes = hx::test::readFile(mRed);
    hx::test::writeFile(mFolder.path() / "cut.png", bytes.substr(0, bytes.size() / 2));
    // A picture, then more than the bound of bytes after its end, its length announced.
    hx::test::writeFile(mFolder.path() / "long.png", bytes + std::string(Label_w_Gravatar::cMaxAvatarBytes, '\0'));
    struct Case {
        std::string name;
        Route route;
        bool shown;
    };
    std::vector<Case> const cases {
        { "largest", { .file = largest }, true },
        { "wider", { .file = wider }, false },
        { "higher", { .file = higher }, false },
        { "cut", { .file = (mFolder.path() / "cut.png").string() }, false },
        { "long", { .file = (mFolder.path() / "long.png").string() }, false },
        { "endless", { .file = mRed, .endless = true }, false },
    };
    std::vector<Route> routes { { .path = "/avatar/" + md5Hex("before@example.org"), .file = mBlue } };
    for (Case const& c : cases) {
        routes.push_back(c.route);
        routes.back().path = "/avatar/" + md5Hex(c.name + "@example.org");
    }
    serve(routes);
    for (Case const& c : cases) {
        Label_w_Gravatar label;
        label.resize(32, 32);
        mFinished = 0;
        watchReplies(label);
        label.setEmailAddress("before@example.org", QUrl());
        ASSERT_TRUE(awaitReplies(1));
        label.setEmailAddress(c.name + "@example.org", QUrl());
        ASSERT_TRUE(awaitReplies(2)) << c.name;
        EXPECT_EQ(shown(label).pixelColor(16, 16).name().toStdString(),
            QColor(c.shown ? Qt::red : Qt::blue).name().toStdString())
            << c.name;
    }
    std::filesystem::path const sent = log().string() + ".sent";
    // The server makes the file before it writes its line: the count is there once the line ends.
    std::string count;
    ASSERT_TRUE(hx::test::eventually(
        [&] {
            count = std::filesystem::exists(sent) ? hx::test::readFile(sent) : std::string();
            return !count.empty() && count.back() == '\n';
        },
        20000));
    EXPECT_LT(std::stoll(count), 64ll << 20) << "bytes sent before the label let go";
}

// A label wider than high shows an ellipse filled with the whole picture, not a circle; outside
// the ellipse the window's background shows.
TEST_F(AvatarLabel, PictureIsClippedToTheLabelsEllipse)
{
    std::string const address = "wide@example.org";
    serve({ { .path = "/avatar/" + md5Hex(address), .file = mRed } });
    Label_w_Gravatar label;
    label.resize(80, 40);
    watchReplies(label);
    label.setEmailAddress(address, QUrl());
    ASSERT_TRUE(awaitReplies(1));
    QImage const image = shown(label);
    QColor const red(Qt::red);
    struct Point {
        int x, y;
        bool inside;
    };
    for (Point const p : { Point { 40, 20, true }, Point { 3, 20, true }, Point { 76, 20, true }, Point { 40, 2, true },
             Point { 1, 1, false }, Point { 78, 38, false }, Point { 8, 4, false } })
        EXPECT_EQ(image.pixelColor(p.x, p.y) == red, p.inside) << p.x << "," << p.y;
}

// Behind an HTTP proxy with a login the label hands that login to the proxy on a plain request. A
// redirect to https goes through the proxy's CONNECT tunnel, and the request inside it is read by
// the picture's host: it carries no login of the person's, and the picture still comes.
TEST_F(AvatarLabel, TheProxyLoginGoesOnlyWithAPlainRequest)
{
    std::filesystem::path const cert = mFolder.path() / "https.pem";
    std::filesystem::path const key = mFolder.path() / "https.key";
    hx::test::ToolResult const made
        = hx::test::runTool({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                "-nodes", "-keyout", key.string(), "-out", cert.string(), "-days", "2", "-subj",
                                "/CN=pictures.example.test", "-addext", "subjectAltName=DNS:pictures.example.test" },
            { .errorsToOut = true });
    ASSERT_EQ(made.status, 0) << made.out;
    std::filesystem::path const heads = mFolder.path() / "https-heads.txt";
    int const httpsPort = hx::test::freePort();
    hx::test::Peer httpsHost(hx::test::pythonPeer(
        httpsPort, hx::test::cHttpsPictureHost, { cert.string(), key.string(), heads.string(), mRed }));
    ASSERT_TRUE(hx::test::waitForPort(httpsPort, 20000));
    std::string const httpsPicture = "https://pictures.example.test:" + std::to_string(httpsPort) + "/red.png";
    serve({ { .path = "/avatar/" + md5Hex("plain@example.org"), .file = mRed },
        { .path = "/avatar/" + md5Hex("tls@example.org"), .status = 302, .location = httpsPicture } });
    // Both hosts' names are known to squid alone: Qt takes no proxy to a loopback address, and a
    // request that does not go through squid gets no answer.
    hx::test::Squid squid("127.0.0.1 avatars.example.test pictures.example.test\n", "jane", "s3cret");
    ASSERT_TRUE(squid.ready());
    std::string const avatarHost = "avatars.example.test:" + mHost.substr(mHost.find(':') + 1);
    Label_w_Gravatar::setAvatarServiceHost(QString::fromStdString(avatarHost));

    QSslConfiguration const sslBefore = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = sslBefore;
    trusting.addCaCertificates(QSslCertificate::fromPath(QString::fromStdString(cert.string())));
    QSslConfiguration::setDefaultConfiguration(trusting);
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), quint16(squid.port()), "jane", "s3cret"));
    struct Case {
        char const* what;
        std::string address;
        std::string proxied; // what squid's log line of the request with the login names
    } const cases[] = {
        { "plain", "plain@example.org",
            " GET http://" + avatarHost + "/avatar/" + md5Hex("plain@example.org") + "? jane " },
        { "redirected to https", "tls@example.org",
            " CONNECT pictures.example.test:" + std::to_string(httpsPort) + " jane " },
    };
    for (Case const& c : cases) {
        std::size_t const logged = squid.accessLog().size();
        Label_w_Gravatar label;
        label.resize(32, 32);
        label.setEmailAddress(c.address, QUrl());
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                QApplication::processEvents(QEventLoop::AllEvents, 20);
                return shown(label).pixelColor(16, 16) == QColor(Qt::red);
            },
            20000))
            << c.what;
        // Squid's log lines: ... <code>/<status> ... <method> <url, query cut off> <user> ...; a
        // tunnel's once it has ended.
        auto const proxied = [&] {
            std::istringstream lines(squid.accessLog().substr(logged));
            for (std::string line; std::getline(lines, line);)
                if (line.find("/200 ") != std::string::npos && line.find(c.proxied) != std::string::npos)
                    return true;
            return false;
        };
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                QApplication::processEvents(QEventLoop::AllEvents, 20);
                return proxied();
            },
            10000))
            << c.what << ": " << squid.accessLog();
    }
    std::string const seen = hx::test::readFile(heads);
    EXPECT_NE(seen.find("GET /red.png"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("Proxy-Authorization"), std::string::npos) << "the person's login reached the host:\n" << seen;
    QNetworkProxy::setApplicationProxy(QNetworkProxy());
    QSslConfiguration::setDefaultConfiguration(sslBefore);
}

} // namespace
