#include "UiTools.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

TEST(UiToolsIds, DisplayForms)
{
    struct Row {
        char const* id;
        char const* company;
        char const* session;
    };
    Row const rows[] = {
        { "123456789", "F 123 456 789", "12 34 56 789" }, { "1234567890", "F 123 456 7890", "12 34 56 7890" },
        { "12345678", "F 123 456 78", "12 34 56 78" }, { "1234567", "F 123 456 7", "12 34 56 7" },
        { "123456", "F 123 456 ", "12 34 56 " }, { "12345", "", "" }, { "", "", "" },
        { "F1 3456789", "F F1  345 6789", "F1  3 45 6789" }, // blanks and prefixes stay as they are
    };
    for (Row const& row : rows) {
        EXPECT_EQ(tools::formatCompanyIDforUI(row.id).toStdString(), row.company) << row.id;
        EXPECT_EQ(tools::formatSessionIDforUI(row.id).toStdString(), row.session) << row.id;
    }
}

TEST(UiToolsIds, TypedIdsAreNormalisedAndRecognised)
{
    struct Row {
        bool company; // else a session ID
        char const* typed;
        char const* normalised;
        bool recognised;
    };
    Row const rows[] = {
        { true, "F 123 456 789", "123456789", true },
        { true, "f123", "123", true }, // nothing after the prefix is examined
        { true, "F", "", true },
        { true, "12345678", "12345678", false },
        { true, "123 456 7890", "1234567890", true },
        { true, "12345678901", "12345678901", false },
        { true, "A23456789", "A23456789", false },
        { true, "   ", "", false },
        { true, "", "", false },
        { true, "S12345678", "S12345678", false },
        { true, "\t123456789", "\t123456789", false }, // only blanks go, not other white space
        { false, "s1234 5678", "12345678", true },
        { false, "S 12 34 56 78", "12345678", true },
        { false, "123456789", "123456789", false },
        { false, "1234567", "1234567", false },
        { false, "9abcdefg", "9abcdefg", true }, // only the first character must be a digit
        { false, "F1234567", "F1234567", false },
        { false, " ", "", false },
    };
    for (Row const& row : rows) {
        std::string id = row.typed;
        bool const recognised = row.company ? tools::extractRawCompanyID(&id) : tools::isSessionID(&id);
        EXPECT_EQ(recognised, row.recognised) << row.typed;
        EXPECT_EQ(id, row.normalised) << row.typed;
    }
}

TEST(UiToolsTexts, Shortening)
{
    std::string const thirty = "abcdefghijklmnopqrstuvwxyz0123";
    EXPECT_EQ(tools::shortenStringAndFillWithDots(thirty, 20), "abcdefgh...tuvwxyz0123");
    EXPECT_EQ(tools::shortenStringAndFillWithDots(thirty, 20).size(), 22u);
    EXPECT_EQ(tools::shortenStringAndFillWithDots(thirty, 30), thirty);
    EXPECT_EQ(tools::shortenStringAndFillWithDots(thirty, 29), "abcdefghijkl...pqrstuvwxyz0123");
    EXPECT_EQ(tools::shortenStringAndTrailWithDots("abcdefghijkl", 10), "abcdefgh..");
    EXPECT_EQ(tools::shortenStringAndTrailWithDots("abcdefghij", 10), "abcdefghij");
    EXPECT_EQ(tools::shortenStringAndTrailWithDots("", 0), "");
}

