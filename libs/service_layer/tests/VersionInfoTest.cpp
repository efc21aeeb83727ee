#include "vorna/VersionInfo.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using vorna::VersionInfo;

TEST(VersionInfo, ReadsUpToFourNumbers)
{
    struct Case {
        char const* text;
        int32_t a, b, c, d;
    };
    Case const cases[] = {
        { "1.2.3.4", 1, 2, 3, 4 },
        { "1.3", 1, 3, -1, -1 },
        { "1.3x.7", 1, 3, -1, -1 },
        { "", -1, -1, -1, -1 },
        { "abc", -1, -1, -1, -1 },
        { " * ", 0, 0, 0, 0 },
        { "*.1", -1, -1, -1, -1 },
        { "  7. 8.9", 7, 8, 9, -1 },
        { "-1.5", -1, 5, -1, -1 },
        { "1.2.3.4.5", 1, 2, 3, 4 },
        { "4294967295.1", -1, 1, -1, -1 },
        { "99999999999999999999999.2", -1, 2, -1, -1 },
        { "2147483648", -2147483648, -1, -1, -1 },
        { "1 .2", 1, -1, -1, -1 },
    };
    for (Case const& c : cases) {
        VersionInfo v;
        v.readVersion(c.text);
        std::vector<int> parts;
        v.copy(&parts);
        EXPECT_EQ(parts, (std::vector<int> { c.a, c.b, c.c, c.d })) << '"' << c.text << '"';
    }
}

TEST(VersionInfo, RangeEndsFillUnsetParts)
{
    EXPECT_EQ(VersionInfo::createMinVersion("1.3").asString(), "1.3.0.0");
    EXPECT_EQ(VersionInfo::createMaxVersion("1.3").asString(), "1.3.2147483647.2147483647");
    VersionInfo const noFirst = VersionInfo::createMinVersion("x");
    EXPECT_EQ(noFirst.asString(), "-1.0.0.0");
    EXPECT_FALSE(noFirst.isValid());
    EXPECT_EQ(VersionInfo("2").asString(), "2.0.0.0");
}

TEST(VersionInfo, TextsAndPredicates)
{
    EXPECT_EQ(VersionInfo(0, 0, 0, 1).asString(), "0.0.0.1");
    EXPECT_EQ(VersionInfo(0, 0, 0, 0).asString(), "*");
    EXPECT_EQ(VersionInfo(1, -1, -1, -1).asString(), "1.-1.-1.-1");
    std::ostringstream out;
    out << VersionInfo(3, 2, 1, 0);
    EXPECT_EQ(out.str(), "3.2.1.0");
    EXPECT_EQ(VersionInfo::asString(-4, 0, 12, 7), "-4.0.12.7");

    EXPECT_TRUE(VersionInfo(0, 0, 0, 0).isAny());
    EXPECT_TRUE(VersionInfo(0, 0, 0, 0).isValid());
    EXPECT_FALSE(VersionInfo(0, 0, 0, 0).isPrecise());
    EXPECT_TRUE(VersionInfo(0, 0, 0, 1).isPrecise());
    EXPECT_FALSE(VersionInfo().isValid());
    EXPECT_FALSE(VersionInfo(1, -1, 0, 0).isPrecise());

    VersionInfo v;
    v.set(0, 5);
    v.set(3, 6);
    v.set(4, 9);
    EXPECT_EQ(v.asString(), "5.-1.-1.6");
    v.reset();
    EXPECT_EQ(v.asString(), "-1.-1.-1.-1");
    std::vector<int> parts { 9, 9, 9, 9, 9, 9 };
    VersionInfo(1, 2, 3, 4).copy(&parts);
    EXPECT_EQ(parts, (std::vector<int> { 1, 2, 3, 4 }));
    VersionInfo(1, 2, 3, 4).copy(nullptr);
}

TEST(VersionInfo, LessComparesPartByPart)
{
    EXPECT_FALSE(VersionInfo(1, 2, 3, 4).less(VersionInfo(1, 2, 3, 4)));
    EXPECT_TRUE(VersionInfo(1, 2, -1, -1).less(VersionInfo(1, 2, 0, 0)));
    EXPECT_TRUE(VersionInfo(1, 2, 3, 4).less(VersionInfo(1, 3, 0, 0)));
    EXPECT_FALSE(VersionInfo(2, 0, 0, 0).less(VersionInfo(1, 9, 9, 9)));
}

TEST(VersionInfo, RangeTable)
{
    vorna::VersionRange const range { VersionInfo(1, 100000, 100000, 100000), VersionInfo(1, 2, 3, 5) };
    struct Case {
        VersionInfo version;
        bool inside;
    };
    Case const cases[] = {
        { VersionInfo(1, 2, 3, 5), true },
        { VersionInfo(1, 3, 0, 0), true },
        { VersionInfo(1, 100000, 100000, 100000), true },
        { VersionInfo(1, 2, 3, 4), false },
        { VersionInfo(2, 0, 0, 0), false },
        { VersionInfo(0, 0, 0, 0), true },
    };
    for (Case const& c : cases)
        EXPECT_EQ(vorna::isInRange(c.version, range), c.inside) << c.version;

    vorna::VersionRange const openTop { VersionInfo(0, 0, 0, 0), VersionInfo(3, 0, 0, 0) };
    EXPECT_TRUE(vorna::isInRange(VersionInfo(99, 0, 0, 0), openTop));
    EXPECT_FALSE(vorna::isInRange(VersionInfo(2, 9, 9, 9), openTop));
    vorna::VersionRange const openBottom { VersionInfo(3, 0, 0, 0), VersionInfo(0, 0, 0, 0) };
    EXPECT_TRUE(vorna::isInRange(VersionInfo(0, 0, 0, 1), openBottom));
    EXPECT_FALSE(vorna::isInRange(VersionInfo(3, 0, 0, 1), openBottom));
}

} // namespace
