// The values a server object keeps under its keys as JSON texts: read back into a value the caller
// prepared, with a fallback for an absent key, as new objects of their own form, for every key of
// a pattern; and a large one kept deflated, read back within a bound. Any holder writes the keys,
// so what does not read changes nothing and is told to the object.
#include "CompressedValues.h"
#include "ServerObjects.h"

#include "domainmodel/DateTime.h"
#include "domainmodel/session/Posting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using application::dm::DateTime;
using application::dm::Posting;

// A note that keeps the keys whose text did not read.
class TellingNote : public application::test::Note {
public:
    mutable std::vector<std::string> told;

protected:
    void onValueDoesNotRead(std::string const& key) const override { told.push_back(key); }
};

std::string postingText(std::string const& author, std::string const& text)
{
    return application::dm::storedText(
        Posting(author, application::dm::CHAT, DateTime(1700000000, 250), {}, "homeA/Supporter~" + author, text));
}

TEST(ServerDOValues, AValueReadsIntoWhatTheCallerPreparedOrLeavesIt)
{
    SmartPtr<TellingNote> const note(new TellingNote());
    note->setPersistantValues({ { "n", "[41]" }, { "pair", "[[[\"a\",\"b\"]]]" }, { "broken", "[\"x\"]" },
        { "notjson", "{" }, { "time", application::dm::storedText(DateTime(1700000000, 250)) } });
    struct Row {
        char const* key;
        unsigned prepared;
        unsigned expected;
        bool told;
    } const rows[] = {
        { "n", 7, 41, false },
        { "absent", 7, 7, false },
        { "broken", 7, 7, true },
        { "notjson", 7, 7, true },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.key);
        note->told.clear();
        unsigned value = row.prepared;
        EXPECT_EQ(&note->getAsValue(value, row.key), &value) << "the caller's value comes back";
        EXPECT_EQ(value, row.expected);
        EXPECT_EQ(note->told, row.told ? std::vector<std::string> { row.key } : std::vector<std::string> {});
        unsigned withFallback = row.prepared;
        note->getAsValue(withFallback, row.key, 99u);
        EXPECT_EQ(withFallback, std::string(row.key) == "absent" ? 99u : row.expected)
            << "the fallback is the absent's";
    }
    std::pair<std::string, std::string> pair;
    EXPECT_EQ(note->getAsValue(pair, "pair"), (std::pair<std::string, std::string>("a", "b")));
    DateTime time;
    EXPECT_EQ(note->getAsValue(time, "time"), DateTime(1700000000, 250)) << "a value of its own form";
    DateTime kept(5, 0);
    EXPECT_EQ(note->getAsValue(kept, "n"), DateTime(5, 0)) << "a number is no time";
}

TEST(ServerDOValues, ObjectsOfTheirOwnFormAreReadNewForAKeyOrAPattern)
{
    SmartPtr<TellingNote> const note(new TellingNote());
    note->setPersistantValues({ { "post", postingText("anna", "Hallo") }, { "Chat~2", postingText("bert", "zwei") },
        { "Chat~1", postingText("anna", "eins") }, { "Chat~3", "[]" }, { "Chat~4", "[\"nicht\"]" },
        { "Chats", postingText("carl", "kein Teil") } });
    SmartPtr<Posting> const post = note->getAsValue<Posting>("post");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->author(), "anna");
    EXPECT_EQ(post->text(), "Hallo");
    EXPECT_NE(note->getAsValue<Posting>("post"), post) << "every read is a new object";
    EXPECT_FALSE(note->getAsValue<Posting>("absent"));
    EXPECT_TRUE(note->told.empty());

    std::vector<std::string> texts;
    for (SmartPtr<Posting> const& posting : note->getAsValues<Posting>("Chat~*"))
        texts.push_back(posting->text());
    EXPECT_EQ(texts, (std::vector<std::string> { "eins", "zwei" })) << "in key order, what reads";
    EXPECT_EQ(note->told, (std::vector<std::string> { "Chat~3", "Chat~4" }));
    EXPECT_TRUE(note->getAsValues<Posting>("Note~*").empty());
}

