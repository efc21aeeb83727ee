#include "Pictures.h"

#include "UiToolsStyle.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRect>

#include <gtest/gtest.h>

#include <string>

namespace {

// A base picture without any white: dark blue with a red band and a green corner.
QPixmap badgeBase()
{
    QPixmap base(64, 64);
    base.fill(QColor(20, 40, 120));
    QPainter painter(&base);
    painter.fillRect(QRect(0, 24, 64, 16), QColor(200, 30, 30));
    painter.fillRect(QRect(40, 40, 24, 24), QColor(30, 160, 60));
    return base;
}

// Pure white pixels outside `box`, and inside it.
std::pair<int, int> whitePixels(QImage const& image, QRect const& box)
{
    int outside = 0;
    int inside = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xffffffu) != 0xffffffu)
                continue;
            (box.contains(x, y) ? inside : outside) += 1;
        }
    }
    return { outside, inside };
}

TEST(PixmapWithNumber, TrayAndChatButtonBadges)
{
    struct Configuration {
        char const* name;
        int side;
        int inset;
        QRect box; // where the number may be drawn
    };
    Configuration const configurations[] = {
        { "tray", 30, 6, QRect(6, 4, 18, 18) },
        { "chat", 20, 4, QRect(4, 2, 12, 12) },
    };
    QPixmap const base = badgeBase();
    ASSERT_EQ(whitePixels(base.toImage(), QRect()).first, 0);
    hx::test::TempDir folder;
    for (Configuration const& c : configurations) {
        SCOPED_TRACE(c.name);
        tools::PixmapWithNumber const badge(base, QSize(c.side, c.side), c.inset, 8, 99);
        EXPECT_TRUE(badge.isNull()) << "the picture itself stays null";
        QImage const plain = base.scaled(c.side, c.side, Qt::IgnoreAspectRatio, Qt::FastTransformation).toImage();
        for (int number : { 0, 99, 100 }) {
            QImage const drawn = badge.withNumber(number).toImage();
            ASSERT_EQ(drawn.size(), QSize(c.side, c.side));
            auto const [outside, inside] = whitePixels(drawn, c.box);
            EXPECT_EQ(outside, 0) << number;
            EXPECT_EQ(inside > 0, number > 0) << number;
            EXPECT_EQ(drawn == plain, number == 0) << "0 draws no number";
            app_elements::test::expectGolden(drawn, folder.path(), std::string(c.name) + "_" + std::to_string(number));
        }
        EXPECT_EQ(badge.withNumber(-5).toImage(), plain);
        EXPECT_EQ(badge.withNumber(100).toImage(), badge.withNumber(12345).toImage()) << "every count above 99 is *";
        EXPECT_NE(badge.withNumber(99).toImage(), badge.withNumber(100).toImage());
    }
}

} // namespace
