#include "transport/CurlInterface.h"
#include "hx_test/TestSupport.h"
#include "transport/CreatorStacks.h"

#include "transport/Url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sl::CurlInterface;
using sl::CurlWrapper;

// A stand-in that needs no tunnel and performs nothing.
class FakeCurl : public CurlInterface {
public:
    CURL* CURL_EASY_INIT() override { return nullptr; }
    CURLcode CURL_EASY_SETOPT(CURLoption, void const*) override { return CURLE_OK; }
    CURLcode CURL_EASY_SETOPT(CURLoption, long) override { return CURLE_OK; }
    CURLcode CURL_EASY_PERFORM() override { return CURLE_COULDNT_CONNECT; }
    CURLcode CURL_EASY_GETINFO(CURLINFO, void*) override { return CURLE_OK; }
    curl_slist* CURL_SLIST_APPEND(curl_slist* list, char const*) override { return list; }
    void CURL_SLIST_FREE_ALL(curl_slist*) override { }
    void CURL_EASY_CLEANUP() override { }
    bool needSshNetwork() override { return false; }

    static SmartPtr<CurlInterface> create() { return SmartPtr<CurlInterface>(new FakeCurl()); }
};

CurlInterface::CurlInterfaceType const cKinds[] = { CurlInterface::CURL_TYPE_GENERIC,
    CurlInterface::CURL_TYPE_HTTP_REQUEST, CurlInterface::CURL_TYPE_FILE_REQUEST, CurlInterface::CURL_TYPE_DETECTION };

bool isReal(SmartPtr<CurlInterface> const& made)
{
    return !made.isNull() && dynamic_cast<CurlWrapper*>(made.get()) != nullptr;
}
bool isFake(SmartPtr<CurlInterface> const& made)
{
    return !made.isNull() && dynamic_cast<FakeCurl*>(made.get()) != nullptr;
}

// The start-up registration (the real creator for every kind, and once more for kind 1), undone
// at the end so each test leaves the registry as it found it.
class CurlRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        CurlInterface::pushCreateCurlWrapperMethod(CurlInterface::ALL_CURL_TYPES, &CurlWrapper::create);
        CurlInterface::pushCreateCurlWrapperMethod(CurlInterface::CURL_TYPE_GENERIC, &CurlWrapper::create);
    }
    void TearDown() override
    {
        CurlInterface::popCreateCurlWrapperMethod(CurlInterface::CURL_TYPE_GENERIC);
        CurlInterface::popCreateCurlWrapperMethod(CurlInterface::ALL_CURL_TYPES);
    }
};

TEST_F(CurlRegistry, EveryKindMakesNewRealObjects)
{
    std::vector<CurlInterface*> seen;
    std::vector<SmartPtr<CurlInterface>> held;
    for (auto kind : cKinds) {
        SmartPtr<CurlInterface> made = CurlInterface::createCurlWrapper(kind);
        ASSERT_TRUE(isReal(made)) << kind;
        EXPECT_TRUE(made->needSshNetwork());
        for (CurlInterface* earlier : seen)
            EXPECT_NE(earlier, made.get());
        seen.push_back(made.get());
        held.push_back(made);
    }
}

TEST_F(CurlRegistry, NewestCreatorWinsUntilPopped)
{
    CurlInterface::pushCreateCurlWrapperMethod(CurlInterface::CURL_TYPE_DETECTION, &FakeCurl::create);
    EXPECT_TRUE(isFake(CurlInterface::createCurlWrapper(CurlInterface::CURL_TYPE_DETECTION)));
    for (auto kind : { cKinds[0], cKinds[1], cKinds[2] })
        EXPECT_TRUE(isReal(CurlInterface::createCurlWrapper(kind))) << kind;
    CurlInterface::popCreateCurlWrapperMethod(CurlInterface::CURL_TYPE_DETECTION);
    EXPECT_TRUE(isReal(CurlInterface::createCurlWrapper(CurlInterface::CURL_TYPE_DETECTION)));

    // Kind 0 pushes onto and pops from every stack alike.
    CurlInterface::pushCreateCurlWrapperMethod(CurlInterface::ALL_CURL_TYPES, &FakeCurl::create);
    for (auto kind : cKinds)
        EXPECT_TRUE(isFake(CurlInterface::createCurlWrapper(kind))) << kind;
    CurlInterface::popCreateCurlWrapperMethod(CurlInterface::ALL_CURL_TYPES);
    for (auto kind : cKinds)
        EXPECT_TRUE(isReal(CurlInterface::createCurlWrapper(kind))) << kind;

    // Kind 1 holds two real creators: one pop leaves it real, the others untouched.
    CurlInterface::popCreateCurlWrapperMethod(CurlInterface::CURL_TYPE_GENERIC);
    EXPECT_TRUE(isReal(CurlInterface::createCurlWrapper(CurlInterface::CURL_TYPE_GENERIC)));
    CurlInterface::pushCreateCurlWrapperMethod(CurlInterface::CURL_TYPE_GENERIC, &CurlWrapper::create);
}

