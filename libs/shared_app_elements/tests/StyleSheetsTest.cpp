#include "UiToolsStyle.h"

#include "XcbSession.h"

#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"

#include <QCheckBox>
#include <QColor>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

TEST(StyleSheetColours, EditsOfTheSheet)
{
    QColor const colour(1, 22, 133);
    using Edit = std::function<void(QWidget*)>;
    Edit const background = [&](QWidget* w) { tools::setBackgroundColorByPalette(w, colour); };
    Edit const text = [&](QWidget* w) { tools::setTextColorByPalette(w, colour); };
    Edit const border = [&](QWidget* w) { tools::setBorderColorByPalette(w, colour); };
    Edit const replaceBackground = [](QWidget* w) { tools::replaceBGColorInStyleSheet(w, "blue"); };
    Edit const replaceAny = [](QWidget* w) { tools::replaceColorInStyleSheet(w, "blue"); };
    struct Row {
        char const* what;
        Edit edit;
        char const* before;
        char const* after;
    };
    Row const rows[] = {
        { "the background entry gets the colour, its blank goes", background, "background-color: red;",
            "background-color:rgb(1,22,133);" },
        { "without an entry it goes in front, then an empty declaration", background, "color: red;",
            "background-color:rgb(1,22,133);;color: red;" },
        { "on an empty sheet", background, "", "background-color:rgb(1,22,133);;" },
        { "indentation before the key stays", background, "border: 1px;\n  background-color: #fff; color: red",
            "border: 1px;\n  background-color:rgb(1,22,133); color: red" },
        { "only the first entry changes", background, "background-color: red; background-color: green;",
            "background-color:rgb(1,22,133); background-color: green;" },
        { "the text colour leaves the background entry alone", text, "background-color: red; color: black;",
            "background-color: red; color:rgb(1,22,133);" },
        { "a text colour without entry goes in front", text, "background-color: red;",
            "color:rgb(1,22,133);;background-color: red;" },
        { "a key is compared in its case", text, "Color: red;", "color:rgb(1,22,133);;Color: red;" },
        { "the border colour", border, "border: 1px solid; border-color: red;",
            "border: 1px solid; border-color:rgb(1,22,133);" },
        { "replacing the background value", replaceBackground, "color: red; background-color: red; x: y;",
            "color: red; background-color:blue; x: y;" },
        { "replacing without a background entry changes nothing", replaceBackground, "color: red;", "color: red;" },
        { "replacing a colour takes the first color: even inside background-color:", replaceAny,
            "background-color: red; color: red;", "background-color:blue; color: red;" },
        { "replacing a colour up to the end without a semicolon", replaceAny, "color: red", "color:blue" },
    };
    for (Row const& row : rows) {
        QWidget widget;
        widget.setStyleSheet(row.before);
        row.edit(&widget);
        EXPECT_EQ(widget.styleSheet().toStdString(), row.after) << row.what;
    }
}

TEST(StyleSheetColours, ReadingTheBackgroundColour)
{
    struct Row {
        char const* sheet;
        bool valid;
        QColor colour;
    };
    Row const rows[] = {
        { "color: red; background-color: rgb(57,58,66);", true, QColor(57, 58, 66) },
        { "background-color: rgb( 1, 2 ,3 , 40); border: none", true, QColor(1, 2, 3) },
        { "border: none; color: rgb(9,9,9)", false, {} },
        { "background-color: red;", false, {} },
        { "background-color: rgb(1,x,3);", false, {} },
        { "", false, {} },
    };
    for (Row const& row : rows) {
        QWidget widget;
        widget.setStyleSheet(row.sheet);
        QColor const read = tools::getBackgroundColorFromStyleSheet(&widget);
        EXPECT_EQ(read.isValid(), row.valid) << row.sheet;
        if (row.valid) {
            EXPECT_EQ(read, row.colour) << row.sheet;
            EXPECT_EQ(read.alpha(), 255) << row.sheet;
        }
    }
}

