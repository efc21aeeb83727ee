// Each kind of styled dialog as a person meets it: its title, text and buttons read through
// AT-SPI, its picture against its golden, answered with a click or Escape; each answer runs its
// callback once and the window goes.
#include "DialogStage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <set>
#include <sstream>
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
        if (pictured.insert(c.command).second) {
            expectGolden(c.title, "kind_" + c.command);
            // Not resized by hand: no resize handle below, so the frame's bottom is as thin as its sides.
            std::vector<int> const frame = desktop().frameExtents(window(c.title));
            ASSERT_EQ(frame.size(), 4u);
            EXPECT_EQ(frame[3], frame[0]) << "a resize handle under the buttons";
            hx::test::expectInFront(desktop(), window(c.title), c.title);
        }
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

// The time-out is longer than reading the window may take on a loaded machine.
TEST_F(DialogKinds, OnlyTheTimeOutRunsWhenNobodyAnswers)
{
    open("timeout\t20000");
    std::vector<hx::test::AccessibleItem> const items = read("Frage mit Frist");
    EXPECT_EQ(texts(items, "push button"), (std::vector<std::string> { "Ja", "Nein" }));
    ASSERT_TRUE(mStage->awaitLine("timeout", 60000));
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

// What the stage said of the password prompt: each Return that reached its field with when its
// handling began and ended, each entry it checked with when, and every other line.
struct PromptLines {
    struct Entry {
        long long began = 0;
        long long ended = 0;
    };
    struct Check {
        long long at = 0;
        std::string text;
    };
    std::vector<Entry> entered;
    std::vector<Check> tried;
    std::vector<std::string> others;

    std::vector<std::string> triedTexts() const
    {
        std::vector<std::string> texts;
        for (Check const& check : tried)
            texts.push_back(check.text);
        return texts;
    }
};

PromptLines promptLines(std::vector<std::string> const& lines)
{
    PromptLines parsed;
    for (std::string const& line : lines) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "entered") {
            PromptLines::Entry entry;
            words >> entry.began >> entry.ended;
            parsed.entered.push_back(entry);
        } else if (kind == "tried") {
            PromptLines::Check check;
            words >> check.at;
            words.get();
            std::getline(words, check.text);
            parsed.tried.push_back(check);
        } else {
            parsed.others.push_back(line);
        }
    }
    return parsed;
}

class PasswordPromptScreen : public DialogScreen {
protected:
    static constexpr char const* cTitle = "Passwortabfrage";

    // Waits until the stage has checked `count` entries, or said `count` Returns reached the field.
    bool awaitTried(size_t count) const
    {
        return hx::test::eventually([&] { return promptLines(mStage->pending()).tried.size() >= count; }, 30000);
    }
    bool awaitEntered(size_t count) const
    {
        return hx::test::eventually([&] { return promptLines(mStage->pending()).entered.size() >= count; }, 30000);
    }
    // Still open, with the wrong-entry text.
    static void expectOpenAfterAWrongEntry()
    {
        std::vector<hx::test::AccessibleItem> const items = read(cTitle);
        EXPECT_EQ(texts(items, "label"), std::vector<std::string> { "Das Passwort ist falsch." });
    }
};

