// The close confirmations and the login hint as a person reads them through AT-SPI: each title and
// text as written ("<br/>" a line break), "Ja" accepting once; the hint stores its box only on "OK".
#include "DialogStage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using application::test::desktop;
using application::test::DialogScreen;

// Drives one dialog stage per test through commands and checks what each dialog shows and which
// lines the stage writes back. A confirmation is picked by its row number, read, answered and
// awaited until its window is gone; only then are the answers collected, which also empties them
// for the next round. The login hint test opens the same hint three times on one stage, so its
// steps build on each other and must keep their order.
class Confirmations : public DialogScreen { };

// A row's position is the number sent with "confirm", so inserting or moving a row shifts every
// later one, and the rows 4 and 20 named in the golden test with them.
struct Wording {
    char const* title;
    char const* text;
};

// In the order of the stage's list; "\n" where the text has "<br/>".
std::vector<Wording> const cWordings {
    { "Fernwartung verlassen",
        "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage unwiderruflich schließen und die Zusammenfassung "
        "anzeigen?" },
    { "Fernwartung verlassen",
        "Wollen Sie die Fernwartung verlassen, unwiderruflich ihre Supportanfrage schließen und das Riduve-Rozav "
        "schließen?" },
    { "Fernwartung verlassen", "Wollen Sie die Fernwartung verlassen und die Zusammenfassung anzeigen?" },
    { "Fernwartung verlassen", "Wollen Sie die Fernwartung verlassen und das Riduve-Rozav schließen?" },
    { "Fernwartung beenden", "Wollen Sie die Fernwartung wirklich beenden?" },
    { "Fernwartung verlassen",
        "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage unwiderruflich schließen und die Zusammenfassung "
        "anzeigen?\nEs sind noch Dateiübertragungen aktiv!" },
    { "Fernwartung verlassen",
        "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage unwiderruflich schließen und das Riduve-Rozav "
        "schließen?\nEs sind noch Dateiübertragungen aktiv!" },
    { "Fernwartung verlassen",
        "Wollen Sie die Fernwartung verlassen und die Zusammenfassung anzeigen?\nEs sind noch Dateiübertragungen "
        "aktiv!" },
    { "Fernwartung verlassen",
        "Wollen Sie die Fernwartung verlassen und das Riduve-Rozav schließen?\nEs sind noch Dateiübertragungen "
        "aktiv!" },
    { "Fernwartung beenden", "Wollen Sie die Fernwartung wirklich beenden?" },
    { "Präsentation beenden", "Wollen Sie die Präsentation wirklich beenden?" },
    { "Supportfall abschließen", "Wollen Sie den Supportfall wirklich abschließen?" },
    { "Supportfall abschließen", "Wollen Sie Ihre Supportanfrage wirklich beenden und unwiderruflich schließen?" },
    { "Supportfall löschen", "Wollen Sie den Supportfall wirklich endgültig löschen?" },
    { "Fernwartung beenden",
        "Die Kommentarfunktion zum Fernwartungsende ist aktiviert.\nWollen Sie die Fernwartung jetzt schließen?" },
    { "Präsentation beenden",
        "Die Kommentarfunktion zum Fernwartungsende ist aktiviert.\nWollen Sie die Präsentation jetzt schließen?" },
    { "Fernwartung beenden", "Es sind Dateiübertragungen aktiv.\nWollen Sie die Fernwartung schließen?" },
    { "Präsentation beenden", "Es sind Dateiübertragungen aktiv.\nWollen Sie die Präsentation schließen?" },
    { "Fernwartung beenden",
        "Es sind Dateiübertragungen aktiv, Fernwartungskommentare sind offen.\nWollen Sie die Fernwartung schließen?" },
    { "Präsentation beenden",
        "Es sind Dateiübertragungen aktiv, Fernwartungskommentare sind offen.\nWollen Sie die Präsentation "
        "schließen?" },
    { "Teilnehmer entfernen",
        "Es sind Dateiübertragungen aktiv.\nWollen Sie den Teilnehmer trotzdem aus der Fernwartung entfernen?" },
};

