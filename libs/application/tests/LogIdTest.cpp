/*
 * Checks how a log id becomes a text and how tokens are put into that text. getLogTextByID()
 * supplies a template with markers such as %1, mergeTextWithTokens() fills it, and a Posting of
 * kind LOG joins the two by taking its last token as the id. The stream operators, which write and
 * read the ids by name, are checked against cLogId2StringMap, the table that lists the named ids.
 */
#include "domainmodel/LogID.h"
#include "domainmodel/session/Posting.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace application::dm;

namespace {

std::string logText(int id)
{
    // The cast lets a test pass numbers that have no name, such as 14, 48 or -1.
    return getLogTextByID(static_cast<LogID>(id)).toStdString();
}

std::string shownLog(std::vector<std::string> const& tokens)
{
    return Posting("System", LOG, DateTime(), tokens, {}, {}).postingText();
}

} // namespace

TEST(DmLogId, TextsOfKnownAndUnknownIds)
{
    struct Case {
        int id;
        std::string text;
    };
    std::string const update = ". Bitte updaten Sie das tavolux Rozav.";
    // Besides normal texts, the rows take the gap at 14, the first number past the end, 48, and
    // -1, which the text shows as an unsigned 32-bit number.
    Case const cases[] = {
        { 4, "%1 hat die Fernwartung begonnen." },
        { 0, "%1 wird vom Supporter zu %2 übertragen." },
        { 29, "%0 konnte die Systeminformationen von %1 nicht abrufen. %2" },
        { 40, "Die Aufzeichnung wurde gestoppt." },
        { 14, "Unbekannte Log-Ereignis-ID: 14" + update },
        { 48, "Unbekannte Log-Ereignis-ID: 48" + update },
        { -1, "Unbekannte Log-Ereignis-ID: 4294967295" + update },
    };
    for (Case const& c : cases)
        EXPECT_EQ(logText(c.id), c.text) << c.id;
    // Ids 43 and 46 share one text on purpose of this check, while 45 has to differ from them.
    EXPECT_EQ(logText(43), logText(46));
    EXPECT_NE(logText(43), logText(45));
}

TEST(DmLogId, EveryNamedIdHasItsOwnText)
{
    for (auto const& [id, name] : cLogId2StringMap)
        EXPECT_EQ(logText(id).find("Unbekannte"), std::string::npos) << name;
    // A new id changes this count, so the number has to be adapted along with the table.
    EXPECT_EQ(cLogId2StringMap.size(), 47u) << "0 to 47 without 14";
    EXPECT_EQ(cLogId2StringMap.count(14), 0u);
}

TEST(DmLogId, TokensFillTheMarkersInTheOrderOfTheirNumbers)
{
    struct Case {
        std::vector<std::string> tokens;
        std::string shown;
    };
    // The last token chooses the template and also takes part in the filling. With Anna,
    // ROLE_CLIENT and 4, id 4 gives a template whose one marker takes Anna, and the other two
    // tokens are left over.
    Case const cases[] = {
        // The role and the trailing id find no marker.
        { { "Anna", "ROLE_CLIENT", "4" }, "Anna hat die Fernwartung begonnen." },
        // Counted from %0: the id fills the third marker.
        { { "anna", "PC-7", "29" }, "anna konnte die Systeminformationen von PC-7 nicht abrufen. 29" },
        // Too few tokens: the id lands in the next marker.
        { { "a.txt", "0" }, "a.txt wird vom Supporter zu 0 übertragen." },
        // A marker inside a token is filled by the next token, as chained substitution does.
        { { "%2", "Bob", "0" }, "Bob wird vom Supporter zu Bob übertragen." },
        { { "17" }, "17 zeigt seinen Bildschirm." },
        // No marker at all: the text stands.
        { { "40" }, "Die Aufzeichnung wurde gestoppt." },
        // Not a number: id 0.
        { { "x", "y", "nope" }, "x wird vom Supporter zu y übertragen." },
        { {}, "%1 wird vom Supporter zu %2 übertragen." },
    };
    for (Case const& c : cases)
        EXPECT_EQ(shownLog(c.tokens), c.shown) << ::testing::PrintToString(c.tokens);
}

TEST(DmLogId, MergeReplacesEveryOccurrenceAndReadsTwoDigitMarkers)
{
    struct Case {
        char const* text;
        std::vector<std::string> tokens;
        char const* merged;
    };
    // Markers are ranked by number, not by place: in "%10 vor %2" the lowest number, 2, takes the
    // first token "zwei", and 10 takes "zehn". A percent sign without digits is no marker.
    Case const cases[] = {
        { "%1 und %1, dann %2", { "A", "B" }, "A und A, dann B" },
        { "%10 vor %2", { "zwei", "zehn" }, "zehn vor zwei" },
        { "100%", { "A" }, "100%" },
        { "%a %1", { "A", "B" }, "%a A" },
        { "ä%1ö", { "ü" }, "äüö" },
        { "%2 %1", { "x", "y" }, "y x" },
        // A marker without a token stays.
        { "%2 %1", { "x" }, "%2 x" },
    };
    for (Case const& c : cases)
        EXPECT_EQ(mergeTextWithTokens(QString::fromUtf8(c.text), c.tokens).toStdString(), c.merged) << c.text;
}

TEST(DmLogId, NamesWrittenAndReadBack)
{
    std::ostringstream out;
    out << LOG_RECORDING_STOPPED << ' ' << static_cast<LogID>(-1) << ' ' << static_cast<LogID>(14);
    // Here -1 keeps its sign, unlike in the text for an unknown id, where it appears as
    // 4294967295.
    EXPECT_EQ(out.str(), "LOG_RECORDING_STOPPED unknown LogID id (-1) unknown LogID id (14)");

    for (auto const& [id, name] : cLogId2StringMap) {
        std::istringstream in(name);
        // Starts with a value that is no named id, so a read that leaves it untouched fails the
        // comparison below.
        LogID read = static_cast<LogID>(-5);
        in >> read;
        EXPECT_FALSE(in.fail()) << name;
        EXPECT_EQ(read, id) << name;
    }
    // Only the exact, whole name counts: other case, a shorter or longer name, a number and empty
    // input set the fail state and leave the target as it was.
    for (char const* word : { "log_session_start", "LOG_SESSION", "LOG_SESSION_STARTX", "4", "" }) {
        std::istringstream in(word);
        LogID read = LOG_SESSION_CLOSE;
        in >> read;
        EXPECT_TRUE(in.fail()) << word;
        EXPECT_EQ(read, LOG_SESSION_CLOSE) << word;
    }
}
