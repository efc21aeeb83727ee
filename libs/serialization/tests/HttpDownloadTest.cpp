// HTTP requests and the download manager, through a real SOCKS5 server (microsocks) to nginx on
// loopback: bytes equal to curl's, the SOCKS5 login taken from the proxy URL only, one transfer for
// two requests of a URL, a slow download without a length that runs past 20 s, and 404; downloads
// to a file written as they arrive, answers over their cap, transfers that never end (a trickling
// server) stopped by a cancel or by the manager's destruction, and connections that a program Qt
// starts meanwhile does not get.
#include "HttpServerPeers.h"
#include "MessageTestSupport.h"
#include "NetworkPeers.h"

#include "Serialization.h"
#include "hx_test/DevServer.h"
#include "hx_test/InheritedSockets.h"
#include "hx_test/MustRun.h"
#include "hx_test/TestSupport.h"
#include "transport/DownloadManager.h"
#include "transport/HTTPRequest.h"
#include "transport/detection/ConnectionSettingsManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <random>

namespace {

using sl::transport::DownloadManager;

class HttpDownload : public ::testing::Test {
protected:
    void SetUp() override { sl::InitializeSerialization(); }
    void TearDown() override { sl::ReleaseSerialization(); }
};

sl::Url socksUrl(int port, std::string const& login = "", std::string const& password = "")
{
    sl::Url url = sl::Url::createFromServerAndPort("127.0.0.1", static_cast<unsigned>(port));
    url.setLogin(login);
    url.setPassphrase(password);
    return url;
}

using testing_support::bytesOf;

// Waits (bounded) for the download and answers its result with its bytes.
hx::ErrorID finish(DownloadManager& manager, std::string const& id, std::string& bytes, int ms = 60000)
{
    EXPECT_TRUE(hx::test::eventually([&] { return !manager.isRunning(id); }, ms)) << id << " still runs";
    unsigned total = 0;
    unsigned received = 0;
    std::string text;
    hx::mem::MemoryAtomList data;
    hx::ErrorID result = manager.getState(id, total, received, text, &data, true);
    bytes = bytesOf(data);
    return result;
}

std::string letters(size_t n)
{
    std::mt19937 rng(7);
    std::string text(n, 'a');
    for (char& c : text)
        c = static_cast<char>('a' + rng() % 26);
    return text;
}

TEST_F(HttpDownload, WithoutASocks5PortNothingIsTransferred)
{
    ASSERT_TRUE(sl::globalConnectionSettingsManager()->getDynamicForwardAddress().server().empty());
    sl::HTTPRequest request("test", sl::CurlInterface::CURL_TYPE_HTTP_REQUEST, sl::Url());
    request.setURL("http://127.0.0.1:9/nothing");
    EXPECT_EQ(request.doRequest(), hx::sl_SshNetworkNotRunning);
}

TEST_F(HttpDownload, FileUrlNeedsNoSocks5Port)
{
    hx::test::TempDir dir;
    hx::test::writeFile(dir.path() / "data.bin", "file bytes");
    DownloadManager manager;
    std::string id
        = manager.requestDownload("file://localhost/" + (dir.path() / "data.bin").string(), "", 0, sl::Url());
    EXPECT_EQ(id.rfind("dl_", 0), 0u);
    std::string bytes;
    EXPECT_EQ(finish(manager, id, bytes), hx::NoError);
    EXPECT_EQ(bytes, "file bytes");
}

TEST_F(HttpDownload, ThroughMicrosocksEqualsCurl)
{
    hx::test::Nginx nginx;
    ASSERT_TRUE(nginx.ready()) << nginx.errorLog();
    std::mt19937 rng(3);
    hx::test::writeFile(nginx.files() / "blob.bin", hx::test::randomBytes(rng, 300000));
    int port = hx::test::freePort();
    hx::test::Peer socks({ "microsocks", "-i", "127.0.0.1", "-p", std::to_string(port) });
    ASSERT_TRUE(hx::test::eventually([&] { return hx::test::portAccepts(port); }, 10000));
    std::string const url = "http://" + nginx.host() + "/files/blob.bin";

    DownloadManager manager;
    std::string bytes;
    EXPECT_EQ(finish(manager, manager.requestDownload(url, "", 0, socksUrl(port)), bytes), hx::NoError);
    hx::test::ToolResult curl
        = hx::test::runTool({ "curl", "-s", "--socks5", "127.0.0.1:" + std::to_string(port), url });
    ASSERT_EQ(curl.status, 0);
    EXPECT_EQ(bytes.size(), 300000u);
    EXPECT_TRUE(bytes == curl.out) << "the download differs from curl's";

    std::string missing;
    EXPECT_EQ(finish(manager, manager.requestDownload(url + ".gone", "", 0, socksUrl(port)), missing),
        hx::sl_InvalidServerAddress);
    EXPECT_TRUE(missing.empty());
}

// The SOCKS5 login is the proxy URL's own: with it the server lets the transfer through, without
// it (no built-in pair) the server refuses.
TEST_F(HttpDownload, Socks5LoginComesFromTheProxyUrlOnly)
{
    hx::test::Nginx nginx;
    ASSERT_TRUE(nginx.ready()) << nginx.errorLog();
    hx::test::writeFile(nginx.files() / "small.txt", "small");
    int port = hx::test::freePort();
    hx::test::Peer socks(
        { "microsocks", "-i", "127.0.0.1", "-p", std::to_string(port), "-u", "tester", "-P", "s3cret" });
    ASSERT_TRUE(hx::test::eventually([&] { return hx::test::portAccepts(port); }, 10000));
    std::string const url = "http://" + nginx.host() + "/files/small.txt";
    DownloadManager manager;
    std::string bytes;
    EXPECT_EQ(
        finish(manager, manager.requestDownload(url, "", 0, socksUrl(port, "tester", "s3cret")), bytes), hx::NoError);
    EXPECT_EQ(bytes, "small");
    EXPECT_NE(finish(manager, manager.requestDownload(url, "", 0, socksUrl(port)), bytes), hx::NoError);
}

std::mutex gOrderLock;
std::vector<std::string> gOrder;

void heard(std::string const& id, hx::ErrorID)
{
    std::lock_guard<std::mutex> hold(gOrderLock);
    gOrder.push_back(id);
}

TEST_F(HttpDownload, TwoRequestsForOneUrlMakeOneTransfer)
{
    hx::test::Nginx nginx;
    ASSERT_TRUE(nginx.ready()) << nginx.errorLog();
    std::string const content = letters(48 * 1024);
    hx::test::writeFile(nginx.files() / "shared.txt", content);
    int port = hx::test::freePort();
    hx::test::Peer socks({ "microsocks", "-i", "127.0.0.1", "-p", std::to_string(port) });
    ASSERT_TRUE(hx::test::eventually([&] { return hx::test::portAccepts(port); }, 10000));
    std::string const url = "http://" + nginx.host() + "/slow/shared.txt";

    DownloadManager manager;
    {
        std::lock_guard<std::mutex> hold(gOrderLock);
        gOrder.clear();
    }
    manager.mDownloadFinishedSignal.connect(&heard);
    std::string first = manager.requestDownload(url, "", 0, socksUrl(port));
    std::string second = manager.requestDownload(url, "", 0, socksUrl(port));
    std::string firstBytes;
    std::string secondBytes;
    EXPECT_EQ(finish(manager, first, firstBytes), hx::NoError);
    EXPECT_EQ(finish(manager, second, secondBytes), hx::NoError);
    EXPECT_EQ(firstBytes, content);
    EXPECT_EQ(secondBytes, content);
    // nginx writes its log line a moment after the last byte went out.
    EXPECT_TRUE(
        hx::test::eventually([&] { return hx::test::occurrences(nginx.accessLog(), "/slow/shared.txt") >= 1; }, 5000));
    hx::test::sleepMs(300);
    EXPECT_EQ(hx::test::occurrences(nginx.accessLog(), "/slow/shared.txt"), 1u) << nginx.accessLog();
    manager.mDownloadFinishedSignal.disconnect(&heard);
    std::lock_guard<std::mutex> hold(gOrderLock);
    // Which of the two the pool ran first decides which one transfers; each is announced once.
    std::vector<std::string> heardIds = gOrder;
    std::sort(heardIds.begin(), heardIds.end());
    std::vector<std::string> ids { first, second };
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(heardIds, ids);
}

// The stand-in's update description through microsocks, then from the process-wide cache: a second
// manager gets it with the SOCKS5 server gone, unless it accepts no age.
TEST_F(HttpDownload, UpdateDescriptionFromTheStandInAndFromTheCache)
{
    hx::test::DevServer server;
    ASSERT_TRUE(server.started()) << server.startOutput();
    std::string const url = server.settings["DEVSERVER_UPDATE_URL"] + "updateinfo.xml";
    ASSERT_EQ(url.rfind("http://", 0), 0u) << url;
    int port = hx::test::freePort();
    auto socks = std::make_unique<hx::test::Peer>(
        std::vector<std::string> { "microsocks", "-i", "127.0.0.1", "-p", std::to_string(port) });
    ASSERT_TRUE(hx::test::eventually([&] { return hx::test::portAccepts(port); }, 10000));

    std::string fetched;
    {
        DownloadManager first;
        EXPECT_EQ(finish(first, first.requestDownload(url, "", 60, socksUrl(port)), fetched), hx::NoError);
    }
    hx::test::ToolResult curl
        = hx::test::runTool({ "curl", "-s", "--socks5", "127.0.0.1:" + std::to_string(port), url });
    EXPECT_EQ(fetched, curl.out);
    EXPECT_NE(fetched.find("<updateinfo>"), std::string::npos) << fetched;
    socks->stop();

    DownloadManager second;
    std::string cached;
    EXPECT_EQ(finish(second, second.requestDownload(url, "", 60, socksUrl(port)), cached), hx::NoError);
    EXPECT_EQ(cached, fetched);
    std::string uncached;
    EXPECT_NE(finish(second, second.requestDownload(url, "", 0, socksUrl(port)), uncached), hx::NoError)
        << "age 0 is never served from the cache";
}

// A download without an announced length that keeps delivering for more than 20 s completes.
TEST_F(HttpDownload, SlowDownloadWithoutALengthCompletes)
{
    hx::test::Nginx nginx;
    ASSERT_TRUE(nginx.ready()) << nginx.errorLog();
    std::string const content = letters(24 * 1024 * 23);
    hx::test::writeFile(nginx.files() / "long.txt", content);
    int port = hx::test::freePort();
    hx::test::Peer socks({ "microsocks", "-i", "127.0.0.1", "-p", std::to_string(port) });
    ASSERT_TRUE(hx::test::eventually([&] { return hx::test::portAccepts(port); }, 10000));

    std::string const url = "http://" + nginx.host() + "/slow/long.txt";
    hx::test::ToolResult head = hx::test::runTool({ "curl", "-s", "-D", "-", "-o", "/dev/null", "--max-time", "2",
        "--socks5", "127.0.0.1:" + std::to_string(port), url });
    EXPECT_NE(head.out.find("Transfer-Encoding: chunked"), std::string::npos) << head.out;
    EXPECT_EQ(head.out.find("Content-Length"), std::string::npos) << "no length is announced";

    DownloadManager manager;
    auto start = std::chrono::steady_clock::now();
    std::string bytes;
    EXPECT_EQ(finish(manager, manager.requestDownload(url, "", 0, socksUrl(port)), bytes, 90000), hx::NoError);
    auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GT(took.count(), 20) << "the download must outlast the old 20 s cut to show anything";
    EXPECT_TRUE(bytes == content);
}

// A server that sends one byte every 2 s for ever, without a length: destroying the manager
// cancels the transfer and returns within moments, instead of waiting as long as bytes come.
TEST_F(HttpDownload, DestroyingTheManagerEndsATransferThatNeverEnds)
{
    hx::test::MisbehavingHttp server;
    ASSERT_TRUE(server.ready());
    auto manager = std::make_unique<DownloadManager>();
    ASSERT_FALSE(manager->requestDownload(server.url("/trickle/destroyed"), "", 0, server.socks()).empty());
    ASSERT_TRUE(server.saw("sending /trickle/destroyed"));
    auto destroyed = std::async(std::launch::async, [&] { manager.reset(); });
    // Safety net only: the transfer stops at libcurl's next progress report, about a second.
    bool const prompt = destroyed.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!prompt)
        server.stop(); // so that the waiting destructor, and this test, can end
    destroyed.get();
    EXPECT_TRUE(prompt) << "the destructor waited for a transfer that does not end";
    EXPECT_TRUE(server.saw("closed /trickle/destroyed")) << "the connection was closed";
}