TEST_F(Confirmations, ReadAsWrittenAndOnlyJaAccepts)
{
    // The loop covers just the rows listed here, so a dropped row would otherwise pass unnoticed.
    ASSERT_EQ(cWordings.size(), 21u);
    for (size_t i = 0; i < cWordings.size(); ++i) {
        Wording const& w = cWordings[i];
        // Many rows share a title, so the text tells which one failed; rows 4 and 9 are equal in
        // both and stay indistinguishable here.
        SCOPED_TRACE(w.text);
        open("confirm\t" + std::to_string(i));
        std::vector<hx::test::AccessibleItem> const items = read(w.title);
        EXPECT_EQ(texts(items, "label"), std::vector<std::string> { w.text });
        // The extra parentheses keep the macro from splitting the braced list at its comma.
        EXPECT_EQ(texts(items, "push button"), (std::vector<std::string> { "Ja", "Nein" }));
        // Every third answers otherwise: "Ja" the rest, so that each wording is read and answered.
        std::string const answer = i % 3 == 1 ? "Nein" : i % 3 == 2 ? "Escape" : "Ja";
        // Row 0 gets "Ja", row 1 "Nein", row 2 Escape, row 3 "Ja" again: seven of each over 21
        // rows. Escape is a key sent to the window, not a button to look for among the items.
        if (answer == "Escape")
            keys(w.title, "Escape");
        else
            press(items, answer);
        // The next row often has the same title, and a window still open would be read in its
        // place.
        EXPECT_TRUE(gone(w.title));
        // "Nein" and Escape must leave no line at all, and a second "accepted" fails as well.
        EXPECT_EQ(answers(), answer == "Ja" ? std::vector<std::string> { "accepted" } : std::vector<std::string> {});
    }
}

TEST_F(Confirmations, WarningAndQuestionLookAsTheirGoldens)
{
    open("confirm\t4");
    expectGolden("Fernwartung beenden", "confirm_question");
    keys("Fernwartung beenden", "Escape");
    EXPECT_TRUE(gone("Fernwartung beenden"));
    // Row 20 is the last of the table.
    open("confirm\t20");
    expectGolden("Teilnehmer entfernen", "confirm_warning");
    keys("Teilnehmer entfernen", "Escape");
    EXPECT_TRUE(gone("Teilnehmer entfernen"));
}

TEST_F(Confirmations, LoginHintIsKeptAwayOnlyByOkWithTheBoxTicked)
{
    std::string const title = "Wichtiger Hinweis";
    open("hint");
    std::vector<hx::test::AccessibleItem> items = read(title);
    EXPECT_EQ(texts(items, "label"),
        std::vector<std::string> {
            "Wenn Sie tavolux innerhalb eines Support-Teams einsetzen, dann beachten Sie bitte die folgenden "
            "Informationen." });
    EXPECT_EQ(texts(items, "check box"), std::vector<std::string> { "Nicht mehr anzeigen" });
    EXPECT_EQ(texts(items, "push button"), std::vector<std::string> { "OK" });
    // Pictured before the click below, so the golden shows the box unticked.
    expectGolden(title, "login_hint");

    // Ticked, then the window closed: nothing stored, shown again.
    for (hx::test::AccessibleItem const& item : items)
        if (item.role == "check box")
            desktop().click(item);
    keys(title, "Escape");
    EXPECT_TRUE(gone(title));
    EXPECT_EQ(answers(), std::vector<std::string> { "closed" });

    open("hint");
    // Read anew because the earlier items belong to the window that has closed.
    items = read(title);
    // A single click has to end in "suppress 1", so the box must come back unticked although it
    // was ticked before Escape.
    for (hx::test::AccessibleItem const& item : items)
        if (item.role == "check box")
            desktop().click(item);
    press(title, "OK");
    EXPECT_TRUE(gone(title));
    EXPECT_EQ(answers(), (std::vector<std::string> { "suppress 1", "closed" }));

    // The stage says "shown" even when no window appears, so this returns normally.
    open("hint");
    EXPECT_EQ(answers(), std::vector<std::string> {});
    // Asked directly, since window() would wait ten seconds for a title that must not come; the
    // pause in answers() has already given a late window time to show.
    EXPECT_EQ(desktop().windowId(title), "") << "a suppressed hint is not shown";
}

} // namespace
