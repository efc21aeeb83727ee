#include "Naming.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

template <class Enum> std::string text(Enum value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

TEST(SlEnumNames, PrintsNamesAndUnknownValues)
{
    EXPECT_EQ(text(sl::CONNECTED), "CONNECTED");
    EXPECT_EQ(text(static_cast<sl::State>(9)), "unknown State id (9)");
    EXPECT_EQ(text(sl::IS_PROXY), "IS_PROXY");
    EXPECT_EQ(text(sl::cDataBehaviour), "unknown BehaviourTraitsConstants id (64)");
    EXPECT_EQ(text(static_cast<sl::URL_SCHEME>(2)), "unknown URL_SCHEME id (2)");
    EXPECT_EQ(text(sl::URL_SCHEME_INVALID), "URL_SCHEME_INVALID");
    EXPECT_EQ(text(sl::URL_SCHEME_RDP), "URL_SCHEME_RDP");
}

TEST(SlEnumNames, EveryNameReadsBackToItsValue)
{
    auto roundTrip = [](hx::EnumNameMap const& names, auto sample) {
        for (auto const& [value, name] : names) {
            std::istringstream in(name);
            decltype(sample) read = sample;
            in >> read;
            EXPECT_FALSE(in.fail()) << name;
            EXPECT_EQ(static_cast<int32_t>(read), value) << name;
        }
    };
    roundTrip(sl::State2String, sl::DESTROYED);
    roundTrip(sl::BehaviourTraitsConstants2String, sl::IS_CLIENT);
    roundTrip(sl::URL_SCHEME2String, sl::URL_SCHEME_MAXVALUE);
    EXPECT_EQ(sl::URL_SCHEME2String.size(), 32u);
}

TEST(SlEnumNames, ReadsOneExactWord)
{
    std::istringstream in("   IS_PROXY IS_SERVER");
    sl::BehaviourTraitsConstants role = sl::IS_UNKNOWN;
    in >> role;
    EXPECT_EQ(role, sl::IS_PROXY);
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, " IS_SERVER");

    std::istringstream lower("is_proxy");
    role = sl::IS_CLIENT;
    lower >> role;
    EXPECT_TRUE(lower.fail());
    EXPECT_EQ(role, sl::IS_CLIENT);
}

} // namespace