// A cancel stops a transfer that never announced its length (whose progress the manager never
// hears) and that keeps delivering (so the stall watchdog never fires).
TEST_F(HttpDownload, CancelEndsATransferWithoutALength)
{
    hx::test::MisbehavingHttp server;
    ASSERT_TRUE(server.ready());
    DownloadManager manager;
    std::string const id = manager.requestDownload(server.url("/trickle/cancelled"), "", 0, server.socks());
    ASSERT_TRUE(server.saw("sending /trickle/cancelled"));
    manager.cancelDownload(id);
    std::string bytes;
    bool const ended = hx::test::eventually([&] { return !manager.isRunning(id); }, 20000);
    if (!ended)
        server.stop();
    EXPECT_TRUE(ended) << "the cancelled transfer goes on";
    EXPECT_EQ(finish(manager, id, bytes), hx::sl_DisconnectByUser);
    EXPECT_TRUE(bytes.empty());
}

// awaitEnd returns once a download has finished (its result is there at once), for an unknown id,
// or at its limit while the transfer goes on; a cancel from another thread ends the wait long
// before its limit, although the transfer itself stops only at its next progress report.
TEST_F(HttpDownload, AwaitEndReturnsAtTheEndAtACancelOrAtItsLimit)
{
    hx::test::TempDir dir;
    hx::test::writeFile(dir.path() / "data.bin", "file bytes");
    DownloadManager manager;
    std::string const file
        = manager.requestDownload("file://localhost/" + (dir.path() / "data.bin").string(), "", 0, sl::Url());
    EXPECT_TRUE(manager.awaitEnd(file, std::chrono::seconds(60)));
    EXPECT_FALSE(manager.isRunning(file));
    EXPECT_TRUE(manager.awaitEnd("dl_unknown", std::chrono::seconds(60)));

    hx::test::MisbehavingHttp server;
    ASSERT_TRUE(server.ready());
    std::string const id = manager.requestDownload(server.url("/trickle/awaited"), "", 0, server.socks());
    ASSERT_TRUE(server.saw("sending /trickle/awaited"));
    EXPECT_FALSE(manager.awaitEnd(id, std::chrono::milliseconds(300)));
    EXPECT_TRUE(manager.isRunning(id));
    auto waited = std::async(std::launch::async, [&] { return manager.awaitEnd(id, std::chrono::seconds(60)); });
    manager.cancelDownload(id);
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the cancel did not end it";
    EXPECT_TRUE(waited.get());
    std::string bytes;
    EXPECT_EQ(finish(manager, id, bytes), hx::sl_DisconnectByUser);
}

