#include "threading/InteractiveDesktop.h"
#include "threading/UserToken.h"

#include <gtest/gtest.h>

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