TEST(StyleSheetResources, ScrollBarSheetsNameTheirBar)
{
    QScrollBar bar(Qt::Vertical);
    tools::setStylesheetForScrollbar(&bar, "chatHistoryBar");
    std::string const sheet = bar.styleSheet().toStdString();
    EXPECT_EQ(bar.objectName().toStdString(), "chatHistoryBar");
    EXPECT_EQ(hx::test::occurrences(sheet, "chatRecordVerticalScrollBar"), 0u);
    EXPECT_EQ(hx::test::occurrences(sheet, "#chatHistoryBar"), 7u);
    EXPECT_EQ(hx::test::occurrences(sheet, "QScrollBar::down-arrow:vertical"), 1u) << "written with the class, kept";
    EXPECT_EQ(hx::test::occurrences(sheet, "QScrollBar::sub-page:vertical"), 1u);

    QScrollBar input(Qt::Vertical);
    tools::setStylesheetForScrollbarInTextInput(&input, "textInputBar");
    EXPECT_EQ(hx::test::occurrences(input.styleSheet().toStdString(), "#textInputBar"), 9u);
    EXPECT_NE(input.styleSheet(), bar.styleSheet());

    QCheckBox box;
    tools::setStylesheetForCheckBox(&box);
    EXPECT_NE(box.styleSheet().toStdString().find("QCheckBox::indicator"), std::string::npos);
}

TEST(StyleSheetResources, AMissingSheetChangesNothingButTheName)
{
    QMenu menu;
    menu.setStyleSheet("QMenu { color: red; }");
    tools::setStylesheetForMenu(&menu);
    EXPECT_EQ(menu.styleSheet().toStdString(), "QMenu { color: red; }") << "no context-menu sheet among the resources";
    EXPECT_EQ(menu.font().pixelSize(), 14);

    QRadioButton radio;
    radio.setStyleSheet("x");
    tools::setStylesheetForRadioButton(&radio);
    EXPECT_EQ(radio.styleSheet().toStdString(), "x") << "the tests' resources hold no radio-button sheet";
}

TEST(WidgetLook, PixelSizesAndScaledPictures)
{
    QLabel label;
    QFont font("DejaVu Sans", 11);
    font.setBold(true);
    label.setFont(font);
    tools::setPixelSizeTo(&label, 17);
    EXPECT_EQ(label.font().pixelSize(), 17);
    EXPECT_TRUE(label.font().bold()) << "a copy of its own font";

    QPixmap wide(200, 100);
    wide.fill(Qt::red);
    label.resize(50, 50);
    tools::assignScaled(&label, &wide);
    EXPECT_EQ(label.pixmap().size(), QSize(50, 25)) << "no picture yet: the label's size, aspect kept";
    QPixmap tall(30, 120);
    tall.fill(Qt::blue);
    tools::assignScaled(&label, &tall);
    EXPECT_EQ(label.pixmap().size(), QSize(6, 25)) << "the shown picture's size, aspect kept";
}

TEST(Geometry, RectanglesAndPoints)
{
    EXPECT_EQ(tools::translate(QRect(1, 2, 3, 4), QPoint(10, -2)), QRect(11, 0, 3, 4));
    EXPECT_EQ(tools::enlarge(QRect(10, 10, 5, 5), 2), QRect(8, 8, 9, 9));
    EXPECT_EQ(tools::negate(QPoint(3, -4)), QPoint(-3, 4));
    EXPECT_EQ(tools::manhattanDistance(QPoint(1, 1), QPoint(4, -3)), 7);
    struct Row {
        QPoint p;
        QPoint a;
        QPoint b;
        QPoint nearest;
    };
    Row const rows[] = {
        { QPoint(0, 0), QPoint(1, 1), QPoint(3, 0), QPoint(1, 1) },
        { QPoint(0, 0), QPoint(2, 1), QPoint(1, 2), QPoint(1, 2) }, // a tie: the second
        { QPoint(5, 5), QPoint(9, 9), QPoint(5, 6), QPoint(5, 6) },
    };
    for (Row const& row : rows)
        EXPECT_EQ(tools::selectNearest(row.p, row.a, row.b), row.nearest);
}