// Files beside `target` whose names start with its name and a dot: the download's partial files.
std::vector<std::filesystem::path> partialFilesOf(std::filesystem::path const& target)
{
    std::vector<std::filesystem::path> found;
    std::error_code ignored;
    for (auto const& entry : std::filesystem::directory_iterator(target.parent_path(), ignored)) {
        if (entry.path().filename().string().rfind(target.filename().string() + ".", 0) == 0)
            found.push_back(entry.path());
    }
    return found;
}

// A download with a target writes its bytes to disk while they arrive (a partial file beside the
// target grows while the transfer runs) and keeps none in memory; the target appears, whole, only
// at the end. A second request of the URL and target follows the first: one transfer, both done,
// with the file's counts. A failed download leaves no file and keeps a file already there.
TEST_F(HttpDownload, DownloadToAFileIsWrittenWhileItArrives)
{
    HX_CASE_NEEDS(::geteuid() == 0, "nginx's port 80 needs root");
    hx::test::Nginx nginx;
    ASSERT_TRUE(nginx.ready()) << nginx.errorLog();
    std::string const content = letters(24 * 1024 * 6);
    hx::test::writeFile(nginx.files() / "streamed.txt", content);
    int port = hx::test::freePort();
    hx::test::Peer socks({ "microsocks", "-i", "127.0.0.1", "-p", std::to_string(port) });
    ASSERT_TRUE(hx::test::eventually([&] { return hx::test::portAccepts(port); }, 10000));
    hx::test::TempDir dir;
    std::filesystem::path const target = dir.path() / "made" / "streamed.txt";

    DownloadManager manager;
    std::string const url = "http://" + nginx.host() + "/slow/streamed.txt";
    std::string const id = manager.requestDownload(url, target.string(), 0, socksUrl(port));
    std::string const second = manager.requestDownload(url, target.string(), 0, socksUrl(port));
    bool grewWhileRunning = hx::test::eventually(
        [&] {
            std::vector<std::filesystem::path> partial = partialFilesOf(target);
            std::error_code ignored;
            return partial.size() == 1 && std::filesystem::file_size(partial[0], ignored) > 0
                && !std::filesystem::exists(target) && manager.isRunning(id);
        },
        30000);
    EXPECT_TRUE(grewWhileRunning) << "no partial file grew while the transfer ran";
    std::string bytes;
    EXPECT_EQ(finish(manager, id, bytes), hx::NoError);
    EXPECT_TRUE(bytes.empty()) << "a download to a file keeps no bytes in memory";
    EXPECT_TRUE(hx::test::readFile(target) == content);
    EXPECT_TRUE(partialFilesOf(target).empty());
    ASSERT_TRUE(hx::test::eventually([&] { return !manager.isRunning(second); }, 10000));
    unsigned total = 0;
    unsigned received = 0;
    std::string text;
    EXPECT_EQ(manager.getState(second, total, received, text, nullptr, true), hx::NoError);
    EXPECT_EQ(received, content.size());
    EXPECT_TRUE(hx::test::eventually(
        [&] { return hx::test::occurrences(nginx.accessLog(), "/slow/streamed.txt") >= 1; }, 5000));
    EXPECT_EQ(hx::test::occurrences(nginx.accessLog(), "/slow/streamed.txt"), 1u) << nginx.accessLog();

    hx::test::writeFile(dir.path() / "kept.txt", "kept");
    EXPECT_EQ(finish(manager,
                  manager.requestDownload("http://" + nginx.host() + "/files/gone.txt",
                      (dir.path() / "kept.txt").string(), 0, socksUrl(port)),
                  bytes),
        hx::sl_InvalidServerAddress);
    EXPECT_EQ(hx::test::readFile(dir.path() / "kept.txt"), "kept");
    EXPECT_TRUE(partialFilesOf(dir.path() / "kept.txt").empty());
}

