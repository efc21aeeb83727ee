// The top-level-window list singleton: Delete destroys the list GetDynamicSingleton made (a new
// one follows on the next request), does nothing without one, and only forgets a list that was
// made otherwise, which stays its maker's.
#include "applicationsharing/TopLevelWindowInfoList.h"

#include <gtest/gtest.h>

namespace {

using service::OnlyOneWindowTLWIL;
using service::TopLevelWindowInfoList;
using WindowListSlot = hx::ISingleton<OnlyOneWindowTLWIL>;

TEST(TopLevelWindowInfoList, DeleteDestroysTheMadeListAndIsHarmlessWithoutOne)
{
    TopLevelWindowInfoList::Delete();
    TopLevelWindowInfoList::Delete();
    EXPECT_EQ(WindowListSlot::instance(), nullptr);

    TopLevelWindowInfoList* const made = TopLevelWindowInfoList::GetDynamicSingleton();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(TopLevelWindowInfoList::GetDynamicSingleton(), made) << "one list per process";
    EXPECT_TRUE(WindowListSlot::createdBySingleton());
    TopLevelWindowInfoList::Delete();
    EXPECT_EQ(WindowListSlot::instance(), nullptr);
    EXPECT_FALSE(WindowListSlot::createdBySingleton());
    EXPECT_EQ(WindowListSlot::managerInitializations(), 0);

    TopLevelWindowInfoList* const again = TopLevelWindowInfoList::GetDynamicSingleton();
    EXPECT_NE(again, nullptr) << "a new list after Delete";
    TopLevelWindowInfoList::Delete();
    TopLevelWindowInfoList::Delete();
    EXPECT_EQ(WindowListSlot::instance(), nullptr);
}

TEST(TopLevelWindowInfoList, AListMadeByItsOwnerIsForgottenNotDestroyed)
{
    auto own = std::make_unique<OnlyOneWindowTLWIL>();
    EXPECT_EQ(WindowListSlot::instance(), own.get()) << "a list made first registers itself";
    TopLevelWindowInfoList::Delete();
    EXPECT_EQ(WindowListSlot::instance(), nullptr);
    // Still alive: its owner destroys it (ASan would report a second deletion).
    own.reset();
    EXPECT_EQ(WindowListSlot::instance(), nullptr);
}

} // namespace
