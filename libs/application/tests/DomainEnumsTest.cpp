/*
 * Checks the stream operators of the domain enums in both directions. Tables of value and name
 * pairs drive a shared round-trip template, and the sizes of the name maps are compared with the
 * same counts, so a new enum value has to be added to the tables here too. Further tests cover
 * values that have no name and input that is not exactly one name, where the read must fail and
 * leave its target unchanged.
 */
#include "domainmodel/DomainEnums.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace application::dm;

namespace {

template <class Enum> std::string written(Enum value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// Every value of the list is written as its name and read back from it, and nothing else.
template <class Enum> void checkNamesBothWays(std::vector<std::pair<int32_t, char const*>> const& names)
{
    for (auto const& [value, name] : names) {
        EXPECT_EQ(written(static_cast<Enum>(value)), name);
        std::istringstream in(name);
        // No listed value is -7, so a read that leaves its target untouched cannot pass for a
        // successful one.
        Enum read = static_cast<Enum>(-7);
        in >> read;
        EXPECT_FALSE(in.fail()) << name;
        EXPECT_EQ(static_cast<int32_t>(read), value) << name;
    }
}

} // namespace

TEST(DmEnumNames, EveryNameBothWays)
{
    // COUNT has a name like the real states, which makes five entries for this enum.
    checkNamesBothWays<CurrentOnlineState>(
        { { 0, "OFFLINE" }, { 1, "CONNECTING" }, { 2, "ONLINE" }, { 3, "NEED_USER_INPUT" }, { 4, "COUNT" } });
    checkNamesBothWays<HomeState>({ { 0, "HOME_ONLINE" }, { 1, "HOME_OFFLINE" } });
    checkNamesBothWays<ReasonOfInquiryCreation>({ { 0, "Unknown_Reason" }, { 1, "ClientCreatedSupportCase" },
        { 2, "SupporterCreatedSupportCase" }, { 3, "SupporterCreatedSupportCaseFromSession" },
        { 4, "EmptySessionForRemoteAccess_Or_Presentation" }, { 5, "SessionForRemoteHostAccess" } });
    checkNamesBothWays<UAC_Level_State>({ { 0, "Levelable_by_Myself" }, { 1, "Levelable_w_OtherAccount" },
        { 2, "AdminRights_Active" }, { 3, "SystemRights_Active" }, { 4, "Missing_Privileges" } });
    // The round trips prove that the listed names work; the sizes prove that no map holds a name
    // missing from the lists above.
    EXPECT_EQ(CurrentOnlineState2String.size(), 5u);
    EXPECT_EQ(HomeState2String.size(), 2u);
    EXPECT_EQ(ReasonOfInquiryCreation2String.size(), 6u);
    EXPECT_EQ(cUAC_Level_State2String.size(), 5u);
}

TEST(DmEnumNames, ValuesWithoutANameAreWrittenAsUnknown)
{
    // The rows take numbers just past the last name (HomeState ends at 1, so 2), one further out,
    // and a negative one; the number appears in the text as it is.
    EXPECT_EQ(written(static_cast<CurrentOnlineState>(7)), "unknown CurrentOnlineState id (7)");
    EXPECT_EQ(written(static_cast<UAC_Level_State>(-1)), "unknown UAC_Level_State id (-1)");
    EXPECT_EQ(written(static_cast<HomeState>(2)), "unknown HomeState id (2)");
    EXPECT_EQ(written(static_cast<ReasonOfInquiryCreation>(6)), "unknown ReasonOfInquiryCreation id (6)");

    // Nothing before or after the name, and the stream stays usable.
    std::ostringstream out;
    out << "[" << HOME_OFFLINE << "|" << static_cast<HomeState>(9) << "]";
    EXPECT_EQ(out.str(), "[HOME_OFFLINE|unknown HomeState id (9)]");
    EXPECT_TRUE(out.good());
}

TEST(DmEnumNames, ReadingTakesOneExactWord)
{
    struct Case {
        char const* text;
        bool ok;
        int32_t value; // after the read; 3 is the target's value before it
        char const* left; // what the stream holds afterwards
    };
    // A failed read still consumes its word: "online" leaves nothing behind. A successful one
    // stops right after the name, so the blank before NEED_USER_INPUT remains.
    Case const cases[] = {
        { "ONLINE", true, 2, "" },
        { "   \tONLINE", true, 2, "" },
        { "ONLINE NEED_USER_INPUT", true, 2, " NEED_USER_INPUT" },
        { "COUNT", true, 4, "" },
        { "online", false, 3, "" },
        { "ONLINE_", false, 3, "" },
        { "HOME_ONLINE", false, 3, "" },
        { "", false, 3, "" },
        { "   ", false, 3, "" },
    };
    for (Case const& c : cases) {
        std::istringstream in(c.text);
        CurrentOnlineState state = NEED_USER_INPUT;
        in >> state;
        EXPECT_EQ(!in.fail(), c.ok) << "'" << c.text << "'";
        EXPECT_EQ(static_cast<int32_t>(state), c.value) << "'" << c.text << "'";
        // Without clearing, getline would extract nothing from a failed stream, and a leftover
        // word would go unnoticed.
        in.clear();
        std::string rest;
        std::getline(in, rest);
        EXPECT_EQ(rest, c.left) << "'" << c.text << "'";
    }

    std::istringstream lower("home_online");
    HomeState home = HOME_OFFLINE;
    lower >> home;
    EXPECT_TRUE(lower.fail());
    EXPECT_EQ(home, HOME_OFFLINE);

    std::istringstream offline("HOME_OFFLINE");
    // Starts from the other value, so that the 1 expected below must come from the read.
    home = HOME_ONLINE;
    offline >> home;
    EXPECT_FALSE(offline.fail());
    EXPECT_EQ(static_cast<int32_t>(home), 1);
}
