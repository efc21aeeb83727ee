#include "domainmodel/Identity.h"
#include "domainmodel/computer/ComputerIODevicesPolicy.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using application::dm::ComputerIdentity;
using application::dm::ComputerIODevicesPolicy;

TEST(ComputerIdentity, BuildsTheIdentityFromAnyText)
{
    struct Case {
        char const* text;
        char const* identity;
    };
    Case const cases[] = {
        { "", "" },
        { "pc1", "Computer~pc1" },
        { "Computer~pc1", "Computer~pc1" },
        { "Inquiry~42", "Inquiry~42" },
        // No type word before the "~": the fixed one is put in front of the whole text.
        { "~pc1", "Computer~~pc1" },
        { "~", "Computer~~" },
        { "a~b~c", "a~b~c" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(std::string(ComputerIdentity(c.text)), c.identity) << '"' << c.text << '"';
}

TEST(ComputerIODevicesPolicy, WritesEachBitByNameAndOthersAsUnknown)
{
    struct Case {
        int32_t value;
        char const* text;
    };
    Case const cases[] = {
        { 1, "IODevicesDefault" },
        { 2, "Viewable_noInput" },
        { 4, "Blackscreen_noInput" },
        { 8, "unknown ComputerIODevicesPolicy id (8)" },
        { 16, "DisableWallpaper" },
        { 32, "DisableEffects" },
        // A combination has no name of its own.
        { 2 | 16, "unknown ComputerIODevicesPolicy id (18)" },
        { -1, "unknown ComputerIODevicesPolicy id (-1)" },
    };
    for (auto const& c : cases) {
        std::ostringstream out;
        out << static_cast<ComputerIODevicesPolicy>(c.value);
        EXPECT_EQ(out.str(), c.text);
    }
    EXPECT_EQ(application::dm::cComputerIODevicesPolicy2String.size(), 5u);
}

TEST(ComputerIODevicesPolicy, ReadsOnlyAWholeNameWithItsCase)
{
    struct Case {
        char const* text;
        bool ok;
        int32_t value; // 4 is the value before the read
    };
    Case const cases[] = {
        { "DisableEffects", true, 32 },
        { "  IODevicesDefault", true, 1 },
        { "Viewable_noInput trailing", true, 2 },
        { "disableeffects", false, 4 },
        { "DisableEffectsX", false, 4 },
        { "32", false, 4 },
        { "", false, 4 },
    };
    for (auto const& c : cases) {
        std::istringstream in(c.text);
        auto value = static_cast<ComputerIODevicesPolicy>(4);
        in >> value;
        EXPECT_EQ(!in.fail(), c.ok) << c.text;
        EXPECT_EQ(static_cast<int32_t>(value), c.value) << c.text;
    }
}
