#include "domainmodel/Configuration.h"

#include <gtest/gtest.h>

using application::dm::GlobalStorage;
using application::dm::StorageMode;
using application::dm::UserStorage;

TEST(StorageMode, ThePrivilegeOfTheStartDecidesBothModes)
{
    struct Case {
        int32_t privilege;
        int32_t user;
        int32_t global;
    };
    Case const cases[] = {
        { tavolux::STARTED_AS_SERVICE, 1, 1 },
        { tavolux::SHUTDOWN_ALL_INSTANCES, 1, 1 },
        { tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE, 3, 3 },
        { tavolux::STARTED_BY_SERVICE_AS_NON_INTERACTIVE, 1, 3 },
        { tavolux::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE, 1, 1 },
        { tavolux::STARTED_BY_USER_AS_INTERACTIVE, 3, 1 },
        { tavolux::UNDEFINED_PRIVILEGE_MODE, 1, 1 },
        { -1, 1, 1 },
        { 99, 1, 1 },
    };
    for (auto const& c : cases) {
        auto const privilege = static_cast<tavolux::PrivilegeOfProcess>(c.privilege);
        EXPECT_EQ(UserStorage::create(privilege), c.user) << c.privilege;
        EXPECT_EQ(GlobalStorage::create(privilege), c.global) << c.privilege;
    }
}

TEST(StorageMode, AGivenModeIsTakenAsItIs)
{
    for (int32_t mode : { 1, 3, 0, 7 }) {
        EXPECT_EQ(UserStorage::create(static_cast<StorageMode>(mode)), mode);
        EXPECT_EQ(GlobalStorage::create(static_cast<StorageMode>(mode)), mode);
    }
}
