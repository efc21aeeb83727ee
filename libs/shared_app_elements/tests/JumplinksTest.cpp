#include "UiToolsLinks.h"

#include "XcbSession.h"

#include "hx_test/Eventually.h"
#include "hx_test/Peers.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

using hx::test::readFile;

constexpr char cScript[] = "/fileadmin/scripts/functionurl.php";

// A web server on loopback that keeps the request line of every request in a file and answers
// 200; the maker's web server points at it for the length of a test.
class LoopbackWebServer {
public:
    LoopbackWebServer()
        : mPort(hx::test::freePort())
        , mServer(hx::test::pythonPeer(mPort,
              "while True:\n"
              "    peer, _ = listener.accept()\n"
              "    line = peer.makefile('rb').readline().decode('latin-1').rstrip('\\r\\n')\n"
              "    with open(sys.argv[2], 'a') as seen:\n"
              "        seen.write(line + '\\n')\n"
              "    try:\n"
              "        peer.sendall(b'HTTP/1.0 200 OK\\r\\nContent-Length: 2\\r\\n\\r\\nok')\n"
              "    except OSError:\n"
              "        pass\n"
              "    peer.close()\n",
              { mRequests.path().string() }))
        , mSaved(tools::makerWebServer())
    {
        EXPECT_TRUE(hx::test::waitForPort(mPort));
        // The readiness probe left an empty line.
        hx::test::eventually([&] { return !readFile(mRequests.path()).empty(); }, 10000);
        hx::test::writeFile(mRequests.path(), "");
        tools::setMakerWebServer(address());
    }
    ~LoopbackWebServer() { tools::setMakerWebServer(mSaved); }

    std::string address() const { return "http://127.0.0.1:" + std::to_string(mPort); }
    std::string requests() const { return readFile(mRequests.path()); }

private:
    hx::test::TempFile mRequests;
    int mPort;
    hx::test::Peer mServer;
    std::string mSaved;
};

std::string text(QUrl const& url)
{
    return url.toString().toStdString();
}

TEST(Jumplinks, AppendBuildsTheQueryUnescaped)
{
    std::string query;
    tools::append(query, "a", "1");
    EXPECT_EQ(query, "?a=1");
    tools::append(query, "b", "x y&z=2");
    EXPECT_EQ(query, "?a=1&b=x y&z=2");
    EXPECT_EQ(tools::addLangid(""), "?langid=de-DE") << "the tests run as on a German system";
    EXPECT_EQ(tools::addLangid("?a=1"), "?a=1&langid=de-DE");
    EXPECT_EQ(tools::addOS(tools::addLangid("")), "?langid=de-DE&bs=mac_osx") << "what the end page gets";
    std::string args;
    tools::appendArgs(args, {});
    EXPECT_EQ(args, "");
    tools::appendArgs(args, { { "version", "15" }, { "x", "" } });
    EXPECT_EQ(args, "?version=15&x=");
}

TEST(Jumplinks, GoldenLinks)
{
    std::string const server = tools::makerWebServer();
    EXPECT_EQ(server, "http://www.tavolux.example");
    struct Row {
        QUrl link;
        std::string query;
    };
    Row const rows[] = {
        { tools::createJumplink(tools::maintenance), "?langid=de-DE&bs=mac_osx&productid=18&func=maintenance" },
        { tools::createJumplink(tools::startguest, { { "version", "12" } }),
            "?langid=de-DE&bs=mac_osx&productid=18&func=startguest&version=12" },
        { tools::createLinkForFAQ(tools::ADVANTAGES_OF_LOGIN),
            "?langid=de-DE&bs=mac_osx&productid=18&func=faq&topic=ADVANTAGES_OF_LOGIN" },
        { tools::createLinkForFeedback(tools::IDEA, { { "a", "1" }, { "b", "2" } }),
            "?langid=de-DE&bs=mac_osx&productid=18&func=customerFeedback&a=1&b=2&topic=IDEA" },
        { tools::createLinkForClientDownloadWithSessionID("12345678", ""),
            "?productid=18&func=client_download&id=.c.S12345678...g..." },
        { tools::createLinkForClientDownloadWithCompanyID("123456789", "Riduve"),
            "?productid=18&func=client_download&id=.c.F123456789...g.Riduve.." },
    };
    for (Row const& row : rows)
        EXPECT_EQ(text(row.link), server + cScript + row.query);
    std::string const pictures = server + "/function-url/product/resources/";
    EXPECT_EQ(text(tools::createLinkForDefaultSupporterImage("")), pictures + "supporter_logo.png");
    EXPECT_EQ(text(tools::createLinkForDefaultSupporterImage("70")), pictures + "supporter_logo_70x70.png");
    EXPECT_EQ(text(tools::createLinkForDefaultFixedSupporterImage()), pictures + "fixed_supporter.png");
    EXPECT_EQ(text(tools::createLinkForDefaultCompanyImage()), pictures + "firmen_logo.png");
}

