// HTTP request values and flags: header splitting, folder URLs, error mapping, cancel-all (and its
// end with the library's next initialisation), the wait for living requests; and what transfers
// that go wrong report, against a server that misbehaves on purpose.
#include "transport/HTTPRequest.h"
#include "HttpServerPeers.h"
#include "Serialization.h"
#include "hx_test/LogCapture.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <future>

namespace {

TEST(HTTPRequest, HeaderTextsAreSplitIntoLines)
{
    struct Case {
        std::string text;
        std::vector<std::string> headers;
    };
    std::vector<Case> const cases = {
        { "", { "" } },
        { "X-One: 1", { "X-One: 1" } },
        { "X-One: 1\r\n\r\nX-Two: 2\r\n", { "X-One: 1", "X-Two: 2" } },
        { "\nX-Late: 1", { "", "X-Late: 1" } },
        { "A\rB\nC", { "A", "B", "C" } },
    };
    for (Case const& c : cases) {
        sl::HTTPRequest request("test", sl::CurlInterface::CURL_TYPE_HTTP_REQUEST, sl::Url());
        request.addRequestHeader(c.text);
        EXPECT_EQ(request.headers(), c.headers) << c.text;
    }
}

TEST(HTTPRequest, FolderUrlsAreSetAndAnswered)
{
    sl::HTTPRequest request("test", sl::CurlInterface::CURL_TYPE_HTTP_REQUEST, sl::Url());
    EXPECT_EQ(request.setURL("http://host/folder/"), hx::hx_IsNoFile);
    EXPECT_EQ(request.url().server(), "host");
    EXPECT_EQ(request.setURL("http://host/file"), hx::NoError);
    EXPECT_EQ(sl::HTTPRequest::curl2HxErrorCode(CURLE_COULDNT_RESOLVE_HOST), hx::sl_InvalidServerAddress);
    EXPECT_EQ(sl::HTTPRequest::curl2HxErrorCode(CURLE_COULDNT_CONNECT), hx::sl_CouldntConnectSshNetworkOrTargetUrl);
    EXPECT_EQ(sl::HTTPRequest::curl2HxErrorCode(CURLE_ABORTED_BY_CALLBACK), hx::sl_DisconnectByUser);
}

// libcurl's results as the errors that say what happened; the rest stays "connection refused".
TEST(HTTPRequest, CurlResultsSayWhatHappened)
{
    struct Case {
        CURLcode code;
        hx::ErrorID error;
    };
    Case const cases[] = {
        { CURLE_COULDNT_RESOLVE_HOST, hx::sl_InvalidServerAddress },
        { CURLE_COULDNT_CONNECT, hx::sl_CouldntConnectSshNetworkOrTargetUrl },
        { CURLE_ABORTED_BY_CALLBACK, hx::sl_DisconnectByUser },
        { CURLE_OPERATION_TIMEDOUT, hx::sl_TimeOut },
        { CURLE_OUT_OF_MEMORY, hx::sl_DataContentError },
        { CURLE_PARTIAL_FILE, hx::sl_ConnectionClosed },
        { CURLE_GOT_NOTHING, hx::sl_ConnectionClosed },
        { CURLE_RECV_ERROR, hx::sl_ConnectionClosed },
        { CURLE_SSL_CONNECT_ERROR, hx::sl_ConnectionRefused },
        { CURLE_COULDNT_RESOLVE_PROXY, hx::sl_ConnectionRefused },
    };
    for (Case const& c : cases)
        EXPECT_EQ(sl::HTTPRequest::curl2HxErrorCode(c.code), c.error) << c.code;
}

size_t keep(void* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(static_cast<char*>(data), size * count);
    return size * count;
}

// A file transfer with the given cancel-all state; answers its result and fills `bytes`.
hx::ErrorID fetchFile(std::string const& path, std::string& bytes)
{
    sl::HTTPRequest request("test", sl::CurlInterface::CURL_TYPE_HTTP_REQUEST, sl::Url());
    request.setURL("file://localhost/" + path);
    request.setWriteCallback(&keep);
    request.setWriteUser(&bytes);
    return request.doRequest();
}

// A file whose folder's name holds what a URL reads otherwise is fetched whole.
TEST(HTTPRequest, AFileUnderAnyFolderNameIsFetched)
{
    hx::test::TempDir dir;
    std::filesystem::path const folder = dir.path() / "a b:50%#?\xc3\xbc";
    std::filesystem::create_directory(folder);
    hx::test::writeFile(folder / "f.txt", "the file's bytes");
    sl::InitializeSerialization();
    std::string bytes;
    EXPECT_EQ(fetchFile((folder / "f.txt").string(), bytes), hx::NoError);
    EXPECT_EQ(bytes, "the file's bytes");
    sl::ReleaseSerialization();
}

// Once the library's release asked every request to stop, none of that run completes; the next
// initialisation starts afresh.
TEST(HTTPRequest, CancelAllEndsWithTheNextInitialisation)
{
    hx::test::TempDir dir;
    hx::test::writeFile(dir.path() / "f.txt", std::string(100000, 'x'));
    sl::InitializeSerialization();
    std::string bytes;
    EXPECT_EQ(fetchFile((dir.path() / "f.txt").string(), bytes), hx::NoError);
    EXPECT_EQ(bytes.size(), 100000u);

    sl::HTTPRequest::cancelAllRequests();
    bytes.clear();
    EXPECT_EQ(fetchFile((dir.path() / "f.txt").string(), bytes), hx::sl_DisconnectByUser);
    EXPECT_TRUE(bytes.empty()) << "an aborted transfer delivers nothing";
    sl::ReleaseSerialization();

    sl::InitializeSerialization();
    EXPECT_EQ(fetchFile((dir.path() / "f.txt").string(), bytes), hx::NoError);
    sl::ReleaseSerialization();
}

TEST(HTTPRequest, WaitingForLivingRequestsGivesUpAfterItsTime)
{
    SmartPtr<sl::HTTPRequest> alive(new sl::HTTPRequest("test", sl::CurlInterface::CURL_TYPE_HTTP_REQUEST, sl::Url()));
    EXPECT_EQ(sl::HTTPRequest::getLivingRequestCount(), 1);
    hx::test::LogCapture capture;
    std::string log = hx::test::LogCapture::loggedBy([] { EXPECT_FALSE(sl::HTTPRequest::waitForPendingRequests(0)); });
    EXPECT_NE(log.find("Waited more than 0 for 1 pending http requests, giving up!"), std::string::npos) << log;
    alive = nullptr;
    EXPECT_TRUE(sl::HTTPRequest::waitForPendingRequests(0));
}

// The wait ends when the last request goes, long before its limit, whichever thread lets it go.
TEST(HTTPRequest, WaitingForLivingRequestsEndsWhenTheLastGoes)
{
    SmartPtr<sl::HTTPRequest> alive(new sl::HTTPRequest("test", sl::CurlInterface::CURL_TYPE_HTTP_REQUEST, sl::Url()));
    auto waited = std::async(std::launch::async, [] { return sl::HTTPRequest::waitForPendingRequests(60000); });
    alive = nullptr;
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "still waiting";
    EXPECT_TRUE(waited.get());
}

class HttpRequestFailures : public ::testing::Test {
protected:
    void SetUp() override { sl::InitializeSerialization(); }
    void TearDown() override { sl::ReleaseSerialization(); }
};

// Transfers that go wrong, each through the SOCKS5 port: a header line beyond libcurl's buffer,
// headers beyond the request's cap, a server that never answers (libcurl's time-out), one that
// answers and then stays silent (the stall watchdog, 20 s without a polling limit), and 404. Each
// reports what happened and delivers nothing. A test each: the stall alone takes its 20 s.
struct FailureCase {
    char const* path;
    int pollingSeconds;
    hx::ErrorID result;
};

class HttpRequestFailure : public HttpRequestFailures, public testing::WithParamInterface<FailureCase> { };

TEST_P(HttpRequestFailure, ReportsWhatHappened)
{
    hx::test::MisbehavingHttp server;
    ASSERT_TRUE(server.ready());
    FailureCase const& c = GetParam();
    sl::HTTPRequest request("test", sl::CurlInterface::CURL_TYPE_HTTP_REQUEST, server.socks());
    request.setURL(server.url(c.path));
    request.setPollingTimeoutSeconds(c.pollingSeconds);
    std::string bytes;
    request.setWriteCallback(&keep);
    request.setWriteUser(&bytes);
    EXPECT_EQ(request.doRequest(), c.result) << c.path;
    EXPECT_TRUE(bytes.empty()) << c.path;
}

INSTANTIATE_TEST_SUITE_P(Paths, HttpRequestFailure,
    testing::Values(FailureCase { "/long-header", 20, hx::sl_DataContentError },
        FailureCase { "/many-headers", 20, hx::sl_DataContentError }, FailureCase { "/no-answer", 2, hx::sl_TimeOut },
        FailureCase { "/silent", 0, hx::sl_TimeOut }, FailureCase { "/missing", 20, hx::sl_InvalidServerAddress }),
    [](testing::TestParamInfo<FailureCase> const& info) {
        std::string name;
        for (char const* c = info.param.path; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
        return name;
    });

} // namespace
