// A support request's chat as the person at this computer meets it (stage/ChatStage.cpp): the
// placeholder, its italics and the tool tips read through AT-SPI; the other side's postings
// grouped into blocks, shown literally, counted, and read five seconds after the pointer came into
// the view; the emoticon chooser; typing and Return; copying to the clipboard; the view against
// its golden; the request's history beside it with the emoticons' codes as typed.
#include "DialogStage.h"

#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using application::test::desktop;
using application::test::DialogScreen;
using hx::test::AccessibleItem;

constexpr char const* cChatTitle = "Chat";

class ChatScreen : public DialogScreen {
protected:
    void SetUp() override
    {
        HX_UI_READY(desktop().problem());
        HX_UI_READY(desktop().reachable(HX_CHAT_STAGE));
        mStage = desktop().start({ HX_CHAT_STAGE });
        ASSERT_NE(mStage, nullptr);
        ASSERT_TRUE(mStage->awaitLine("ready")) << "the chat stage did not start";
        ASSERT_FALSE(window(cChatTitle).empty());
    }

    // Sends a posting of the other side and waits until the stage showed it; what the stage said
    // stays for awaitLine.
    void peer(std::string const& author, std::string const& time, std::string const& text)
    {
        post("peer", author, time, text);
    }
    // The same into the request's history, which the stage shows in a window "Verlauf".
    void history(std::string const& author, std::string const& time, std::string const& text)
    {
        post("history", author, time, text);
    }
    void post(std::string const& command, std::string const& author, std::string const& time, std::string const& text)
    {
        ASSERT_TRUE(mStage->send(command + "\t" + author + "\t" + time + "\t" + text));
        ++mCommands;
        ASSERT_TRUE(hx::test::eventually(
            [&] {
                std::vector<std::string> const lines = mStage->pending();
                return std::count(lines.begin(), lines.end(), "shown") == mCommands;
            },
            10000));
    }
    // Everything of the stage that AT-SPI reads, once the chat's input is there.
    static std::vector<AccessibleItem> readAll()
    {
        std::vector<AccessibleItem> items;
        hx::test::eventually(
            [&] {
                items = desktop().accessible("chat_stage");
                return std::any_of(items.begin(), items.end(), [](auto const& i) { return i.role == "text"; });
            },
            15000);
        return items;
    }
    static AccessibleItem const* find(
        std::vector<AccessibleItem> const& items, std::string const& role, std::string const& description)
    {
        for (AccessibleItem const& item : items)
            if (item.role == role && item.description == description && item.showing)
                return &item;
        return nullptr;
    }
    static AccessibleItem const* labelNamed(std::vector<AccessibleItem> const& items, std::string const& name)
    {
        for (AccessibleItem const& item : items)
            if (item.role == "label" && item.name == name && item.showing)
                return &item;
        return nullptr;
    }
    // The chat input, the one editable text.
    static AccessibleItem input(std::vector<AccessibleItem> const& items)
    {
        for (AccessibleItem const& item : items)
            if (item.role == "text" && item.showing)
                return item;
        return {};
    }
    // The window's content, whose name is the window's title.
    static AccessibleItem frameOf(std::vector<AccessibleItem> const& items, std::string const& title = cChatTitle)
    {
        for (AccessibleItem const& item : items)
            if (item.role == "filler" && item.name == title)
                return item;
        return {};
    }
    static bool inside(AccessibleItem const& item, AccessibleItem const& frame)
    {
        return item.x >= frame.x && item.y >= frame.y && item.x + item.width <= frame.x + frame.width
            && item.y + item.height <= frame.y + frame.height;
    }
    // The texts of the message views (read as labels holding a text), top to bottom; with a
    // window's title only those in that window.
    static std::vector<std::string> messages(std::vector<AccessibleItem> const& items, std::string const& title = {})
    {
        AccessibleItem const frame = title.empty() ? AccessibleItem {} : frameOf(items, title);
        std::vector<AccessibleItem> views;
        for (AccessibleItem const& item : items)
            if (item.role == "label" && item.name.empty() && !item.text.empty() && item.showing
                && (title.empty() || inside(item, frame)))
                views.push_back(item);
        std::sort(views.begin(), views.end(), [](auto const& a, auto const& b) { return a.y < b.y; });
        std::vector<std::string> texts;
        for (AccessibleItem const& view : views)
            texts.push_back(view.text);
        return texts;
    }
    // Every item with its tool tip, for a failure's message.
    static std::string withTips(std::vector<AccessibleItem> const& items)
    {
        std::string lines;
        for (AccessibleItem const& item : items)
            lines += item.window + " | " + item.role + " \"" + item.name + "\" [" + item.description + "] "
                + std::to_string(item.x) + "," + std::to_string(item.y) + " " + std::to_string(item.width) + "x"
                + std::to_string(item.height) + " \"" + item.text + "\" {" + item.textAttributes + "}\n";
        return lines;
    }
    // Whether the window's picture holds a pixel of `colour` ("#FF9900") inside the item.
    static bool drawnIn(std::filesystem::path const& shot, AccessibleItem const& window, AccessibleItem const& item,
        std::string const& colour)
    {
        std::string const crop = std::to_string(item.width) + "x" + std::to_string(item.height) + "+"
            + std::to_string(item.x - window.x) + "+" + std::to_string(item.y - window.y);
        hx::test::ToolResult const colours = hx::test::runTool(
            { "convert", shot.string(), "-crop", crop, "+repage", "-format", "%c", "histogram:info:-" });
        return colours.out.find(colour) != std::string::npos;
    }
    // Where the picture is drawn in the screen picture, to within a rounding of its colours; false
    // when it is nowhere.
    static bool findPicture(std::filesystem::path const& screen, std::filesystem::path const& picture, int& x, int& y)
    {
        hx::test::ToolResult const search
            = hx::test::runTool({ "compare", "-metric", "AE", "-fuzz", "5%", "-dissimilarity-threshold", "1",
                                    "-subimage-search", screen.string(), picture.string(), "null:" },
                { .errorsToOut = true });
        long differing = -1;
        return std::sscanf(search.out.c_str(), "%ld @ %d,%d", &differing, &x, &y) == 3 && differing == 0;
    }
    // The emoticon's picture on a background, as the screen shows it.
    static std::filesystem::path emoticonOn(std::string const& image, std::string const& background)
    {
        std::filesystem::path const flat = keptFolder() / (image + "_on_" + background.substr(1) + ".png");
        hx::test::runTool({ "convert", std::string(HX_TEST_SOURCE_DIR) + "/../../res/emoticon/" + image, "-background",
            background, "-flatten", flat.string() });
        return flat;
    }
    static std::filesystem::path keptFolder()
    {
        std::filesystem::path const kept = hx::test::keptScreensFolder();
        std::filesystem::create_directories(kept);
        return kept;
    }
    // Whether the text's first character has the attribute ("style:italic"), as a screen reader
    // reads the font.
    static bool hasAttribute(AccessibleItem const& item, std::string const& attribute)
    {
        std::string const all = ";" + item.textAttributes + ";";
        return all.find(";" + attribute + ";") != std::string::npos;
    }
    // Moves the pointer to the point, without a click.
    static bool pointTo(int x, int y)
    {
        return desktop().inOneRun({ "mousemove", std::to_string(x), std::to_string(y) });
    }

