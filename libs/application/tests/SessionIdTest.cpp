/*
 * Checks how a major version is hidden in the last five digits of a session ID, one bit per digit:
 * odd for 1, even for 0, the highest bit in the fifth digit from the end. Encoding shifts a digit
 * by one where its parity does not fit, and decoding reads the parities back. Two checks of
 * differing strictness follow, one that looks at the length and one that also wants decimal
 * digits.
 */
#include "domainmodel/SessionIdDeEncoderPolicy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

using application::dm::SessionIdDeEncoderPolicy;

TEST(DmSessionId, VersionFifteenInTheDigitParity)
{
    struct Case {
        char const* id;
        char const* encoded;
    };
    // 15 is 01111: the fifth digit from the end even, the last four odd.
    Case const cases[] = {
        { "00000000", "00001111" },
        { "99999999", "99989999" },
        { "12345678", "12345779" },
        { "86420864", "86421975" },
    };
    // In "12345678" the last five digits are 4, 5, 6, 7, 8 and need even, odd, odd, odd, odd. 4, 5
    // and 7 fit, 6 becomes 7 and 8 becomes 9, which gives "12345779". A 9 that must be even goes
    // down to 8, as in the second row, so the result stays a single digit.
    for (Case const& c : cases) {
        std::string const encoded = SessionIdDeEncoderPolicy::createVersionEncodedSessionId(c.id, 15);
        EXPECT_EQ(encoded, c.encoded) << c.id;
        EXPECT_EQ(SessionIdDeEncoderPolicy::getMajorVersionFromSessionId(encoded), 15u) << c.id;
    }
}

TEST(DmSessionId, EveryVersionSurvivesTheRoundTrip)
{
    // The fixed seed repeats the same ids from run to run, so a failure can be reproduced.
    std::mt19937 rng(4711);
    std::uniform_int_distribution<int> digit(0, 9);
    // Runs past 31, the largest value of five bits, to cover the wrap: 32 reads back as 0 and 39
    // as 7.
    for (unsigned version = 0; version < 40; ++version) {
        std::string id;
        for (int i = 0; i < 8; ++i)
            id += static_cast<char>('0' + digit(rng));
        std::string const encoded = SessionIdDeEncoderPolicy::createVersionEncodedSessionId(id, version);
        ASSERT_EQ(encoded.size(), 8u);
        // The first three digits carry no version and pass through unchanged.
        EXPECT_EQ(encoded.substr(0, 3), id.substr(0, 3)) << id;
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_TRUE(encoded[i] >= '0' && encoded[i] <= '9') << encoded;
            EXPECT_LE(std::abs(encoded[i] - id[i]), 1) << id << " " << encoded;
        }
        // Bits above the fifth are dropped.
        EXPECT_EQ(SessionIdDeEncoderPolicy::getMajorVersionFromSessionId(encoded), version % 32) << id;
    }
}

TEST(DmSessionId, LengthDecides)
{
    // The parities here would read as 15. An ID that is not eight characters long gives 0, which
    // is also what a real version 0 gives, so callers can't tell the two apart by the result.
    EXPECT_EQ(SessionIdDeEncoderPolicy::getMajorVersionFromSessionId("0001111"), 0u);
    EXPECT_EQ(SessionIdDeEncoderPolicy::getMajorVersionFromSessionId("000011111"), 0u);
    EXPECT_EQ(SessionIdDeEncoderPolicy::getMajorVersionFromSessionId(""), 0u);
    EXPECT_EQ(SessionIdDeEncoderPolicy::getMajorVersionFromSessionId("11111111"), 31u);
    // Letters pass, since this check goes by length; isValidSessionId below is the one that looks
    // at the characters.
    EXPECT_TRUE(SessionIdDeEncoderPolicy::hasValidFormat("abcdefgh"));
    EXPECT_TRUE(SessionIdDeEncoderPolicy::hasValidFormat("12345678"));
    EXPECT_FALSE(SessionIdDeEncoderPolicy::hasValidFormat("1234567"));
    EXPECT_FALSE(SessionIdDeEncoderPolicy::hasValidFormat("123456789"));
    // A shorter id than the version needs still encodes what it has room for.
    EXPECT_EQ(SessionIdDeEncoderPolicy::createVersionEncodedSessionId("22222", 31), "33333");
}

// Only eight decimal digits are a session ID that may go into a file name or a command line.
TEST(DmSessionId, OnlyEightDigitsAreAValidSessionId)
{
    struct Row {
        char const* id;
        bool valid;
    };
    // The rows with a space, a letter or leading dashes are eight characters long, so their length
    // alone would not rule them out.
    Row const rows[] = {
        { "12345678", true },
        { "00000000", true },
        { "1234567", false },
        { "123456789", false },
        { "1234 678", false },
        { "1234567a", false },
        { "--123456", false },
        { "", false },
    };
    for (Row const& row : rows)
        EXPECT_EQ(SessionIdDeEncoderPolicy::isValidSessionId(row.id), row.valid) << row.id;
}
