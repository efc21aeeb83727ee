// A shared-property home owned by a worker thread: its file operations run there, whichever thread
// asks, unless the caller asks to run them at once. The worker is held up by a latch, so that a
// test sees the file missing while the posted work waits, and present once it has run.
#include "depreciated/messaging/SharedPropertyServer.h"

#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace shared_property_server_threads_test {

namespace fs = std::filesystem;
using service::messaging::SharedPropertyServer;

class SharedPropertyServerOnItsThread : public ::testing::Test {
protected:
    SharedPropertyServerOnItsThread() { mHome->moveToThread(mWorker.getInfo()); }

    fs::path file() const { return mDir.path() / ".vorna" / "props"; }
    // Holds the worker until release() and lets the test go on once it is held.
    void holdWorker()
    {
        hx::test::Latch held;
        mRelease = std::make_shared<hx::test::Latch>();
        mWorker.post(hx::test::task([&held, release = mRelease] {
            held.open();
            release->wait();
        }));
        held.wait();
    }
    // Lets the worker go and returns once everything posted before has run.
    void releaseWorker()
    {
        mRelease->open();
        hx::test::runOn(mWorker, [] {});
    }

    hx::test::TempDir mDir;
    hx::test::ScopedEnv mHomeFolder { "HOME", mDir.path().c_str() };
    hx::test::Worker mWorker { "shared property owner" };
    std::shared_ptr<hx::test::Latch> mRelease;
    SmartPtr<SharedPropertyServer> mHome { new SharedPropertyServer("props") };
};

TEST_F(SharedPropertyServerOnItsThread, FileOperationsFromAnotherThreadRunOnTheOwnerThread)
{
    struct Case {
        char const* what;
        std::function<void(SharedPropertyServer&)> call;
        bool fileAfter;
    };
    Case const cases[] = {
        { "save", [](SharedPropertyServer& home) { home.save(-2, 1, service::messaging::USER, true); }, true },
        { "remove", [](SharedPropertyServer& home) { home.remove(-2, 2, service::messaging::USER, true); }, false },
        { "save request", [](SharedPropertyServer& home) { home.saveRequest(3, service::messaging::USER); }, true },
        { "remove request", [](SharedPropertyServer& home) { home.removeRequest(4, service::messaging::USER); },
            false },
    };
    mHome->setSlot("a", std::string("x"));
    for (Case const& c : cases) {
        holdWorker();
        bool const before = fs::exists(file());
        c.call(*mHome);
        EXPECT_EQ(fs::exists(file()), before) << c.what;
        releaseWorker();
        EXPECT_EQ(fs::exists(file()), c.fileAfter) << c.what;
    }
}

TEST_F(SharedPropertyServerOnItsThread, WithoutPostingTheCallerRunsTheOperation)
{
    holdWorker();
    mHome->setSlot("a", std::string("x"));
    mHome->save(-2, 1, service::messaging::USER, false);
    EXPECT_TRUE(fs::exists(file()));
    EXPECT_EQ(mHome->loadFile(-2, 2, service::messaging::USER, false), hx::NoError);
    EXPECT_EQ(mHome->getSlotAsString("a"), "x");
    releaseWorker();
}

} // namespace shared_property_server_threads_test