TEST(Geometry, TheOffscreenMonitor)
{
    std::vector<QRect> const screens = tools::monitors();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(tools::monitorRgn(), QRegion(screens[0]));
    EXPECT_EQ(tools::virtualScreen(), screens[0]);
    QWidget widget;
    widget.resize(100, 100);
    EXPECT_EQ(tools::showingMonitorOf(&widget), 0);
    tools::showFullScreenOn(1, &widget);
    EXPECT_FALSE(widget.isVisible()) << "no screen number 1";
}

// Two monitors side by side, as xrandr sets them on the virtual X server.
TEST(Geometry, TwoMonitorsOnTheXServer)
{
    app_elements::test::XcbSession session("2000x600x24");
    ASSERT_FALSE(session.display().empty());
    hx::test::ScopedEnv display("DISPLAY", session.display().c_str());
    // The first monitor takes the screen's one output, so the second has no output of its own.
    for (char const* command :
        { "xrandr --setmonitor A 1000/260x600/160+0+0 screen", "xrandr --setmonitor B 1000/260x600/160+1000+0 none" }) {
        auto const done = hx::test::runTool(hx::test::words(command), { .errorsToOut = true });
        ASSERT_EQ(done.status, 0) << command << ": " << done.out;
    }
    session.run("Geometry", "TwoMonitors");
}

// Run by the test above in a process of its own on that display.
TEST(Geometry, DISABLED_TwoMonitors)
{
    QRect const left(0, 0, 1000, 600);
    QRect const right(1000, 0, 1000, 600);
    ASSERT_EQ(tools::monitors(), (std::vector<QRect> { left, right }));
    EXPECT_EQ(tools::monitorRgn(), QRegion(0, 0, 2000, 600));
    EXPECT_EQ(tools::virtualScreen(), QRect(0, 0, 2000, 600));

    // The widget's rectangle starts where mapToGlobal puts its position: for a window, at twice
    // its position. A 200 by 100 window at 450 spans 900 to 1100.
    struct Row {
        QPoint at;
        int monitor;
    };
    Row const rows[] = {
        { QPoint(100, 50), 0 }, { QPoint(440, 0), 0 }, // 120 columns on the left, 80 on the right
        { QPoint(450, 0), 1 }, // equal parts: the later monitor
        { QPoint(460, 0), 1 }, { QPoint(700, 100), 1 }, { QPoint(1200, 400), 1 }, // on no monitor: the last
    };
    QWidget window;
    window.resize(200, 100);
    for (Row const& row : rows) {
        window.move(row.at);
        EXPECT_EQ(tools::showingMonitorOf(&window), row.monitor) << row.at.x() << "," << row.at.y();
    }

    tools::showFullScreenOn(1, &window);
    EXPECT_TRUE(window.isFullScreen());
    EXPECT_EQ(window.geometry(), right);
}

TEST(Geometry, DebuggingLinesGoToTheirFile)
{
    hx::test::TempDir folder;
    // The file is the process's, opened by its first line: a process of its own.
    EXPECT_EXIT(
        {
            std::filesystem::current_path(folder.path());
            QRect rect(1, 2, 30, 40);
            tools::printText("start");
            tools::printRect("rect", &rect);
            tools::printSize("size", QSize(5, 6));
            tools::printPos("pos", QPoint(-7, 8));
            tools::printWidgetGeom("none", nullptr);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(hx::test::readFile(folder.path() / "protokoll_rects.txt"),
        "start\r\nrect : x=1 y=2 w=30 h=40\r\nsize w=5 h=6\r\npos x=-7 y=8\r\nnone\r\n");
    EXPECT_EQ(hx::test::modeOf(folder.path() / "protokoll_rects.txt") & 077u, 0u) << "others read nothing of it";
}

} // namespace
