#include "threading/InteractiveDesktop.h"
#include "threading/UserToken.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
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

// A thread's object made on another thread before the owner asks (the layer timer's, when its
// thread has just started) keeps the thread rule: it is made without switching, and the owner
// switches it.
TEST(InteractiveDesktop, AnObjectMadeForAnotherThreadIsSwitchedByItsOwner)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::unique_ptr<InteractiveDesktop> made;
    bool switched = false;
    std::thread owner([&] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return made != nullptr; });
        switched = made->switchToInputDesktop();
    });
    {
        std::lock_guard lock(mutex);
        made = std::make_unique<InteractiveDesktop>(owner.native_handle());
        EXPECT_FALSE(made->isInputDesktopValid());
    }
    changed.notify_all();
    owner.join();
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