// An answer over the request's cap ends the download with 100002 and delivers nothing, in memory
// or on disk; an answer of exactly the cap is complete.
TEST_F(HttpDownload, AnswersOverTheirCapAreRefused)
{
    HX_CASE_NEEDS(::geteuid() == 0, "nginx's port 80 needs root");
    hx::test::Nginx nginx;
    ASSERT_TRUE(nginx.ready()) << nginx.errorLog();
    std::mt19937 rng(13);
    std::string const content = hx::test::randomBytes(rng, 100000);
    hx::test::writeFile(nginx.files() / "capped.bin", content);
    int port = hx::test::freePort();
    hx::test::Peer socks({ "microsocks", "-i", "127.0.0.1", "-p", std::to_string(port) });
    ASSERT_TRUE(hx::test::eventually([&] { return hx::test::portAccepts(port); }, 10000));
    hx::test::TempDir dir;
    std::string const url = "http://" + nginx.host() + "/files/capped.bin";
    struct Case {
        char const* target;
        uint64_t cap;
        hx::ErrorID result;
    };
    Case const cases[] = {
        { "", 99999, hx::sl_DataContentError },
        { "", 100000, hx::NoError },
        { "over.bin", 99999, hx::sl_DataContentError },
        { "at.bin", 100000, hx::NoError },
    };
    DownloadManager manager;
    for (Case const& c : cases) {
        std::string const target = *c.target ? (dir.path() / c.target).string() : std::string();
        std::string const label = std::string(c.target) + " " + std::to_string(c.cap);
        std::string bytes;
        EXPECT_EQ(finish(manager, manager.requestDownload(url, target, 0, socksUrl(port), c.cap), bytes), c.result)
            << label;
        std::string const delivered = target.empty() ? bytes : hx::test::readFile(target);
        EXPECT_TRUE(delivered == (c.result == hx::NoError ? content : std::string())) << label;
        if (!target.empty()) {
            EXPECT_EQ(std::filesystem::exists(target), c.result == hx::NoError) << label;
            EXPECT_TRUE(partialFilesOf(target).empty()) << label;
        }
    }
}

