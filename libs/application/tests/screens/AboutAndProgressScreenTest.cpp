// The about boxes and the two progress windows as a person reads them: the role's name and the
// running program's version, each progress window's title and text, the product switch's bar
// showing whole percents, "Abbrechen" reaching the owner once.
#include "DialogStage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using application::test::desktop;
using application::test::DialogScreen;

class AboutBoxes : public DialogScreen { };
class ProgressWindows : public DialogScreen { };

TEST_F(AboutBoxes, RoleAndVersionAreShown)
{
    struct Case {
        std::string command;
        std::string version;
        std::string text;
    };
    std::vector<Case> const cases {
        { "about\trh", "15.2.3.4", "tavolux Rezevi-Zara\nVersion 15.2.3.4" },
        { "about\tadhoc", "15.2", "tavolux Riduve-Rozav\nVersion 15.2.0.0" },
        { "about\tadhoc", "0", "tavolux Riduve-Rozav\nVersion *" },
    };
    bool pictured = false;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh stage each time: the program's version is read once.
        startStage();
        // Must come before the box is opened, since a version set after the first reading would no
        // longer reach the text.
        open("version\t" + c.version);
        open(c.command);
        std::vector<hx::test::AccessibleItem> const items = read("Über tavolux");
        EXPECT_EQ(texts(items, "label"), std::vector<std::string> { c.text });
        EXPECT_EQ(texts(items, "push button"), std::vector<std::string> { "OK" });
        if (!pictured) {
            expectGolden("Über tavolux", "about_rh");
            pictured = true;
        }
        press(items, "OK");
        EXPECT_TRUE(gone("Über tavolux"));
    }
}

TEST_F(ProgressWindows, TitlesTextsAndCancel)
{
    struct Case {
        std::string command;
        std::string title;
        std::string text;
        std::string golden;
    };
    std::vector<Case> const cases {
        { "install", "Installation des Dazedo-Dazar", "Erforderliche Daten werden geladen ...", "progress_install" },
        { "switch", "Nachladen notwendiger Komponenten",
            "Fehlende Softwarekomponenten werden nachgeladen. Um den Start der nächsten Fernwartung zu verkürzen, "
            "empfehlen wir die Verwendung der passenden Version.",
            "progress_switch" },
    };
    // Both windows run on the same stage, so the first must be gone and its answer taken before
    // the second is opened.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        open(c.command);
        std::vector<hx::test::AccessibleItem> const items = read(c.title);
        EXPECT_EQ(texts(items, "label"), std::vector<std::string> { c.text });
        EXPECT_EQ(texts(items, "push button"), std::vector<std::string> { "Abbrechen" });
        expectGolden(c.title, c.golden);
        press(items, "Abbrechen");
        EXPECT_TRUE(gone(c.title));
        // The whole list is compared, so a cancel reported twice would fail here as surely as one
        // not reported.
        EXPECT_EQ(answers(), std::vector<std::string> { "cancelled" });
    }
}

TEST_F(ProgressWindows, ProductSwitchShowsWholePercentsAndEndsAtHundred)
{
    std::string const title = "Nachladen notwendiger Komponenten";
    open("switch");
    // The fraction is cut off, not rounded: 49.9 shows as 49, where rounding would give 50.
    open("switchValue\t49.9");
    std::vector<std::string> bars;
    for (hx::test::AccessibleItem const& item : read(title))
        if (item.role == "progress bar")
            bars.push_back(item.text);
    // Comparing the collected list also checks that the window has exactly one progress bar.
    EXPECT_EQ(bars, std::vector<std::string> { "49" });
    // Reaching 100 closes the window without a click, and the empty answers below show that this
    // end is not reported as a cancel.
    open("switchValue\t100");
    EXPECT_TRUE(gone(title));
    EXPECT_EQ(answers(), std::vector<std::string> {});
}

} // namespace