TEST(Jumplinks, TheWebServerGetsTheQueryAsBuilt)
{
    LoopbackWebServer server;
    for (QUrl const& link : { tools::createJumplink(tools::maintenance), tools::createLinkForDefaultCompanyImage() }) {
        auto const fetched
            = hx::test::runTool({ "curl", "-sS", "--max-time", "20", text(link) }, { .errorsToOut = true });
        EXPECT_EQ(fetched.out, "ok");
    }
    EXPECT_EQ(server.requests(),
        std::string("GET ") + cScript + "?langid=de-DE&bs=mac_osx&productid=18&func=maintenance HTTP/1.1\n"
            + "GET /function-url/product/resources/firmen_logo.png HTTP/1.1\n");
}

TEST(Jumplinks, OpeningALinkHandsItToTheBrowser)
{
    LoopbackWebServer server;
    app_elements::test::XcbSession session;
    ASSERT_NO_FATAL_FAILURE(session.run("Jumplinks", "OpenLinks", { "HX_MAKER_WEB_SERVER=" + server.address() }));
    std::string const expected = std::string("GET ") + cScript
        + "?langid=de-DE&bs=mac_osx&productid=18&func=manual HTTP/1.1\n" + "GET " + cScript
        + "?langid=de-DE&bs=mac_osx&productid=18&func=faq&topic=COMPANY_ID_AND_LINKS HTTP/1.1\n" + "GET " + cScript
        + "?langid=de-DE&bs=mac_osx&productid=18&func=customerFeedback&v=1&topic=LIKE HTTP/1.1\n" + "GET " + cScript
        + "?langid=de-DE&bs=mac_osx&productid=18&func=startguest&version=15 HTTP/1.1\n";
    // Each browser runs on its own: the order of arrival is theirs.
    EXPECT_TRUE(hx::test::eventually([&] { return server.requests().size() >= expected.size(); }));
    std::string const seen = server.requests();
    EXPECT_EQ(seen.size(), expected.size()) << seen;
    std::istringstream lines(expected);
    for (std::string line; std::getline(lines, line);)
        EXPECT_NE(seen.find(line + "\n"), std::string::npos) << line << "\nin\n" << seen;
}

// Run by the test above in a session of its own: opens four links as the program does. The
// desktop's opener is the person's browser, which fetches what it is given.
TEST(Jumplinks, DISABLED_OpenLinks)
{
    tools::setMakerWebServer(std::getenv("HX_MAKER_WEB_SERVER"));
    std::filesystem::path const bin = std::filesystem::path(std::getenv("HOME")) / "bin";
    std::filesystem::create_directories(bin);
    hx::test::writeFile(bin / "xdg-open", "#!/bin/sh\nexec curl -sS --max-time 20 -o /dev/null \"$1\"\n");
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    hx::test::ScopedEnv path("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str());
    tools::openJumplink(tools::manual);
    tools::openLinkForFAQ(tools::COMPANY_ID_AND_LINKS);
    tools::openLinkForFeedback(tools::LIKE, { { "v", "1" } });
    tools::openJumplink(tools::startguest, { { "version", "15" } });
}

TEST(Jumplinks, GatewayAddressesGetHttpsAnd443)
{
    struct Row {
        char const* typed;
        char const* address;
    };
    Row const rows[] = {
        { "http://gateway.example.com:80", "https://gateway.example.com:443" },
        { "gateway.example.com", "https://gateway.example.com:443" },
        { "https://gw.example.com:8443/tunnel", "https://gw.example.com:443/tunnel" },
        { "10.1.2.3", "https://10.1.2.3:443" }, { "", "https://:443" }, // no host
    };
    for (Row const& row : rows) {
        EXPECT_EQ(tools::getGatewayAdress(std::string(row.typed)), row.address) << row.typed;
        EXPECT_EQ(tools::getGatewayAdress(QString(row.typed)), row.address) << row.typed;
    }
}

TEST(Jumplinks, EnumerationNames)
{
    EXPECT_EQ(hx::test::streamed(tools::startguest), "startguest");
    EXPECT_EQ(int(tools::startguest), 2);
    EXPECT_EQ(int(tools::manual), 5);
    EXPECT_EQ(hx::test::streamed(tools::JumplinkMethod(99)), "unknown JumplinkMethod id (99)");
    EXPECT_EQ(hx::test::streamed(tools::FAQ_Topic(0)), "unknown FAQ_Topic id (0)");
    EXPECT_EQ(hx::test::streamed(tools::Feedback_Topic(6)), "unknown Feedback_Topic id (6)");
    EXPECT_EQ(hx::test::streamed(tools::HOW_TO_CHANGE_SERVER), "HOW_TO_CHANGE_SERVER");
    EXPECT_EQ(hx::test::streamed(tools::DONT_LIKE), "DONT_LIKE");

    std::istringstream words("client_download Maintenance POSTUNINSTALL");
    tools::JumplinkMethod method = tools::faq;
    EXPECT_TRUE(words >> method);
    EXPECT_EQ(method, tools::client_download);
    EXPECT_FALSE(words >> method);
    EXPECT_EQ(method, tools::client_download) << "unchanged by a word that is no name";
    std::istringstream topic("POSTUNINSTALL");
    tools::Feedback_Topic feedback = tools::LIKE;
    EXPECT_TRUE(topic >> feedback);
    EXPECT_EQ(feedback, tools::POSTUNINSTALL);
}

} // namespace
