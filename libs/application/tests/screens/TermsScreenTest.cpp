// The company's terms as a person reads them: the title, the company's HTML, "OK" closing the
// window; of the links in the terms only http and https ones reach the browser (xdg-open).
#include "DialogStage.h"

#include "hx_test/Processes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using application::test::desktop;
using application::test::DialogScreen;

class TermsScreen : public DialogScreen {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desktop().lend(mOpener.folder()));
        // Started after the stand-in is first on PATH, so the stage finds it.
        DialogScreen::SetUp();
    }
    hx::test::RecordingXdgOpen mOpener;
};

constexpr char cTitle[] = "Allgemeine Geschäftsbedingungen";

TEST_F(TermsScreen, OnlyWebLinksOpenAndOkCloses)
{
    // One link a line, in big letters, so that each is hit by a click on its line.
    std::string html = "<p style=\"font-size:14px\">Es gelten unsere Bedingungen.</p>";
    std::vector<std::string> const links { "file:///etc/passwd", "https://example.org/agb", "javascript:alert(1)",
        "http://example.org/alt", "smb://server/share" };
    for (std::string const& link : links)
        html += "<p style=\"font-size:24px; margin:0\"><a href=\"" + link + "\">WWWWWWWW</a></p>";
    open("terms\t" + html);
    std::vector<hx::test::AccessibleItem> const items = read(cTitle);
    EXPECT_EQ(texts(items, "push button"), std::vector<std::string> { "OK" });
    hx::test::AccessibleItem browser;
    for (hx::test::AccessibleItem const& item : items)
        if (item.text.rfind("Es gelten unsere Bedingungen.", 0) == 0)
            browser = item;
    expectGolden(cTitle, "terms");
    ASSERT_GT(browser.width, 0) << "the terms are not read:\n" << described(items);

    // The links' lines below the paragraph, 28 pixels apart in the pinned font, the first one's
    // middle 47 pixels below the browser's top.
    for (size_t i = 0; i < links.size(); ++i)
        ASSERT_TRUE(desktop().click(browser.x + 30, browser.y + 47 + int(i) * 28));
    EXPECT_TRUE(hx::test::eventually([&] { return mOpener.calls().size() >= 2; }, 10000));
    hx::test::sleepMs(500);
    EXPECT_EQ(mOpener.calls(),
        (std::vector<std::vector<std::string>> {
            { "xdg-open", "https://example.org/agb" }, { "xdg-open", "http://example.org/alt" } }));

    press(items, "OK");
    EXPECT_TRUE(gone(cTitle));
    EXPECT_EQ(answers(), std::vector<std::string> { "terms closed" });
}

} // namespace
