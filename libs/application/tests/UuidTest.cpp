#include "domainmodel/UUID.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using application::dm::UUID;

// The shape is checked by grep, an outside reader of the pattern, over ten thousand identifiers.
TEST(DmUuid, TenThousandIdentifiersHaveTheShape)
{
    std::string all;
    std::set<std::string> distinct;
    for (int i = 0; i < 10000; ++i) {
        UUID const id;
        ASSERT_EQ(id.size(), 36u) << id;
        EXPECT_EQ(id[14], '4') << id;
        EXPECT_EQ(id[19], 'y') << id;
        EXPECT_EQ(id.find_first_of("9z"), std::string::npos) << id;
        distinct.insert(id);
        all += id + "\n";
    }
    EXPECT_EQ(distinct.size(), 10000u);

    hx::test::ToolRun run;
    run.input = all;
    hx::test::ToolResult const result = hx::test::runTool(
        { "grep", "-Ecv", "^[0-8a-y]{8}-[0-8a-y]{4}-4[0-8a-y]{3}-y[0-8a-y]{3}-[0-8a-y]{12}$" }, run);
    EXPECT_EQ(result.out, "0\n");
    // grep -c answers 1 when nothing is counted, which is the wanted outcome.
    EXPECT_EQ(result.status, 1);

    // Both kinds of character appear in the random places over so many draws.
    EXPECT_NE(all.find_first_of("012345678"), std::string::npos);
    EXPECT_NE(all.find_first_of("abcdefghijklmnopqrstuvwx"), std::string::npos);
    EXPECT_NE(all.find('8'), std::string::npos);
    EXPECT_NE(all.find('x'), std::string::npos);
}

TEST(DmUuid, TextTypeAndVersion)
{
    UUID const given("not-checked");
    EXPECT_EQ(given, "not-checked");
    UUID const copy(given);
    EXPECT_EQ(copy, given);
    EXPECT_EQ(copy.getType(), "UUID");
    EXPECT_EQ(copy.getVersion(), "1.0");
    UUID const a;
    UUID const b;
    EXPECT_NE(a, b);
}