// The limits count characters as a person sees them: a name with umlauts is shortened where as
// many ASCII letters are not, and no part keeps half of one: not of a code point, nor of a letter
// with a combining accent, a thumb with its skin tone, a flag or a family joined by zero-width
// joiners. A byte that is no UTF-8 counts as one.
TEST(UiToolsTexts, ShorteningCountsWholeCharacters)
{
    std::string const name = "J\xC3\xBCrgen M\xC3\xBCller"; // 13 characters, 15 bytes
    std::string const smile = "\xF0\x9F\x98\x80"; // U+1F600: 4 bytes
    std::string const five = smile + smile + smile + smile + smile;
    std::string const andre = "Andre\xCC\x81"; // NFD: "e" and U+0301, 5 characters, 6 code points
    std::string const thumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"; // U+1F44D U+1F3FD
    std::string const thumbs = thumb + thumb + thumb + thumb;
    std::string const de = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", fr = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
    std::string const it = "\xF0\x9F\x87\xAE\xF0\x9F\x87\xB9", at = "\xF0\x9F\x87\xA6\xF0\x9F\x87\xB9";
    std::string const flags = de + fr + it + at;
    std::string const zwj = "\xE2\x80\x8D";
    // Man, woman, girl: five code points.
    std::string const family = "\xF0\x9F\x91\xA8" + zwj + "\xF0\x9F\x91\xA9" + zwj + "\xF0\x9F\x91\xA7";
    struct Row {
        std::string text;
        unsigned limit;
        std::string trailed;
        std::string filled;
    } const rows[] = {
        { name, 13, name, name },
        { name, 12, "J\xC3\xBCrgen M\xC3\xBCl..", "J\xC3\xBCrg... M\xC3\xBCller" },
        { name, 8, "J\xC3\xBCrgen..", "J\xC3\xBC...\xC3\xBCller" },
        { five, 5, five, five },
        { five, 4, smile + smile + "..", "..." + smile + smile + smile },
        { five, 3, smile + "..", "..." + smile + smile },
        { "\xFF\xFE"
          "abc",
            4, "\xFF\xFE..", "...abc" },
        { andre, 5, andre, andre },
        { andre, 4, "An..", "...dre\xCC\x81" },
        { andre + "x", 3, "A..", "...e\xCC\x81x" },
        { thumbs, 4, thumbs, thumbs },
        { thumbs, 3, thumb + "..", "..." + thumb + thumb },
        { flags, 4, flags, flags },
        { flags, 3, de + "..", "..." + it + at },
        { "Fam " + family, 5, "Fam " + family, "Fam " + family },
        { "Fam " + family, 4, "Fa..", "...m " + family },
        { family + family + family, 2, "..", "..." + family + family },
    };
    for (Row const& row : rows) {
        EXPECT_EQ(tools::shortenStringAndTrailWithDots(row.text, row.limit), row.trailed)
            << testing::PrintToString(row.text) << " " << row.limit;
        EXPECT_EQ(tools::shortenStringAndFillWithDots(row.text, row.limit), row.filled)
            << testing::PrintToString(row.text) << " " << row.limit;
    }
}

TEST(UiToolsTexts, HtmlFragments)
{
    EXPECT_EQ(tools::color(0x123456, std::string("Text")), "<font color=#123456>Text</font>");
    EXPECT_EQ(tools::color(0xFF0000ABu, std::string("x")), "<font color=#0000ab>x</font>") << "the top byte goes";
    EXPECT_EQ(tools::color(0xABCDEF, QString::fromUtf8("äö")).toStdString(), "<font color=#abcdef>äö</font>");
    EXPECT_EQ(tools::html("a\nb\r\n<c&d>"), "a<br/>b\r<br/><c&d>");
    EXPECT_EQ(tools::italic("i"), "<i>i</i>");
    EXPECT_EQ(tools::bold("b"), "<b>b</b>");
    EXPECT_EQ(tools::alignLeftAndRight(std::string("L"), std::string("R")),
        "<table width=\"100%\" border=0><tr><td align=\"left\">L</td><td align=\"right\" >R</td></tr></table>");
    EXPECT_EQ(tools::alignLeftAndRight(QString("L"), QString("R")).toStdString(),
        tools::alignLeftAndRight(std::string("L"), std::string("R")));
    EXPECT_EQ(tools::link("open config", "Einstellungen", "#ff0000").toStdString(),
        "<a href=\"open config\" style=\"color:#ff0000\">Einstellungen</a>");
}

TEST(UiToolsTexts, FragmentsEndAfter1022Bytes)
{
    std::string const long1100(1100, 'x');
    std::string const bold = tools::bold(long1100);
    EXPECT_EQ(bold.size(), 1022u);
    EXPECT_EQ(bold, "<b>" + std::string(1019, 'x')) << "cut, the closing tag with it";
    EXPECT_EQ(tools::bold(std::string(1015, 'x')).size(), 1022u) << "exactly fits";
    EXPECT_EQ(tools::bold(std::string(1015, 'x')).substr(1018), "</b>");
    EXPECT_EQ(tools::link("h", QString::fromStdString(long1100), "c").toUtf8().size(), 1022);
    EXPECT_EQ(tools::alignLeftAndRight(long1100, "R").size(), 1022u);
    EXPECT_EQ(tools::italic(long1100).size(), 1022u);
    EXPECT_EQ(tools::color(0, long1100).size(), 1100u + 27u) << "colour tags are not cut";
}