// A transfer of a URL through a SOCKS5 port that runs until the returned call cancels it and checks
// that it ended so.
struct UnendingTransfer {
    char const* name;
    std::function<std::function<void()>(std::string const& url, sl::Url const& socks)> start;
};

class HttpConnectionOfATransfer : public HttpDownload, public testing::WithParamInterface<UnendingTransfer> { };

// While a remote call or a download runs, a program started the way Qt starts one (the help
// button's browser) holds none of its connections, nor any other socket the transfer made (the
// network library's own wake-up pair): else it would keep them open after us.
TEST_P(HttpConnectionOfATransfer, ReachesNoProgramThatQtStarts)
{
    hx::test::MisbehavingHttp server;
    ASSERT_TRUE(server.ready());
    std::vector<std::pair<int, std::string>> const before = hx::test::ownSockets();
    std::string const path = std::string("/trickle/") + GetParam().name;
    std::function<void()> const cancel = GetParam().start(server.url(path), server.socks());
    bool const sending = server.saw("sending " + path);
    EXPECT_TRUE(sending);
    if (sending) {
        std::vector<int> const connection = hx::test::socketsConnectedTo(std::stoi(server.socks().port()));
        EXPECT_FALSE(connection.empty()) << "no connection to the SOCKS5 port";
        EXPECT_EQ(hx::test::socketsAQtChildHolds(connection), std::vector<int> {});
        std::vector<int> made;
        for (auto const& socket : hx::test::ownSockets())
            if (std::find(before.begin(), before.end(), socket) == before.end())
                made.push_back(socket.first);
        EXPECT_EQ(hx::test::socketsAQtChildHolds(made), std::vector<int> {});
    }
    cancel();
    EXPECT_TRUE(server.saw("closed " + path));
}

