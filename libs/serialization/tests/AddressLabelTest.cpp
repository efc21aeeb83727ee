#include "presentation/AddressLabel.h"
#include "mem/StatBitArray.h"
#include "presentation/SerializationContext.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using sl::AddressLabel;

TEST(AddressLabel, SplitPath)
{
    struct Case {
        char const* path;
        char const* location;
        char const* name;
    };
    for (Case const& c : { Case { "a/b/c", "a/b/", "c" }, Case { "a/b/", "a/b/", "" }, Case { "abc", "", "abc" },
             Case { "/x/y/abc", "/x/y/", "abc" }, Case { "", "", "" } }) {
        std::string location = "stale";
        std::string name = "stale";
        AddressLabel::SplitPath(location, name, c.path);
        EXPECT_EQ(location, c.location) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(AddressLabel::MergePath(location, name), c.path);
    }
}

TEST(AddressLabel, FlipPath)
{
    struct Case {
        char const* path;
        char const* flipped;
    };
    for (Case const& c : { Case { "a/b/c", "c/b/a/" }, Case { "/host/obj/", "obj/host/" }, Case { "", "" },
             Case { "//a//b//", "b/a/" }, Case { "one", "one/" } })
        EXPECT_EQ(AddressLabel::FlipPath(c.path), c.flipped) << c.path;
}

TEST(AddressLabel, NormalizePath)
{
    struct Case {
        char const* route;
        char const* separator;
        char const* normalized;
    };
    for (Case const& c : {
             Case { "A/B/X/B/C/", "X/", "A/B/C/" },
             Case { "A/B/X/B/A/D/", "X/", "A/D/" },
             Case { "A/B/", "X/", "" }, // the separator does not occur
             Case { "X/B/", "X/", "X/B/" }, // nothing before the separator
             Case { "A/B/X/", "X/", "A/B/X/" }, // nothing after it
             Case { "A/XB/X/B/C/", "X/", "A/XB/C/" }, // the comparison is on text
             Case { "A/C/X/B/D/", "X/", "A/C/X/B/D/" }, // no detour
             Case { "", "X/", "" },
         })
        EXPECT_EQ(AddressLabel::NormalizePath(c.route, c.separator), c.normalized) << c.route;
}

TEST(AddressLabel, CutPrefixAndFirstSegment)
{
    EXPECT_EQ(AddressLabel::CutPrefixPathSegment("host/", "host/obj"), "obj");
    EXPECT_EQ(AddressLabel::CutPrefixPathSegment("host/", "host"), "host");
    EXPECT_EQ(AddressLabel::CutPrefixPathSegment("host/", "other/obj"), "other/obj");
    EXPECT_EQ(AddressLabel::CutPrefixPathSegment("host/", ""), "");
    EXPECT_EQ(AddressLabel::CutPrefixPathSegment("a/b/c"), "b/c");
    EXPECT_EQ(AddressLabel::CutPrefixPathSegment("abc"), "abc");
    EXPECT_EQ(AddressLabel::CutPrefixPathSegment(""), "");
    EXPECT_EQ(AddressLabel::GetFirstPathSegment("a/b/c"), "a/");
    EXPECT_EQ(AddressLabel::GetFirstPathSegment("abc"), "");
}

TEST(AddressLabel, Validity)
{
    struct Case {
        std::string text;
        bool location;
        bool path;
        bool name;
    };
    for (Case const& c : {
             Case { "", true, true, false },
             Case { "a/b", false, true, false },
             Case { "a/b/", true, true, false },
             Case { "abc", false, true, true },
             Case { "a&b/", false, false, false },
             Case { "a|b", false, false, false },
             Case { "a<b", false, false, false },
             Case { "a>b", false, false, false },
             Case { "a\\b", false, false, false },
         }) {
        EXPECT_EQ(AddressLabel::IsValidLocation(c.text), c.location) << c.text;
        EXPECT_EQ(AddressLabel::IsValidPath(c.text), c.path) << c.text;
        EXPECT_EQ(AddressLabel::IsValidName(c.text), c.name) << c.text;
    }
}

