// HTTP request values and flags: header splitting, folder URLs, error mapping, cancel-all (and its
// end with the library's next initialisation), the wait for living requests.
#include "transport/HTTPRequest.h"
#include "Serialization.h"
#include "hx_test/LogCapture.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(sl::HTTPRequest::curl2HxErrorCode(CURLE_OPERATION_TIMEDOUT), hx::sl_ConnectionRefused);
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

} // namespace