INSTANTIATE_TEST_SUITE_P(Transfers, HttpConnectionOfATransfer,
    testing::Values(UnendingTransfer { "request",
                        [](std::string const& url, sl::Url const& socks) -> std::function<void()> {
                            auto request = std::make_shared<sl::HTTPRequest>(
                                "test", sl::CurlInterface::CURL_TYPE_HTTP_REQUEST, socks);
                            request->setURL(url);
                            auto done = std::make_shared<std::future<hx::ErrorID>>(
                                std::async(std::launch::async, [request] { return request->doRequest(); }));
                            return [request, done] {
                                request->cancelRequest(hx::sl_DisconnectByUser);
                                ASSERT_EQ(done->wait_for(std::chrono::seconds(20)), std::future_status::ready);
                                EXPECT_EQ(done->get(), hx::sl_DisconnectByUser);
                            };
                        } },
        UnendingTransfer { "download",
            [](std::string const& url, sl::Url const& socks) -> std::function<void()> {
                auto manager = std::make_shared<DownloadManager>();
                std::string const id = manager->requestDownload(url, "", 0, socks);
                return [manager, id] {
                    manager->cancelDownload(id);
                    std::string bytes;
                    EXPECT_EQ(finish(*manager, id, bytes, 20000), hx::sl_DisconnectByUser);
                };
            } }),
    [](testing::TestParamInfo<UnendingTransfer> const& info) { return std::string(info.param.name); });

} // namespace
