// What a new user sees: a process of its own, as the test user when the tests run as root, shows
// labels on a virtual X display through the xcb platform; the screen is read back with outside
// programs and compared.
#include "Pictures.h"

#include "XcbSession.h"

#include "hx_test/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char cShownText[] = "Zugriffsanfrage äöüß";

struct Shown {
    std::string family;
    QRect light;
    QRect direct;
};

// The child's report: "family <name>", then "<label> x y w h" per label.
Shown readReport(fs::path const& file)
{
    Shown shown;
    std::ifstream in(file);
    for (std::string word; in >> word;) {
        if (word == "family") {
            std::getline(in >> std::ws, shown.family);
            continue;
        }
        int x = 0, y = 0, w = 0, h = 0;
        in >> x >> y >> w >> h;
        (word == "light" ? shown.light : shown.direct) = QRect(x, y, w, h);
    }
    return shown;
}

fs::path cropOf(fs::path const& screen, QRect const& r, fs::path const& out)
{
    std::string const geometry = std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+"
        + std::to_string(r.x()) + "+" + std::to_string(r.y());
    auto const cropped = hx::test::runTool(
        { "convert", screen.string(), "-crop", geometry, "+repage", out.string() }, { .errorsToOut = true });
    EXPECT_EQ(cropped.status, 0) << cropped.out;
    return out;
}

TEST(FontOnScreen, InterstateLightShowsAsDejaVuSans)
{
    app_elements::test::XcbSession session;
    ASSERT_NO_FATAL_FAILURE(session.run("FontOnScreen", "ShowLabels"));
    fs::path const& home = session.home();
    fs::path const& scratch = session.scratch();

    Shown const shown = readReport(home / "shown.txt");
    EXPECT_EQ(shown.family, "DejaVu Sans") << "the label's font as Qt found it";
    ASSERT_EQ(shown.light.size(), shown.direct.size());
    ASSERT_FALSE(shown.light.isEmpty());
    fs::path const screen = home / "screen.png";
    app_elements::test::expectValidPng(screen);
    fs::path const light = cropOf(screen, shown.light, scratch / "light.png");
    fs::path const direct = cropOf(screen, shown.direct, scratch / "direct.png");
    EXPECT_EQ(app_elements::test::differingPixels(light, direct), 0);
    // Some text was drawn: the crop is not the plain background.
    auto const blank = scratch / "blank.png";
    hx::test::runTool({ "convert", "-size",
        std::to_string(shown.light.width()) + "x" + std::to_string(shown.light.height()), "xc:white", blank.string() });
    EXPECT_GT(app_elements::test::differingPixels(light, blank), 100);
    app_elements::test::expectGoldenFile(light, "label_interstate_light");
}

// Run by the test above in a process of its own on the virtual display: two labels with the same
// text, one in the style sheets' "Interstate-Light", one in "DejaVu Sans" named directly; the
// screen as import reads it, and where the labels are.
TEST(FontOnScreen, DISABLED_ShowLabels)
{
    ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb");
    fs::path const out = std::getenv("HX_SHOWN_DIR");
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setStyleSheet("QWidget { background: white; color: black; }");
    auto* layout = new QVBoxLayout(&window);
    auto* light = new QLabel(QString::fromUtf8(cShownText));
    light->setStyleSheet("font-family: \"Interstate-Light\"; font-size: 24px;");
    auto* direct = new QLabel(QString::fromUtf8(cShownText));
    direct->setStyleSheet("font-family: \"DejaVu Sans\"; font-size: 24px;");
    layout->addWidget(light);
    layout->addWidget(direct);
    window.move(0, 0);
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && waited.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(window.windowHandle()->isExposed());
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QGuiApplication::sync();

    auto const shot
        = hx::test::runTool({ "import", "-window", "root", (out / "screen.png").string() }, { .errorsToOut = true });
    ASSERT_EQ(shot.status, 0) << shot.out;
    std::ofstream report(out / "shown.txt");
    report << "family " << QFontInfo(light->font()).family().toStdString() << "\n";
    for (auto [name, label] : { std::pair { "light", light }, std::pair { "direct", direct } }) {
        QPoint const at = label->mapToGlobal(QPoint(0, 0));
        report << name << " " << at.x() << " " << at.y() << " " << label->width() << " " << label->height() << "\n";
    }
}

} // namespace