    long mCommands = 0;
};

TEST_F(ChatScreen, PlaceholderAndToolTipsReadAsWritten)
{
    std::vector<AccessibleItem> const items = readAll();
    EXPECT_EQ(input(items).text, "Geben Sie eine Nachricht ein") << withTips(items);
    EXPECT_NE(find(items, "push button", "Emoticon einfügen"), nullptr) << withTips(items);
    EXPECT_NE(find(items, "push button", "Kopiert die Chat-Daten in die Zwischenablage"), nullptr);
    ASSERT_TRUE(desktop().click(input(items)));
    EXPECT_TRUE(hx::test::eventually([&] { return input(readAll()).text.empty(); }, 10000));
}

// The placeholder is drawn in italics while the input is empty and has no focus: clicked into,
// the input is empty and what is typed is upright; emptied and left, the italic placeholder is
// back.
TEST_F(ChatScreen, ThePlaceholderIsItalicUntilTheInputHasTheFocus)
{
    std::vector<AccessibleItem> const items = readAll();
    AccessibleItem const placeholder = input(items);
    ASSERT_EQ(placeholder.text, "Geben Sie eine Nachricht ein") << withTips(items);
    EXPECT_TRUE(hasAttribute(placeholder, "style:italic")) << placeholder.textAttributes;

    ASSERT_TRUE(desktop().click(placeholder));
    ASSERT_TRUE(hx::test::eventually([&] { return input(readAll()).text.empty(); }, 10000)) << withTips(readAll());
    ASSERT_TRUE(desktop().type("Hallo"));
    AccessibleItem typed;
    ASSERT_TRUE(hx::test::eventually([&] { return (typed = input(readAll())).text == "Hallo"; }, 10000))
        << withTips(readAll());
    EXPECT_TRUE(hasAttribute(typed, "style:normal")) << typed.textAttributes;

    ASSERT_TRUE(desktop().key("ctrl+a"));
    ASSERT_TRUE(desktop().key("BackSpace"));
    ASSERT_TRUE(hx::test::eventually([&] { return input(readAll()).text.empty(); }, 10000)) << withTips(readAll());
    auto const next = std::find_if(
        items.begin(), items.end(), [](auto const& i) { return i.role == "push button" && i.name == "Weiter"; });
    ASSERT_NE(next, items.end()) << withTips(items);
    ASSERT_TRUE(desktop().click(*next));
    AccessibleItem left;
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            left = input(readAll());
            return left.text == "Geben Sie eine Nachricht ein" && hasAttribute(left, "style:italic");
        },
        10000))
        << left.text << " {" << left.textAttributes << "}";
}