TEST(CreatorStacks, EmptyStacksMakeNothingAndStayEmpty)
{
    sl::CreatorStacks<CurlInterface> stacks;
    EXPECT_TRUE(stacks.create(4).isNull());
    stacks.pop(4);
    EXPECT_EQ(stacks.depth(4), 0u);
    stacks.push(4, &FakeCurl::create);
    stacks.push(4, &CurlWrapper::create);
    EXPECT_EQ(stacks.depth(4), 2u);
    EXPECT_TRUE(isReal(stacks.create(4)));
    stacks.pop(4);
    EXPECT_TRUE(isFake(stacks.create(4)));
    stacks.pop(4);
    stacks.pop(4);
    EXPECT_TRUE(stacks.create(4).isNull());
    EXPECT_TRUE(stacks.create(3).isNull());
}

TEST(CurlWrapper, ForwardsToLibcurlAndOwnsOneHandle)
{
    hx::test::TempDir dir;
    std::string const content(1234, 'x');
    hx::test::writeFile(dir.path() / "page", content);
    std::string const url = sl::Url("file://localhost/" + (dir.path() / "page").string()).toTransferString();

    CurlWrapper curl;
    EXPECT_EQ(curl.handle(), nullptr);
    CURL* handle = curl.CURL_EASY_INIT();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(curl.handle(), handle);
    EXPECT_EQ(curl.CURL_EASY_SETOPT(CURLOPT_URL, static_cast<void const*>(url.c_str())), CURLE_OK);
    EXPECT_EQ(curl.CURL_EASY_SETOPT(CURLOPT_NOBODY, 1L), CURLE_OK);
    EXPECT_EQ(curl.CURL_EASY_PERFORM(), CURLE_OK);
    curl_off_t length = -1;
    EXPECT_EQ(curl.CURL_EASY_GETINFO(CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length), CURLE_OK);
    EXPECT_EQ(length, 1234);

    // A missing file is libcurl's own code, passed through.
    EXPECT_EQ(curl.CURL_EASY_SETOPT(CURLOPT_URL, static_cast<void const*>("file:///no/such/file")), CURLE_OK);
    EXPECT_EQ(curl.CURL_EASY_PERFORM(), CURLE_FILE_COULDNT_READ_FILE);
    // An option that takes a long refuses a value out of its range.
    EXPECT_EQ(curl.CURL_EASY_SETOPT(CURLOPT_TIMEOUT, -1L), CURLE_BAD_FUNCTION_ARGUMENT);

    curl.CURL_EASY_CLEANUP();
    EXPECT_EQ(curl.handle(), nullptr);

    curl_slist* list = curl.CURL_SLIST_APPEND(nullptr, "Accept: */*");
    list = curl.CURL_SLIST_APPEND(list, "X-Two: 2");
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->data, "Accept: */*");
    ASSERT_NE(list->next, nullptr);
    EXPECT_STREQ(list->next->data, "X-Two: 2");
    curl.CURL_SLIST_FREE_ALL(list);

    // A second init and a forgotten clean-up release the handle (ASan would see the leak).
    curl.CURL_EASY_INIT();
    EXPECT_NE(curl.CURL_EASY_INIT(), nullptr);
}

} // namespace
