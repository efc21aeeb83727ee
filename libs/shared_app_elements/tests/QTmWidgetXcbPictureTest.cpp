// The remote-screen widget's picture as the X server holds it: on a display of the test's own
// (xcb, a process of its own), `import` of the window shows the remote pointer drawn as its
// cursor picture over the source pixels, and the shadow as the source darkened at alpha 192
// without the pointer (`compare -metric AE` gives 0 for both).
#include "RemoteScreenStage.h"
#include "XcbSession.h"

#include "desktopsharing_views/QTmWidget.h"
#include "hx_test/UiChecks.h"

#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace remote_screen_xcb_picture_test {

using app_elements::test::patternImage;
using app_elements::test::RecordingEndpoint;
using service::remote_control::MouseAction;
using service::remote_control::QX_ARROW;
using service::remote_control::rfbNone;

class RemoteScreenXcbPicture : public app_elements::test::RemoteScreenStage {
protected:
    // The widget's part of `import` of the window against `expected`: the count of differing pixels,
    // once they agree or after 10 s. The X server gets the window's picture after its exposure and
    // paint, which a loaded machine delays past any fixed number of event rounds.
    long shownDiffersFrom(QImage const& expected, std::string const& name)
    {
        std::filesystem::path const folder = mFiles.path();
        std::filesystem::path const window = folder / (name + "-window.png");
        std::filesystem::path const shown = folder / (name + "-shown.png");
        std::filesystem::path const wanted = folder / (name + "-expected.png");
        expected.save(QString::fromStdString(wanted.string()), "PNG");
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (true) {
            settle();
            hx::test::ToolResult const taken = hx::test::runTool(
                { "import", "-window", std::to_string(mWindow->winId()), window.string() }, { .errorsToOut = true });
            if (taken.status != 0) {
                ADD_FAILURE() << "import failed: " << taken.out;
                return -1;
            }
            QImage const picture(QString::fromStdString(window.string()));
            picture.copy(QRect(QPoint(0, 0), expected.size())).save(QString::fromStdString(shown.string()), "PNG");
            long const differing = hx::test::picturesDiffer(shown, wanted);
            if (differing == 0 || std::chrono::steady_clock::now() > deadline)
                return differing;
            QApplication::processEvents(QEventLoop::AllEvents, 100);
        }
    }

    hx::test::TempDir mFiles;
};

// The child: one 200 x 100 monitor shown unscaled at the window's corner.
TEST_F(RemoteScreenXcbPicture, DISABLED_PointerAndShadowInTheWindowsPicture)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    auto const endpoint = std::make_shared<RecordingEndpoint>(std::vector<QRect> { QRect(0, 0, 200, 100) });
    endpoint->setImage(patternImage(QSize(200, 100)));
    auto* widget = new QTmWidget(endpoint, service::cPointerMouseService, mWindow.get());
    widget->setGeometry(0, 0, 200, 100);
    showWindow();
    auto const arrow = widget->cursor(QX_ARROW);
    ASSERT_NE(arrow, nullptr);
    ASSERT_FALSE(arrow->mPicture->isNull());

    endpoint->mMouseEvent(MouseAction(rfbNone, hx::Point { 60, 40 }, 0, QX_ARROW, false));
    QImage withPointer = endpoint->image()->convertToFormat(QImage::Format_RGB32);
    {
        QPainter painter(&withPointer);
        painter.drawPixmap(QPoint(60, 40) - arrow->mHotSpot, *arrow->mPicture);
    }
    EXPECT_EQ(shownDiffersFrom(withPointer, "pointer"), 0);

    widget->addShadow();
    QImage darkened = endpoint->image()->convertToFormat(QImage::Format_RGB32);
    {
        QPainter painter(&darkened);
        painter.fillRect(darkened.rect(), QColor(0, 0, 0, 192));
    }
    EXPECT_EQ(shownDiffersFrom(darkened, "shadow"), 0);

    widget->removeShadow();
    EXPECT_EQ(shownDiffersFrom(withPointer, "pointer-again"), 0);
}

TEST(RemoteScreenXcbPictureRun, PointerAndShadowInTheWindowsPicture)
{
    app_elements::test::XcbSession session("640x480x24");
    session.run("RemoteScreenXcbPicture", "PointerAndShadowInTheWindowsPicture");
}

} // namespace remote_screen_xcb_picture_test