// A posting with a character beyond the Basic Multilingual Plane: ours is written as UTF-8, a
// peer's may escape it as a UTF-16 surrogate pair; both read back as the same four bytes.
TEST(ServerDOValues, APostingKeepsAnEmojiWrittenRawOrAsASurrogatePair)
{
    std::string const smile = "\xF0\x9F\x98\x80"; // U+1F600
    std::string const author = "J\xC3\xBCrgen";
    std::string const ours = postingText(author, "Hallo " + smile);
    size_t const at = ours.find(smile);
    ASSERT_NE(at, std::string::npos) << "not escaped: " << ours;
    std::string const peers = std::string(ours).replace(at, smile.size(), "\\ud83d\\ude00");
    SmartPtr<TellingNote> const note(new TellingNote());
    note->setPersistantValues({ { "ours", ours }, { "peers", peers } });
    for (char const* key : { "ours", "peers" }) {
        SmartPtr<Posting> const read = note->getAsValue<Posting>(key);
        ASSERT_TRUE(read) << key;
        EXPECT_EQ(read->text(), "Hallo " + smile) << key;
        EXPECT_EQ(read->author(), author) << key;
        EXPECT_EQ(application::dm::storedText(*read), ours) << key;
    }
    EXPECT_TRUE(note->told.empty());
}

// A peer's posting whose emoji lost one half of its surrogate pair, in its text or its author's
// name, is kept: the half reads as U+FFFD and the rest of the posting as it was.
TEST(ServerDOValues, APostingWithALoneSurrogateEscapeIsKept)
{
    std::string const smile = "\xF0\x9F\x98\x80"; // U+1F600
    std::string const replacement = "\xEF\xBF\xBD"; // U+FFFD
    std::string const ours = postingText("J" + smile + "rgen", "Hallo " + smile + "!");
    struct Row {
        char const* half; // in the place of each emoji
        std::string text;
        std::string author;
    } const rows[] = {
        { "\\ud83d", "Hallo " + replacement + "!", "J" + replacement + "rgen" },
        { "\\ude00", "Hallo " + replacement + "!", "J" + replacement + "rgen" },
        { "\\ud83d\\u0021", "Hallo " + replacement + "!!", "J" + replacement + "!rgen" },
        { "\\ude00\\ud83d\\ude00", "Hallo " + replacement + smile + "!", "J" + replacement + smile + "rgen" },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.half);
        std::string peers = ours;
        for (size_t at = peers.find(smile); at != std::string::npos; at = peers.find(smile, at + 1))
            peers.replace(at, smile.size(), row.half);
        SmartPtr<TellingNote> const note(new TellingNote());
        note->setPersistantValues({ { "peers", peers } });
        SmartPtr<Posting> const read = note->getAsValue<Posting>("peers");
        ASSERT_TRUE(read) << peers;
        EXPECT_EQ(read->text(), row.text);
        EXPECT_EQ(read->author(), row.author);
        EXPECT_EQ(application::dm::storedText(*read), postingText(row.author, row.text));
        EXPECT_TRUE(note->told.empty());
    }
}

TEST(ServerDOValues, ACompressedValueIsItsTextDeflatedAndReadsBackWithinItsBound)
{
    SmartPtr<TellingNote> const note(new TellingNote());
    std::string const terms = "Allgemeine Geschäftsbedingungen: " + std::string(5000, 'x');
    note->setPersistantKeyAsCompressedValue("terms", terms);
    std::string const stored = note->get("terms");
    EXPECT_LT(stored.size(), terms.size()) << "deflated";
    EXPECT_EQ(application::test::inflatedValueText(stored), application::dm::asJsonString(terms));
    EXPECT_EQ(note->getAsUncompressedValue<std::string>("terms", 1u << 20), std::optional<std::string>(terms));
    EXPECT_TRUE(note->told.empty());

    Posting const posting("anna", application::dm::CHAT, DateTime(1700000000, 250), {}, "homeA/Supporter~anna", "Hi");
    note->setPersistantKeyAsCompressedValue("posting", posting);
    EXPECT_EQ(application::test::inflatedValueText(note->get("posting")), application::dm::storedText(posting));
    SmartPtr<Posting> const read = note->getAsUncompressedValue<Posting>("posting", 1u << 20);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text(), "Hi");

    note->setPersistantValues({ { "notjson", "{" }, { "plain", "[\"Allgemeine\"]" },
        { "number", application::test::compressedValueHolding("[5]") } });
    struct Row {
        char const* key;
        unsigned bound;
        bool reads;
    } const rows[] = {
        { "terms", 1u << 20, true },
        { "terms", 100, false },
        { "absent", 1u << 20, false },
        { "notjson", 1u << 20, false },
        { "plain", 1u << 20, false },
        { "number", 1u << 20, false },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(std::string(row.key) + " " + std::to_string(row.bound));
        note->told.clear();
        EXPECT_EQ(note->getAsUncompressedValue<std::string>(row.key, row.bound).has_value(), row.reads);
        bool const absent = std::string(row.key) == "absent";
        EXPECT_EQ(note->told.size(), row.reads || absent ? 0u : 1u) << "an absent key is no fault";
    }
}

} // namespace