// A character that does not fit whole goes whole: a code point, and what a person sees as one.
TEST(UiToolsTexts, FragmentsAreCutBeforeACharacterThatDoesNotFit)
{
    std::string const smile = "\xF0\x9F\x98\x80";
    std::string const accented = "e\xCC\x81"; // NFD
    std::string const thumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
    std::string const flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    std::string const zwj = "\xE2\x80\x8D";
    std::string const family = "\xF0\x9F\x91\xA8" + zwj + "\xF0\x9F\x91\xA9" + zwj + "\xF0\x9F\x91\xA7";
    auto const link
        = [](std::string const& text) { return tools::link("h", QString::fromStdString(text), "c").toStdString(); };
    std::string const linkStart = "<a href=\"h\" style=\"color:c\">"; // 28 bytes
    struct Row {
        std::function<std::string(std::string const&)> make;
        std::string text;
        std::string made;
    } const rows[] = {
        { tools::bold, std::string(1017, 'x') + smile, "<b>" + std::string(1017, 'x') },
        { link, std::string(993, 'x') + smile, linkStart + std::string(993, 'x') },
        { tools::italic, std::string(1015, 'x') + smile, "<i>" + std::string(1015, 'x') + smile },
        { tools::bold, std::string(1017, 'x') + accented, "<b>" + std::string(1017, 'x') },
        { tools::bold, std::string(1016, 'x') + accented, "<b>" + std::string(1016, 'x') + accented },
        { tools::italic, std::string(1012, 'x') + thumb, "<i>" + std::string(1012, 'x') },
        { tools::italic, std::string(1015, 'x') + flag, "<i>" + std::string(1015, 'x') },
        { tools::italic, std::string(1011, 'x') + flag, "<i>" + std::string(1011, 'x') + flag },
        { link, std::string(980, 'x') + family, linkStart + std::string(980, 'x') },
        { link, std::string(976, 'x') + family, linkStart + std::string(976, 'x') + family },
    };
    for (Row const& row : rows)
        EXPECT_EQ(row.make(row.text), row.made) << testing::PrintToString(row.text.substr(990));
}

TEST(UiToolsTexts, EmailAddresses)
{
    struct Row {
        char const* text;
        bool valid;
    };
    Row const rows[] = {
        { "anna.berg@example.de", true },
        { "Anna.Berg+Support@Mail.Example.COM", true },
        { "a_b%c-d@x-y.info", true },
        { "anna@example.museum", false }, // a top-level domain of five letters
        { "anna@example.d", false },
        { "anna berg@example.de", false },
        { "anna@example.de ", false },
        { " anna@example.de", false },
        { "anna@@example.de", false },
        { "anna@example", false },
        { "@example.de", false },
        { "anna@example.de\nx@y.de", false },
        { "", false },
    };
    for (Row const& row : rows)
        EXPECT_EQ(tools::isEmailAddress(QString::fromUtf8(row.text)), row.valid) << row.text;
}

TEST(UiToolsTexts, OtherTexts)
{
    EXPECT_EQ(tools::readableDate("2024-03-05T14:07:09").toStdString(), "Tue Mar 5 14:07:09 2024");
    EXPECT_EQ(tools::readableDate("5.3.2024 14:07").toStdString(), "");
    EXPECT_EQ(tools::readableDate("").toStdString(), "");

    QString text = "Hallo %NAME%, %NAME%! %name%";
    tools::replaceMacros(&text, "%NAME%", "Jörg");
    EXPECT_EQ(text.toStdString(), "Hallo Jörg, Jörg! %name%");
    QLabel label("Sitzung %ID%");
    tools::replaceMacros(&label, "%ID%", "12 34 56 78");
    EXPECT_EQ(label.text().toStdString(), "Sitzung 12 34 56 78");

    QString path = "C:\\Programme\\Tavolux";
    tools::makePathQtConform(path);
    EXPECT_EQ(path.toStdString(), "C:/Programme/Tavolux/");
    tools::makePathQtConform(path);
    EXPECT_EQ(path.toStdString(), "C:/Programme/Tavolux/") << "a trailing separator is not doubled";
}

} // namespace