TEST_F(PasswordPromptScreen, TakesOnlyTheRightEntryAndNotTooSoon)
{
    open("password");
    std::string const title = cTitle;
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
    ASSERT_TRUE(awaitTried(1));
    PromptLines lines = promptLines(answers(0));
    EXPECT_EQ(lines.triedTexts(), std::vector<std::string> { "falsch" });
    EXPECT_EQ(lines.others, std::vector<std::string> {});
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
    ASSERT_TRUE(awaitTried(1));
    hx::test::sleepMs(2100);
    enter("falsch3");
    ASSERT_TRUE(awaitTried(2));
    long long const thirdChecked = promptLines(mStage->pending()).tried.back().at;
    enter("richtig");
    // When the right entry came is read on the stage's clock, not here: under load the keys take
    // seconds to arrive, and only the moment the prompt met them decides.
    auto const cameAfterTheCheck = [&](PromptLines const& said) -> PromptLines::Entry const* {
        for (PromptLines::Entry const& entry : said.entered)
            if (entry.began > thirdChecked)
                return &entry;
        return nullptr;
    };
    ASSERT_TRUE(
        hx::test::eventually([&] { return cameAfterTheCheck(promptLines(mStage->pending())) != nullptr; }, 30000))
        << "the right entry never reached the field";
    lines = promptLines(answers());
    PromptLines::Entry const* const right = cameAfterTheCheck(lines);
    ASSERT_NE(right, nullptr);
    // The 4 s wait began after the third Return's handling began and by its check.
    long long thirdCame = thirdChecked;
    for (PromptLines::Entry const& entry : lines.entered)
        if (entry.began <= thirdChecked && thirdChecked <= entry.ended)
            thirdCame = entry.began;
    bool const taken = lines.tried.size() == 3;
    std::cout << "right entry " << (right->began - thirdChecked) / 1000 << " ms after the third was checked, "
              << (taken ? "taken" : "not taken") << "\n";
    if (taken) {
        // Only a stage too slow to meet the entry within 4 s gets here.
        EXPECT_EQ(lines.triedTexts(), (std::vector<std::string> { "falsch2", "falsch3", "richtig" }));
        EXPECT_GE(lines.tried.back().at - thirdCame, 4000000) << "an entry within the wait is taken";
        EXPECT_TRUE(gone(title));
        EXPECT_EQ(promptLines(answers()).others, std::vector<std::string> { "verified 0" });
    } else {
        EXPECT_LT(right->began - thirdChecked, 4000000) << "not taken though the wait was over";
        EXPECT_EQ(lines.triedTexts(), (std::vector<std::string> { "falsch2", "falsch3" }));
        EXPECT_EQ(lines.others, std::vector<std::string> {});
        EXPECT_FALSE(window(title).empty());

        // The stage's clock is the machine's monotonic clock, the same as this process's.
        std::this_thread::sleep_until(
            std::chrono::steady_clock::time_point(std::chrono::microseconds(thirdChecked + 4100000)));
        enter("richtig");
        EXPECT_TRUE(gone(title));
        lines = promptLines(answers());
        EXPECT_EQ(lines.triedTexts(), std::vector<std::string> { "richtig" });
        EXPECT_EQ(lines.others, std::vector<std::string> { "verified 0" });
    }

    // Cancelling reports nothing.
    open("password");
    press(title, "Abbrechen");
    EXPECT_TRUE(gone(title));
    EXPECT_EQ(answers(), std::vector<std::string> {});
}

// Two wrong entries typed in one xdotool run, the second right after the first. Whether the second
// is taken depends only on when the prompt met it, which the stage's clock tells: within the second
// after the first was checked it is not, after that it is. The test asserts the outcome for the
// case it got; only a stage too slow to handle one entry in a second gets the other.
TEST_F(PasswordPromptScreen, SecondEntryWithinTheFirstSecondIsNotTaken)
{
    open("password");
    ASSERT_FALSE(read(cTitle).empty());
    ASSERT_TRUE(desktop().activate(window(cTitle)));
    // One key command: xdotool's type takes the rest of its line as text, so nothing can follow it.
    std::vector<std::string> steps { "key", "--clearmodifiers", "--delay", "0", "ctrl+a" };
    for (std::string const& entry : { std::string("falsch"), std::string("schnell") }) {
        for (char const letter : entry)
            steps.emplace_back(1, letter);
        steps.emplace_back("Return");
    }
    // Typed while the stage is paused, all keys reach the dialog before it handles the first
    // Return, which hides and shows it again: typed while it is away, they would go elsewhere.
    ASSERT_TRUE(mStage->pause());
    bool const typed = desktop().inOneRun(steps);
    ASSERT_TRUE(mStage->resume());
    ASSERT_TRUE(typed);
    if (!awaitEntered(2)) {
        std::string said;
        for (std::string const& line : mStage->pending())
            said += line + "\n";
        FAIL() << "the second Return never reached the field; the stage said:\n" << said;
    }
    PromptLines const lines = promptLines(answers());
    ASSERT_EQ(lines.entered.size(), 2u);
    ASSERT_FALSE(lines.tried.empty());
    EXPECT_EQ(lines.tried.front().text, "falsch");
    EXPECT_EQ(lines.others, std::vector<std::string> {});

    // The wait began after the first Return's handling began and by the first check; the second
    // entry was met after its Return's handling began and, where it was checked, by its check.
    long long const waitBeganAfter = lines.entered[0].began;
    long long const waitBeganBy = lines.tried.front().at;
    long long const secondCame = lines.entered[1].began;
    bool const taken = lines.tried.size() == 2;
    std::cout << "second entry " << (secondCame - waitBeganBy) / 1000 << " ms after the first was checked, "
              << (taken ? "taken" : "not taken") << "\n";
    if (taken) {
        EXPECT_EQ(lines.tried.back().text, "schnell");
        EXPECT_GE(lines.tried.back().at - waitBeganAfter, 1000000) << "taken within the first wait";
    } else {
        EXPECT_LT(secondCame - waitBeganBy, 1000000) << "not taken though the wait was over";
        EXPECT_EQ(lines.tried.size(), 1u);
    }
    expectOpenAfterAWrongEntry();
}

} // namespace
