#include "encrypt.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

using hx::test::toHex;

namespace {

// The independent reader/writer of the format, over one batch.
std::string runScript(std::string const& mode, std::string const& input)
{
    hx::test::ToolResult const result
        = hx::test::runTool({ "python3", HX_TEST_SOURCE_DIR "/scramble.py", mode }, { .input = input });
    EXPECT_EQ(result.status, 0) << mode;
    return result.out;
}

std::string const cSamples[] = {
    "",
    "s",
    "secret password",
    std::string("\0\xff\x01 binary\xfe\0", 11),
    std::string(300, '\xff'),
    "~starts with the marker",
};

TEST(Encrypt, RoundTripsForAnyTextAndSeed)
{
    for (uint32_t seed : { 0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 123456789u }) {
        for (auto const& text : cSamples) {
            std::string const scrambled = hx::encrypt(text, seed);
            EXPECT_TRUE(hx::isDecrypted(scrambled));
            EXPECT_EQ(scrambled.back(), '\n');
            EXPECT_EQ(scrambled.find('\n'), scrambled.size() - 1); // no line breaks inside
            EXPECT_EQ(hx::decrypt(scrambled), text) << seed;
            if (text.size() > 3) {
                EXPECT_EQ(scrambled.find(text), std::string::npos);
            }
        }
    }
    // An empty text still carries its seed: four bytes, eight characters.
    EXPECT_EQ(hx::encrypt("", 1u), "~AQAAAA==\n");
}

TEST(Encrypt, UnmarkedShortAndMalformedTexts)
{
    struct Case {
        char const* text;
        char const* plain;
    } const cases[] = {
        { "", "" }, { "plain", "plain" }, { " ~not at the start", " ~not at the start" }, { "~", "" },
        { "~AQAA", "" }, // three bytes: no room for the seed
        { "~AQAAAA==", "" }, // only the seed
        { "~A Q\nA*A!A==", "" }, // characters outside the alphabet are skipped
    };
    for (auto const& c : cases) {
        EXPECT_EQ(hx::decrypt(c.text), c.plain) << c.text;
        EXPECT_EQ(hx::isDecrypted(c.text), c.text[0] == '~') << c.text;
    }
}

TEST(Encrypt, BaseSeedsAndHoursChangeTheFormNotTheValue)
{
    std::string const a = hx::encrypt("value", int32_t(17));
    std::string const b = hx::encrypt("value", int32_t(18));
    EXPECT_NE(a, b);
    EXPECT_EQ(hx::decrypt(a), "value");
    EXPECT_EQ(hx::decrypt(b), "value");
    // The seed is the base plus the hours since 1970, modulo 2^32.
    uint32_t const hours = static_cast<uint32_t>(std::time(nullptr) / 3600);
    std::string const now = hx::encrypt("value", int32_t(-1));
    EXPECT_TRUE(now == hx::encrypt("value", hours - 1u) || now == hx::encrypt("value", hours))
        << "an hour may turn between the two calls";
    EXPECT_NE(hx::encrypt("value", 5u), hx::encrypt("value", 6u));
}

TEST(Encrypt, AnIndependentReaderAndWriterAgree)
{
    // One batch each way: our forms to the script's reader, the script's forms to ours.
    std::string ours;
    std::string expectedPlain;
    std::string requests;
    std::vector<std::string> texts;
    for (uint32_t seed : { 0u, 1u, 0x800001u, 0xFFFFFFFFu, 987654321u }) {
        for (auto const& text : cSamples) {
            ours += hx::encrypt(text, seed);
            expectedPlain += toHex(text) + "\n";
            requests += std::to_string(seed) + " " + toHex(text) + "\n";
            texts.push_back(text);
        }
    }
    EXPECT_EQ(runScript("decode", ours), expectedPlain);

    std::string const theirs = runScript("encode", requests);
    EXPECT_EQ(theirs, ours);
    size_t start = 0;
    for (auto const& text : texts) {
        size_t const end = theirs.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(hx::decrypt(theirs.substr(start, end + 1 - start)), text);
        start = end + 1;
    }
}

} // namespace
