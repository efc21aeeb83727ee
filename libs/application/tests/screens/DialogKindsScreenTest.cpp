// Each kind of styled dialog as a person meets it: its title, text and buttons read through
// AT-SPI, its picture against its golden, answered with a click or Escape; each answer runs its
// callback once and the window goes.
#include "DialogStage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using application::test::desktop;
using application::test::DialogScreen;

class DialogKinds : public DialogScreen { };

struct KindCase {
    std::string command;
    std::string title;
    std::vector<std::string> labels;
    std::vector<std::string> buttons;
    std::string answer; // a button's text, "Escape", or "check,OK": tick the box, then OK
    std::vector<std::string> answers;
};

TEST_F(DialogKinds, EachAnswerRunsItsCallbackOnceAndTheWindowGoes)
{
    std::vector<std::string> const yesNo { "Ja", "Nein" };
    std::vector<KindCase> const cases {
        { "info", "Hinweis", { "Die Verbindung steht.\nSie können beginnen." }, { "OK" }, "OK", { "ok" } },
        { "info", "Hinweis", { "Die Verbindung steht.\nSie können beginnen." }, { "OK" }, "Escape", { "ok" } },
        { "yesno", "Frage", { "Wollen Sie fortfahren?" }, yesNo, "Ja", { "yes" } },
        { "yesno", "Frage", { "Wollen Sie fortfahren?" }, yesNo, "Nein", { "no" } },
        { "yesno", "Frage", { "Wollen Sie fortfahren?" }, yesNo, "Escape", { "no" } },
        { "check", "Bestätigung", { "Die Sitzung ist beendet." }, { "OK" }, "OK", { "ok 0" } },
        { "check", "Bestätigung", { "Die Sitzung ist beendet." }, { "OK" }, "check,OK", { "ok 1" } },
        { "check", "Bestätigung", { "Die Sitzung ist beendet." }, { "OK" }, "Escape", { "closed" } },
        { "three", "Drei Wege", { "Was soll geschehen?" }, { "Speichern", "Verwerfen", "Zurück" }, "Speichern",
            { "first" } },
        { "three", "Drei Wege", { "Was soll geschehen?" }, { "Speichern", "Verwerfen", "Zurück" }, "Verwerfen",
            { "second" } },
        { "three", "Drei Wege", { "Was soll geschehen?" }, { "Speichern", "Verwerfen", "Zurück" }, "Zurück",
            { "third" } },
        { "three", "Drei Wege", { "Was soll geschehen?" }, { "Speichern", "Verwerfen", "Zurück" }, "Escape",
            { "third" } },
        { "input", "Eingabe", { "Name:" }, { "OK", "Abbrechen" }, "OK", { "input 1 0 vorbelegt" } },
        { "input", "Eingabe", { "Name:" }, { "OK", "Abbrechen" }, "Abbrechen", { "input 0 0 vorbelegt" } },
        { "input", "Eingabe", { "Name:" }, { "OK", "Abbrechen" }, "Escape", { "input 0 0 vorbelegt" } },
        { "progress", "Fortschritt", { "Daten werden geladen ..." }, { "Abbrechen" }, "Abbrechen", { "killed" } },
        { "progress", "Fortschritt", { "Daten werden geladen ..." }, { "Abbrechen" }, "Escape", { "killed" } },
    };
    std::set<std::string> pictured;
    for (KindCase const& c : cases) {
        SCOPED_TRACE(c.command + " answered with " + c.answer);
        open(c.command);
        std::vector<hx::test::AccessibleItem> const items = read(c.title);
        EXPECT_EQ(texts(items, "label"), c.labels);
        EXPECT_EQ(texts(items, "push button"), c.buttons);
        if (pictured.insert(c.command).second)
            expectGolden(c.title, "kind_" + c.command);
        if (c.answer == "Escape") {
            keys(c.title, "Escape");
        } else if (c.answer == "check,OK") {
            for (hx::test::AccessibleItem const& item : items)
                if (item.role == "check box")
                    desktop().click(item);
            press(items, "OK");
        } else {
            press(items, c.answer);
        }
        EXPECT_TRUE(gone(c.title));
        EXPECT_EQ(answers(), c.answers);
    }
}