TEST_F(ChatScreen, PeerPostingsAreGroupedCountedAndReadFiveSecondsAfterThePointerCameIn)
{
    // The pointer passes through the view and leaves it: new postings wait for it to come back.
    AccessibleItem const frame = frameOf(readAll());
    ASSERT_GT(frame.width, 0);
    ASSERT_TRUE(pointTo(frame.x + frame.width / 2, frame.y + frame.height / 2));
    hx::test::sleepMs(300);
    ASSERT_TRUE(desktop().parkPointer());
    hx::test::sleepMs(300);
    peer("Bob", "10:05:01", "Guten Tag (Y)");
    peer("Bob", "10:05:40", "<b>x</b>");
    peer("<i>y</i>", "10:07:00", "a &lt; b");
    ASSERT_TRUE(mStage->awaitLine("amount 3", 10000));

    std::vector<AccessibleItem> const items = readAll();
    EXPECT_EQ(messages(items), (std::vector<std::string> { "Guten Tag \xEF\xBF\xBC\xE2\x80\xA8<b>x</b>", "a < b" }))
        << withTips(items);
    std::vector<std::string> const labels = texts(items, "label");
    for (char const* shown : { "Bob", "<i>y</i>", "10:05", "10:07" })
        EXPECT_NE(std::find(labels.begin(), labels.end(), shown), labels.end()) << shown << "\n" << withTips(items);
    // Each block opens with its 2-pixel separator.
    EXPECT_EQ(
        std::count_if(items.begin(), items.end(), [](auto const& i) { return i.role == "frame" && i.height == 2; }), 2);

    std::filesystem::path const shot = keptFolder() / "chat_view_now.png";
    ASSERT_TRUE(desktop().shoot(window(cChatTitle), shot));
    AccessibleItem const* other = labelNamed(items, "Bob");
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(drawnIn(shot, frame, *other, "#FF9900"));
    // The picture of "(Y)" in the block is the emoticon's own, drawn on the block's grey.
    int x = -1;
    int y = -1;
    EXPECT_TRUE(findPicture(shot, emoticonOn("emoticon_yes.png", "#f7f7f7"), x, y));
    expectGolden(cChatTitle, "chat_view");

    mStage->take();
    mCommands = 0;
    auto const entered = std::chrono::steady_clock::now();
    ASSERT_TRUE(pointTo(frame.x + frame.width / 2, frame.y + 100));
    ASSERT_TRUE(mStage->awaitLine("amount 0", 15000));
    auto const waited
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - entered).count();
    // The read timers are Qt's coarse ones, which may fire up to 5 % early.
    EXPECT_GE(waited, 4750);
    EXPECT_LE(waited, 8000);
}

TEST_F(ChatScreen, TypedTextIsStoredEscapedAndComesBackAsOwn)
{
    ASSERT_TRUE(desktop().click(input(readAll())));
    ASSERT_TRUE(desktop().type("a < b & c"));
    ASSERT_TRUE(desktop().key("Return"));
    ASSERT_TRUE(mStage->awaitLine("stored a &lt; b &amp; c", 10000));
    EXPECT_TRUE(
        hx::test::eventually([&] { return messages(readAll()) == std::vector<std::string> { "a < b & c" }; }, 10000))
        << withTips(readAll());
    std::vector<AccessibleItem> const after = readAll();
    EXPECT_EQ(input(after).text, "");
    AccessibleItem const* own = labelNamed(after, "Sam");
    ASSERT_NE(own, nullptr) << withTips(after);
    std::filesystem::path const shot = keptFolder() / "chat_own_now.png";
    ASSERT_TRUE(desktop().shoot(window(cChatTitle), shot));
    EXPECT_TRUE(drawnIn(shot, frameOf(after), *own, "#4F4E52"));
    EXPECT_FALSE(drawnIn(shot, frameOf(after), *own, "#FF9900"));
}

