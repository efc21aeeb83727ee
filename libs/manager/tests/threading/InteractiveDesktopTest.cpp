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

// A thread's object asked for from another thread before the owner asks (a timer thread that has
// just started) keeps the thread rule: it is made without switching, and the owner switches it.
TEST(InteractiveDesktop, AnObjectMadeForAnotherThreadIsSwitchedByItsOwner)
{
    std::mutex mutex;
    std::condition_variable changed;
    InteractiveDesktopLCI* made = nullptr;
    InteractiveDesktopLCI* owned = nullptr;
    bool switched = false;
    std::thread owner([&] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return made != nullptr; });
        owned = InteractiveDesktopLCI::gGetSingletonFoo(pthread_self());
        switched = owned->switchToInputDesktop();
    });
    {
        std::lock_guard lock(mutex);
        made = InteractiveDesktopLCI::gGetSingletonFoo(owner.native_handle());
        EXPECT_FALSE(made->isInputDesktopValid());
    }
    changed.notify_all();
    owner.join();
    EXPECT_EQ(owned, made);
    EXPECT_TRUE(switched);
    EXPECT_TRUE(made->isInputDesktopValid());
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
