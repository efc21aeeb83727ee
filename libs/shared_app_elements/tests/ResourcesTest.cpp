#include "SharedAppElements.h"
#include "desktopsharing_views/QTmWidgetCursors.h"

#include "hx_test/LogCapture.h"
#include "hx_test/TestSupport.h"

#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QPixmap>
#include <QResource>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace service::remote_control;

std::string const cCursorError = "failed to load cursors, forgot to call Q_INIT_RESOURCE(shared_app_elements) ?";

struct HotSpot {
    MOUSE_SHAPE_NAME shape;
    int x;
    int y;
};
HotSpot const cHotSpots[] = {
    { QX_ARROW, 2, 5 },
    { QX_IBEAM, 12, 13 },
    { QX_WAIT, 11, 11 },
    { QX_CROSS, 12, 11 },
    { QX_UPARROW, 11, 12 },
    { QX_SIZEALL, 12, 12 },
    { QX_APPSTARTING, 2, 5 },
    { QX_SIZENWSE, 12, 11 },
    { QX_SIZENESW, 11, 11 },
    { QX_SIZEWE, 12, 11 },
    { QX_SIZENS, 12, 11 },
    { QX_SIZE, 4, 4 },
    { QX_ICON, 11, 11 },
    { QX_HAND, 9, 2 },
    { QX_HELP, 2, 5 },
};

// The library's resources taken away for a scope, and given back at its end.
class WithoutLibraryResources {
public:
    WithoutLibraryResources() { app_elements::ReleaseSharedAppElements(); }
    ~WithoutLibraryResources() { app_elements::InitializeSharedAppElements(); }
    WithoutLibraryResources(WithoutLibraryResources const&) = delete;
    WithoutLibraryResources& operator=(WithoutLibraryResources const&) = delete;
};

size_t cursorErrors()
{
    size_t count = 0;
    for (auto const& [level, line] : hx::test::LogCapture::linesWithLevels())
        count += level == LogError && line.find(cCursorError) != std::string::npos;
    return count;
}

TEST(SharedResources, TheFifteenCursorsLoadWithTheirHotSpots)
{
    QTmWidgetCursors cursors;
    hx::test::LogCapture capture;
    hx::test::LogCapture::loggedBy([&] { cursors.setupCursors(); });
    EXPECT_EQ(cursorErrors(), 0u);
    for (HotSpot const& spot : cHotSpots) {
        auto const cursor = cursors.cursor(spot.shape);
        ASSERT_NE(cursor, nullptr) << spot.shape;
        EXPECT_FALSE(cursor->mPicture->isNull()) << spot.shape;
        EXPECT_EQ(cursor->mHotSpot, QPoint(spot.x, spot.y)) << spot.shape;
        EXPECT_EQ(cursor->mCursor->hotSpot(), QPoint(spot.x, spot.y)) << spot.shape;
        EXPECT_EQ(cursor->mCursor->pixmap().size(), cursor->mPicture->size()) << spot.shape;
    }
    EXPECT_EQ(cursors.cursor(QX_NONE), nullptr);

    // The first entry of a shape stays.
    cursors.add(QX_ARROW, 0, 0);
    EXPECT_EQ(cursors.cursor(QX_ARROW)->mHotSpot, QPoint(2, 5));
}

TEST(SharedResources, AMissingCursorPictureLogsOnceAndTheOthersLoad)
{
    WithoutLibraryResources without;
    ASSERT_FALSE(QFile::exists(":/shared_app_elements/res/QX_ARROW.png"));
    ASSERT_TRUE(QResource::registerResource(HX_CURSORS_BUT_ONE));
    QTmWidgetCursors cursors;
    hx::test::LogCapture capture;
    hx::test::LogCapture::loggedBy([&] { cursors.setupCursors(); });
    QResource::unregisterResource(HX_CURSORS_BUT_ONE);
    EXPECT_EQ(cursorErrors(), 1u);
    for (HotSpot const& spot : cHotSpots) {
        auto const cursor = cursors.cursor(spot.shape);
        ASSERT_NE(cursor, nullptr) << spot.shape;
        EXPECT_EQ(cursor->mPicture->isNull(), spot.shape == QX_HAND) << spot.shape;
    }
}

TEST(SharedResources, SettingUpTwiceKeepsOneRegistration)
{
    char const* const arrow = ":/shared_app_elements/res/QX_ARROW.png";
    ASSERT_TRUE(QFile::exists(arrow)) << "registered when the program was loaded";
    EXPECT_TRUE(app_elements::InitializeSharedAppElements());
    EXPECT_TRUE(app_elements::InitializeSharedAppElements());
    {
        WithoutLibraryResources without;
        EXPECT_FALSE(QFile::exists(arrow)) << "one release takes the one registration away";
    }
    EXPECT_TRUE(QFile::exists(arrow));
}

TEST(SharedResources, DialogPicturesAndFonts)
{
    for (char const* name : { "label_error", "label_warning", "label_question", "label_security", "label_info" }) {
        QPixmap const picture(QString(":/shared_app_elements/res/") + name + ".png");
        EXPECT_FALSE(picture.isNull()) << name;
    }
    struct Font {
        char const* resource;
        char const* file;
    };
    // Carried for the views that show them, drawn by res/draw-images.sh.
    struct Picture {
        char const* path;
        int size;
    } const pictures[] = {
        { ":/shared_app_elements/res/icon.showing.mouse.png", 16 },
        { ":/shared_app_elements/close_small_up.png", 12 },
        { ":/shared_app_elements/close_small_down.png", 12 },
        { ":/shared_app_elements/rkf_up.png", 24 },
        { ":/shared_app_elements/rkf_down.png", 24 },
        { ":/shared_app_elements/rkf_down_disabled.png", 24 },
        { ":/shared_app_elements/rkf_disabled.png", 24 },
    };
    for (Picture const& picture : pictures) {
        QPixmap const loaded(picture.path);
        EXPECT_EQ(loaded.size(), QSize(picture.size, picture.size)) << picture.path;
        EXPECT_TRUE(loaded.hasAlphaChannel()) << picture.path;
    }
    Font const fonts[] = {
        { ":/fonts/Interstate-Light2.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" },
        { ":/fonts/Interstate-Bold2.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" },
    };
    for (Font const& font : fonts) {
        QFile compiled(font.resource);
        ASSERT_TRUE(compiled.open(QIODevice::ReadOnly)) << font.resource;
        QByteArray const bytes = compiled.readAll();
        EXPECT_TRUE(bytes.toStdString() == hx::test::readFile(font.file)) << font.resource << " is " << font.file;
    }
}

TEST(SharedResources, TheStyleSheetsFontNamesShowDejaVuSans)
{
    for (char const* name : { "Interstate", "Interstate-Light", "Interstate-Bold", "Interstate Italic" }) {
        EXPECT_EQ(QFont::substitute(name).toLower().toStdString(), "dejavu sans") << name;
        EXPECT_EQ(QFontInfo(QFont(name, 12)).family().toStdString(), "DejaVu Sans") << name;
    }
}

} // namespace