TEST_F(ChatScreen, TheEmoticonInRowTwoColumnOneInsertsItsCode)
{
    std::vector<AccessibleItem> const items = readAll();
    AccessibleItem const* chooser = find(items, "push button", "Emoticon einfügen");
    ASSERT_NE(chooser, nullptr) << withTips(items);
    ASSERT_TRUE(desktop().click(*chooser));
    // The chooser is a popup, which AT-SPI does not list: its button is found by its picture, on
    // the popup's white, near the pointer.
    std::filesystem::path const screen = keptFolder() / "chat_chooser_now.png";
    int const left = chooser->x - 100;
    int const top = chooser->y - 100;
    hx::test::sleepMs(500);
    ASSERT_TRUE(desktop().shoot("root", screen));
    ASSERT_EQ(hx::test::runTool(
                  { "convert", screen.string(), "-crop", "300x300+" + std::to_string(left) + "+" + std::to_string(top),
                      "+repage", screen.string() })
                  .status,
        0);
    int x = -1;
    int y = -1;
    ASSERT_TRUE(findPicture(screen, emoticonOn("emoticon_need_help.png", "#ffffff"), x, y));
    ASSERT_TRUE(desktop().click(left + x + 7, top + y + 7));
    EXPECT_TRUE(hx::test::eventually([&] { return input(readAll()).text == "(support)"; }, 10000))
        << withTips(readAll());
}

TEST_F(ChatScreen, CopyPutsTheChatOnTheClipboard)
{
    peer("Bob", "10:05:01", "Hallo");
    peer("Eva", "10:06:00", "Tschüss :-)");
    std::vector<AccessibleItem> const items = readAll();
    AccessibleItem const* copy = find(items, "push button", "Kopiert die Chat-Daten in die Zwischenablage");
    ASSERT_NE(copy, nullptr) << withTips(items);
    ASSERT_TRUE(desktop().click(*copy));
    std::string const expected = "Bob" + std::string(37, ' ') + "Hallo\nEva" + std::string(37, ' ') + "Tschüss :-)\n";
    hx::test::ToolResult read;
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            read = desktop().run({ "xclip", "-o", "-selection", "clipboard" });
            return read.out == expected;
        },
        10000))
        << read.out;
}

// The same postings in the chat and in the history: the chat shows the emoticons' pictures (each
// an object in the text, U+FFFC), the history their codes as typed, and draws no picture.
TEST_F(ChatScreen, TheHistoryShowsEmoticonCodesAsTyped)
{
    std::string const typed = "Gut (Y) :-) (support) :-(Y)";
    peer("Bob", "10:05:01", typed);
    history("Bob", "10:05:01", typed);
    std::vector<AccessibleItem> items;
    ASSERT_TRUE(hx::test::eventually(
        [&] {
            items = readAll();
            return frameOf(items, "Verlauf").width > 0 && !messages(items, "Verlauf").empty();
        },
        15000))
        << withTips(items);
    EXPECT_EQ(messages(items, "Verlauf"), std::vector<std::string> { typed }) << withTips(items);
    std::string const object = "\xEF\xBF\xBC";
    EXPECT_EQ(messages(items, cChatTitle),
        std::vector<std::string> { "Gut " + object + " " + object + " " + object + " :-" + object })
        << withTips(items);

    // The picture the chat draws on the blocks' grey is found in the chat's window, not in the
    // history's.
    ASSERT_TRUE(desktop().parkPointer());
    std::filesystem::path const yes = emoticonOn("emoticon_yes.png", "#f7f7f7");
    int x = -1;
    int y = -1;
    for (char const* title : { cChatTitle, "Verlauf" }) {
        std::string const id = window(title);
        ASSERT_FALSE(id.empty()) << title;
        ASSERT_TRUE(desktop().activate(id)) << title;
        std::filesystem::path const shot = keptFolder() / ("chat_history_" + std::string(title) + "_now.png");
        ASSERT_TRUE(hx::test::settledShot(desktop(), id, shot)) << title;
        EXPECT_EQ(findPicture(shot, yes, x, y), title == std::string(cChatTitle)) << title << " " << x << "," << y;
    }
}

} // namespace