TEST(AddressLabel, TransactionIdsSkipAllOnes)
{
    AddressLabel::gTransactionId = 0xFFFFFFFDu;
    EXPECT_EQ(AddressLabel::CreateTransactionId(), 0xFFFFFFFEu);
    EXPECT_EQ(AddressLabel::CreateTransactionId(), 0u);
    EXPECT_EQ(AddressLabel::CreateTransactionId(), 1u);
    AddressLabel::gTransactionIdBlock = 40;
    EXPECT_EQ(AddressLabel::CreateTransactionIdBlock(10), 40u);
    EXPECT_EQ(AddressLabel::CreateTransactionIdBlock(1), 50u);
    EXPECT_EQ(AddressLabel::CreateTransactionId(), 2u); // the block counter is separate
}

TEST(AddressLabel, Destinations)
{
    AddressLabel everyone(-1);
    EXPECT_TRUE(everyone.IsDestination(7));
    AddressLabel single(3);
    single.ExcludeChannel(4);
    EXPECT_TRUE(single.IsDestination(3));
    EXPECT_FALSE(single.IsDestination(4));
    EXPECT_FALSE(single.IsDestination(5));
    AddressLabel excludedSelf(3);
    excludedSelf.ExcludeChannel(3);
    EXPECT_EQ(excludedSelf.GetSingleCastAddress(), -2);
    EXPECT_FALSE(excludedSelf.IsDestination(3));
    EXPECT_FALSE(excludedSelf.InitializeDestinations(nullptr, nullptr));
}

TEST(AddressLabel, ChannelSetsCopyEveryBit)
{
    hx::StatBitArray channels(hx::Point { 200, 2 });
    for (unsigned c : { 1u, 70u, 150u, 199u })
        channels.Set(c, 1u);
    AddressLabel label(channels, 1);
    AddressLabel copy(label);
    AddressLabel assigned;
    assigned = copy;
    for (AddressLabel const* l : { &label, &copy, &assigned }) {
        for (int c = 0; c < 200; ++c)
            EXPECT_EQ(l->IsDestination(c), c == 1 || c == 70 || c == 150 || c == 199) << c;
    }
    // A label's set is its own: clearing the excluded channel in one leaves the others.
    copy.ExcludeChannel(70);
    EXPECT_EQ(copy.GetMultiCastAddress()->sum(), 3);
    EXPECT_TRUE(label.IsDestination(70));
    std::ostringstream text;
    text << copy;
    EXPECT_EQ(text.str(), "0x2, excluded: 70, ::");
}

TEST(AddressLabel, ExcludeSenderTakesTheChannelBeingHandled)
{
    sl::SerializationContext* context = sl::SerializationContext::GetSerializationContext();
    context->mChannels.push_back(6);
    AddressLabel label(AddressLabel::EXCLUDE_SENDER);
    context->mChannels.pop_back();
    EXPECT_EQ(label.mExcludedChannel, 6);
    EXPECT_EQ(label.mModifier, 8);
    EXPECT_EQ(AddressLabel(AddressLabel::EXCLUDE_SENDER).mExcludedChannel, -2);
}

TEST(AddressLabel, PoolReusesArraysWithoutShrinking)
{
    hx::StatBitArray* wide = sl::AllocBitArray(300);
    EXPECT_GE(wide->size().x, 300);
    wide->Set(299u, 0u);
    sl::ReleaseBitArray(wide);
    hx::StatBitArray* again = sl::AllocBitArray(10);
    EXPECT_EQ(again, wide);
    EXPECT_GE(again->size().x, 300);
    EXPECT_EQ(again->sum(), 0);
    sl::ReleaseBitArray(again);
    sl::ReleaseBitArray(nullptr);
}
