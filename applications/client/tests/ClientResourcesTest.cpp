// The client's style sheets and pictures: there from the program's load on, under the paths its
// views and trays open; every sheet one that Qt parses, every picture one that loads.
#include "ClientResources.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> const cClientSheets = {
    ":/Stysheet-Files/startscreen-labelonlinestatusicon.qss",
    ":/Stysheet-Files/startscreen-pushbuttonhelp.qss",
    ":/Stysheet-Files/startscreen-pushbuttonsetting.qss",
    ":/Stysheet-Files/supportsession-chatrecordverticalscrollbar.qss",
    ":/Stysheet-Files/supportsession-checkboxchat.qss",
    ":/Stysheet-Files/supportsession-checkboxfernzugriff.qss",
    ":/Stysheet-Files/supportsession-checkboxremoteaccess.qss",
    ":/Stysheet-Files/supportsession-labelanzahlchatnachrichten.qss",
    ":/Stysheet-Files/supportsession-labelstatusfernwartung.qss",
    ":/Stysheet-Files/supportsession-labelstatussupporter.qss",
    ":/Stysheet-Files/supportsession-pushbuttonchatnachricht.qss",
    ":/Stysheet-Files/supportsession-pushbuttonhelp2.qss",
    ":/Stysheet-Files/supportsession-pushbuttonrecord.qss",
    ":/Stysheet-Files/supportsession-pushbuttonsetting.qss",
    ":/Stysheet-Files/supportsession-pushbuttonsnapshot.qss",
    ":/Stysheet-Files/supportsession-pushbuttontransfer.qss",
};

std::vector<std::string> const cClientPictures = {
    ":/client/check_green.png",
    ":/client/close_white_normal.png",
    ":/client/info_hover.png",
    ":/client/remote_control_hover.png",
    ":/client/remote_control_normal.png",
    ":/client/remote_view_hover.png",
    ":/client/remote_view_normal.png",
    ":/client/tray_icon_controling_recording.png",
    ":/client/tray_icon_grau.png",
    ":/client/tray_icon_recording.png",
    ":/client/tray_icon_show.png",
    ":/client/tray_icon_show_recording.png",
    ":/client/tray_icon_standard.png",
    ":/client/trayicon_16x16_achtung.png",
    ":/client/trayicon_16x16_haken.png",
    ":/client/trayicon_16x16_hand.png",
};

QString resourcePath(std::string const& path)
{
    return QString::fromStdString(path);
}

// The warnings Qt writes while the fixture lives.
std::vector<std::string> gQtWarnings;

void collectQtWarning(QtMsgType type, QMessageLogContext const&, QString const& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        gQtWarnings.push_back(message.toStdString());
}

struct ClientResources : testing::Test {
    int argc = 1;
    char program[16] = "client_tests";
    char* argv[2] = { program, nullptr };
    QApplication application { argc, argv };
    QtMessageHandler previous = qInstallMessageHandler(&collectQtWarning);

    ClientResources() { gQtWarnings.clear(); }
    ~ClientResources() override { qInstallMessageHandler(previous); }

    // The warnings of applying the sheet to a widget of each kind the sheets style.
    static std::vector<std::string> warningsOfApplying(QString const& sheet)
    {
        gQtWarnings.clear();
        QWidget window;
        window.setStyleSheet(sheet);
        QLabel label(&window);
        label.setObjectName(QStringLiteral("labelStatusSupporter"));
        window.ensurePolished();
        label.ensurePolished();
        return gQtWarnings;
    }
};

TEST_F(ClientResources, EverySheetIsThereFromTheLoadOnAndParses)
{
    ASSERT_EQ(cClientSheets.size(), 16u);
    for (std::string const& path : cClientSheets) {
        QFile file(resourcePath(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path;
        QString const sheet = QString::fromUtf8(file.readAll());
        EXPECT_FALSE(sheet.trimmed().isEmpty()) << path;
        EXPECT_EQ(warningsOfApplying(sheet), std::vector<std::string>()) << path;
    }
}

// The check above sees a sheet that Qt cannot parse.
TEST_F(ClientResources, BrokenSheetIsReported)
{
    EXPECT_FALSE(warningsOfApplying(QStringLiteral("QLabel#labelStatusSupporter { color: rgb(1, 2, 3); ")).empty());
}

TEST_F(ClientResources, EveryPictureIsThereFromTheLoadOnAndLoads)
{
    ASSERT_EQ(cClientPictures.size(), 16u);
    for (std::string const& path : cClientPictures) {
        QImage const picture(resourcePath(path));
        ASSERT_FALSE(picture.isNull()) << path;
        EXPECT_GT(picture.width(), 0) << path;
        EXPECT_GT(picture.height(), 0) << path;
        EXPECT_TRUE(picture.hasAlphaChannel()) << path;
        // The small tray pictures say their size in their name.
        if (path.find("16x16") != std::string::npos) {
            EXPECT_EQ(picture.size(), QSize(16, 16)) << path;
        }
    }
    EXPECT_EQ(QImage(QStringLiteral(":/client/check_green.png")).size(), QSize(30, 22));
}

// The main window's settings button is drawn as these pictures, at its own 32 by 32 pixels.
TEST_F(ClientResources, TheSettingsButtonsPicturesFitTheButton)
{
    for (char const* path : { ":/shared/Settings_normal.png", ":/shared/Settings_hover.png" }) {
        QImage const picture { QString::fromLatin1(path) };
        EXPECT_EQ(picture.size(), QSize(32, 32)) << path;
        EXPECT_TRUE(picture.hasAlphaChannel()) << path;
    }
}

TEST_F(ClientResources, CleanupTakesThemAwayAndInitBringsThemBack)
{
    std::vector<std::string> all = cClientSheets;
    all.insert(all.end(), cClientPictures.begin(), cClientPictures.end());
    EXPECT_EQ(qCleanupResources_client(), 1);
    for (std::string const& path : all)
        EXPECT_FALSE(QFile::exists(resourcePath(path))) << path;
    EXPECT_EQ(qInitResources_client(), 1);
    for (std::string const& path : all)
        EXPECT_TRUE(QFile::exists(resourcePath(path))) << path;
}

} // namespace
