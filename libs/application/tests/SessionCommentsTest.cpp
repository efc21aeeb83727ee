/*
 * Pins the set of session comments: the three defaults, the equality the other checks rest on, and
 * the way custom options on a command line replace or add entries. Expected sets are put together
 * field by field with commentOf and defaultSessionComments, so a changed default or field shows up
 * as a difference. For the option cases the tokens run through a real parser in
 * commentsOfCommandLine, and the resulting set is compared as a whole.
 */
#include "domainmodel/SessionComments.h"

#include "command_line/commandLineInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using application::dm::Comment;
using application::dm::SessionComments;

namespace {

// The comment set of a command line holding `tokens`, with the custom options declared.
SessionComments commentsOfCommandLine(std::vector<std::string> tokens)
{
    // The front place belongs to the program name, as in argv, so the tokens of a case start at
    // the second place.
    tokens.insert(tokens.begin(), "program");
    hx::commandLineInterface parser(tokens);
    application::dm::declareCustomSessionComments(parser);
    return application::dm::sessionCommentsFrom(&parser);
}

Comment commentOf(int32_t id, int32_t timing, std::string const& key, std::string const& text,
    std::string const& preset, int32_t displayMode, int32_t auxValue)
{
    // The constructor derives a key and a display mode of its own, which are overwritten below.
    // The answer is not set here and stays empty, as the constructor leaves it.
    Comment comment(id, text);
    comment.timing = timing;
    comment.key = key;
    comment.presetValue = preset;
    comment.displayMode = displayMode;
    comment.auxValue = auxValue;
    return comment;
}

SessionComments defaultSessionComments()
{
    // The map key repeats the comment's id, and the timing is one above it: comment 0 has timing
    // 1, comment 2 has timing 3.
    return {
        { 0, commentOf(0, 1, "standard0", "Startkommentar", "", 2, 0) },
        { 1, commentOf(1, 2, "standard1", "Ein weiterer Teilnehmer ist beigetreten", "", 2, 0) },
        { 2, commentOf(2, 3, "standard2", "Endekommentar", "", 2, 0) },
    };
}

} // namespace

TEST(SessionComments, DefaultsAndTheConstructor)
{
    EXPECT_EQ(Comment::createDefaultSessionStartComment(), defaultSessionComments().at(0));
    EXPECT_EQ(Comment::createDefaultFirstGuestComment(), defaultSessionComments().at(1));
    EXPECT_EQ(Comment::createDefaultSessionEndComment(), defaultSessionComments().at(2));
    // An id without a default shows that the key is built from the number: 42 gives "standard42".
    Comment const made(42, "Frage");
    EXPECT_EQ(made.key, "standard42");
    EXPECT_EQ(made.displayMode, 2);
    EXPECT_EQ(made.auxValue, 0);
    EXPECT_TRUE(made.answer.empty());
    EXPECT_TRUE(made.presetValue.empty());
    // Without a parser the defaults come back, the same as for a command line without options.
    EXPECT_EQ(application::dm::sessionCommentsFrom(nullptr), defaultSessionComments());
}

TEST(SessionComments, EqualOnlyWhenEveryFieldIs)
{
    Comment const base = commentOf(3, 1, "k", "t", "p", 2, 0);
    // Strings, not literals, assigned: GCC 12 at -O3 takes the copy of a literal into a string for
    // an overlap (-Wrestrict).
    using namespace std::string_literals;
    // Each change works on a fresh copy of base, so an expectation below sees one altered field
    // and nothing left over from the one before.
    auto changed = [&](auto change) {
        Comment other = base;
        change(other);
        return other;
    };
    // The untouched copy has to be equal, or an equality that is false for everything would pass
    // the lines that follow.
    EXPECT_EQ(base, changed([](Comment&) {}));
    EXPECT_NE(base, changed([](Comment& c) { c.id = 4; }));
    EXPECT_NE(base, changed([](Comment& c) { c.timing = 2; }));
    EXPECT_NE(base, changed([](Comment& c) { c.key = "K"s; }));
    EXPECT_NE(base, changed([](Comment& c) { c.text = "t "s; }));
    EXPECT_NE(base, changed([](Comment& c) { c.answer = "a"s; }));
    EXPECT_NE(base, changed([](Comment& c) { c.presetValue = ""s; }));
    EXPECT_NE(base, changed([](Comment& c) { c.displayMode = 4; }));
    EXPECT_NE(base, changed([](Comment& c) { c.auxValue = 1; }));
}

TEST(SessionComments, CustomOptionsReplaceOrAddTheCommentOfTheirDigit)
{
    struct Case {
        char const* what;
        std::vector<std::string> tokens;
        SessionComments expected;
    };
    // Id 1 is among the defaults, so insert_or_assign overwrites it here and the set keeps three
    // entries. Id 7 is not, so the same call below makes it four.
    SessionComments replacedFirstGuest = defaultSessionComments();
    replacedFirstGuest.insert_or_assign(1, commentOf(1, 3, "myKey", "Wie lief es?", "", 2, 0));
    SessionComments addedSeventh = defaultSessionComments();
    addedSeventh.insert_or_assign(7, commentOf(7, 1, "seven", "Sieben", "vorab", 0, 5));
    SessionComments both = replacedFirstGuest;
    both.insert_or_assign(7, addedSeventh.at(7));
    Case const cases[] = {
        { "none", {}, defaultSessionComments() },
        // Without the sixth value; the timing of another moment is taken as given.
        { "digit 1", { "--CustomSessionComment1", "3", "myKey", "Wie lief es?", "", "2" }, replacedFirstGuest },
        { "digit 7", { "--CustomSessionComment7", "1", "seven", "Sieben", "vorab", "0", "5" }, addedSeventh },
        { "both",
            { "--CustomSessionComment7", "1", "seven", "Sieben", "vorab", "0", "5", "--CustomSessionComment1", "3",
                "myKey", "Wie lief es?", "", "2" },
            both },
        // A value that does not read leaves the option out, and the default stays.
        { "bad timing", { "--CustomSessionComment0", "soon", "k", "t", "", "2" }, defaultSessionComments() },
        { "too few", { "--CustomSessionComment2", "3", "k" }, defaultSessionComments() },
        { "no such digit", { "--CustomSessionComment10", "3", "k", "t", "", "2" }, defaultSessionComments() },
    };
    for (auto const& c : cases) {
        SessionComments const got = commentsOfCommandLine(c.tokens);
        EXPECT_EQ(got, c.expected) << c.what;
        // No case names a digit from 3 to 6 and there is no default for them. Each count is 0 or
        // 1, so the sum is zero just when none of the four is present.
        EXPECT_EQ(got.count(3) + got.count(4) + got.count(5) + got.count(6), 0u) << c.what;
    }
}
