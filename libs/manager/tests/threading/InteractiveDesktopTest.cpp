/*
 * Checks that a desktop object goes with the thread id passed in, not with the calling thread, and
 * that user tokens come out null while a copied desktop counts as a new one. The first two tests
 * use the same look-up by id; the second makes it from a foreign thread before the owner does. The
 * last needs no threads.
 */
#include "threading/InteractiveDesktop.h"
#include "threading/UserToken.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace hx::threading;

namespace {

TEST(InteractiveDesktop, OneObjectPerThreadThroughTheHook)
{
    InteractiveDesktopLCI* mine = InteractiveDesktopLCI::gGetSingletonFoo(pthread_self());
    EXPECT_EQ(InteractiveDesktopLCI::gGetSingletonFoo(pthread_self()), mine);

    InteractiveDesktopLCI* other = nullptr;
    std::thread worker([&] { other = InteractiveDesktopLCI::gGetSingletonFoo(pthread_self()); });
    worker.join();
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, mine);

    EXPECT_TRUE(mine->switchToInputDesktop());
    EXPECT_TRUE(mine->isInputDesktopValid());
    EXPECT_TRUE(mine->responsibleForInteractiveDesktop());
    EXPECT_FALSE(mine->responsibleForSecuredDesktops());
    EXPECT_EQ(mine->getCurrentDesktopName(), "Default");
}

TEST(InteractiveDesktop, AnotherThreadMayAskForAThreadsObjectFirst)
{
    std::mutex mutex;
    std::condition_variable changed;
    pthread_t ownerId {};
    bool asked = false;
    bool switched = false;
    std::thread owner([&] {
        std::unique_lock lock(mutex);
        ownerId = pthread_self();
        changed.notify_all();
        // Waiting gives up the mutex so the main thread can ask, and keeps this thread alive, its
        // id valid, until it has.
        changed.wait(lock, [&] { return asked; });
        switched = InteractiveDesktopLCI::gGetSingletonFoo(pthread_self())->switchToInputDesktop();
    });
    InteractiveDesktopLCI* theirs = nullptr;
    {
        std::unique_lock lock(mutex);
        // A zero id means not stored yet; the condition is tested before sleeping, so an earlier
        // notify is not missed.
        changed.wait(lock, [&] { return ownerId != pthread_t {}; });
        theirs = InteractiveDesktopLCI::gGetSingletonFoo(ownerId);
        asked = true;
        changed.notify_all();
    }
    owner.join();
    ASSERT_NE(theirs, nullptr);
    EXPECT_TRUE(switched);
    // Read after the join: the object must outlast its thread and still show the switch made
    // there.
    EXPECT_TRUE(theirs->isInputDesktopValid());
}

TEST(InteractiveDesktop, NoTokensAndCopiedDesktopsAreNewObjects)
{
    EXPECT_TRUE(hx::UserToken::CurrentUser().isNull());
    EXPECT_TRUE(hx::UserToken::CredentialUser("u", "d", "p").isNull());
    hx::UserDesktop desktop;
    hx::UserDesktop copy(desktop);
    EXPECT_NE(copy.getSerialNumber(), desktop.getSerialNumber());
    EXPECT_FALSE(copy.equals(desktop));
    EXPECT_EQ(hx::UserDesktop::getDesktop(1), "Default");
}

} // namespace