TEST_F(DialogKinds, TypedInputIsAnswered)
{
    open("input");
    std::string const id = window("Eingabe");
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(desktop().activate(id));
    ASSERT_TRUE(desktop().key("ctrl+a"));
    typeInto("Eingabe", "Eva & <Adam>");
    press("Eingabe", "OK");
    EXPECT_TRUE(gone("Eingabe"));
    EXPECT_EQ(answers(), std::vector<std::string> { "input 1 0 Eva & <Adam>" });
}

TEST_F(DialogKinds, OnlyTheTimeOutRunsWhenNobodyAnswers)
{
    open("timeout\t1500");
    std::vector<hx::test::AccessibleItem> const items = read("Frage mit Frist");
    EXPECT_EQ(texts(items, "push button"), (std::vector<std::string> { "Ja", "Nein" }));
    ASSERT_TRUE(mStage->awaitLine("timeout", 20000));
    EXPECT_TRUE(gone("Frage mit Frist")) << "wmctrl -l still lists the window";
    EXPECT_EQ(answers(), std::vector<std::string> { "timeout" });
}

TEST_F(DialogKinds, ProgressAtItsMaximumClosesSilently)
{
    open("progress");
    ASSERT_FALSE(read("Fortschritt").empty());
    open("progressSet\t9");
    EXPECT_FALSE(window("Fortschritt").empty());
    open("progressSet\t10");
    EXPECT_TRUE(gone("Fortschritt"));
    EXPECT_EQ(answers(), std::vector<std::string> {});
}

TEST_F(DialogKinds, PasswordPromptTakesOnlyTheRightEntryAndNotTooSoon)
{
    open("password");
    std::string const title = "Passwortabfrage";
    std::vector<hx::test::AccessibleItem> items = read(title);
    EXPECT_EQ(texts(items, "label"), std::vector<std::string> { "Bitte geben Sie das Passwort ein:" });
    EXPECT_EQ(texts(items, "push button"), (std::vector<std::string> { "OK", "Abbrechen" }));
    expectGolden(title, "kind_password");
    // Entered with Return at once, without reading the window again (a wrong entry shows the
    // dialog anew, maybe elsewhere and inactive).
    auto const enter = [&](std::string const& text) {
        ASSERT_TRUE(desktop().activate(window(title)));
        ASSERT_TRUE(desktop().key("ctrl+a"));
        ASSERT_TRUE(desktop().type(text));
        ASSERT_TRUE(desktop().key("Return"));
    };

    enter("falsch");
    ASSERT_TRUE(mStage->awaitLine("tried falsch"));
    EXPECT_EQ(answers(0), std::vector<std::string> { "tried falsch" });
    // Still open, with the new text and an empty field.
    items = read(title);
    EXPECT_EQ(texts(items, "label"), std::vector<std::string> { "Das Passwort ist falsch." });
    int fields = 0;
    for (hx::test::AccessibleItem const& item : items)
        if (item.role == "password text") {
            ++fields;
            EXPECT_EQ(item.text, "");
        }
    EXPECT_EQ(fields, 1);

    // Each wrong entry doubles the wait: 1 s, 2 s, then 4 s, long enough for an entry at once to
    // come within it on a busy machine.
    hx::test::sleepMs(1100);
    enter("falsch2");
    ASSERT_TRUE(mStage->awaitLine("tried falsch2"));
    hx::test::sleepMs(2100);
    enter("falsch3");
    ASSERT_TRUE(mStage->awaitLine("tried falsch3"));
    auto const waitBegan = std::chrono::steady_clock::now();
    enter("richtig");
    ASSERT_LT(std::chrono::steady_clock::now() - waitBegan, std::chrono::milliseconds(3500))
        << "the entry came too late to fall within the wait";
    EXPECT_EQ(answers(), (std::vector<std::string> { "tried falsch2", "tried falsch3" }))
        << "an entry within the wait is not taken, not even the right one";
    EXPECT_FALSE(window(title).empty());

    std::this_thread::sleep_until(waitBegan + std::chrono::milliseconds(4100));
    enter("richtig");
    EXPECT_TRUE(gone(title));
    EXPECT_EQ(answers(), (std::vector<std::string> { "tried richtig", "verified 0" }));

    // Cancelling reports nothing.
    open("password");
    press(title, "Abbrechen");
    EXPECT_TRUE(gone(title));
    EXPECT_EQ(answers(), std::vector<std::string> {});
}

} // namespace
