// The application library's resources: the window icon and pictures the dialogs and trays show,
// and the style sheets the tools:: styling functions load, each one Qt parses and whose pictures
// are all there.
#include "UiToolsStyle.h"

#include <QCheckBox>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The warnings Qt writes while a sheet is applied.
std::vector<std::string> gSheetWarnings;

void collectSheetWarning(QtMsgType type, QMessageLogContext const&, QString const& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        gSheetWarnings.push_back(message.toStdString());
}

// Collects Qt's warnings while it lives.
struct SheetWarningWatch {
    QtMessageHandler previous = qInstallMessageHandler(&collectSheetWarning);
    ~SheetWarningWatch() { qInstallMessageHandler(previous); }
};

TEST(ApplicationResources, PicturesLoad)
{
    std::vector<char const*> const pictures = { ":/shared/status_online.png", ":/shared/status_busy.png",
        ":/shared/status_offline.png", ":/shared/haken_up.png", ":/shared/haken_down.png",
        ":/shared/haken_disabled.png", ":/shared/circle_up.png", ":/shared/circle_down.png",
        ":/shared/circle_disabled.png", ":/shared/circle_outline_down.png", ":/shared/circle_outline_disabled.png",
        ":/shared/chat_notify_orange.png" };
    for (char const* path : pictures) {
        QImage const picture { QString::fromLatin1(path) };
        EXPECT_FALSE(picture.isNull()) << path;
        EXPECT_TRUE(picture.hasAlphaChannel()) << path;
    }
    // The tray draws the unread count on the badge at its own size.
    EXPECT_EQ(QImage(QStringLiteral(":/shared/chat_notify_orange.png")).size(), QSize(25, 20));
    QList<QSize> const sizes = QIcon(QStringLiteral(":/shared/faces.ico")).availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(32, 32))) << sizes.size();
}

TEST(ApplicationResources, StylingFunctionsApplySheetsThatParseAndWhosePicturesExist)
{
    struct Case {
        char const* what;
        int pictures; // how often the sheet names a picture
        std::function<QWidget*(QWidget&)> styled;
    } const cases[] = {
        { "check box", 3,
            [](QWidget& parent) {
                auto* box = new QCheckBox(&parent);
                tools::setStylesheetForCheckBox(box);
                return box;
            } },
        { "radio button", 6,
            [](QWidget& parent) {
                auto* button = new QRadioButton(&parent);
                tools::setStylesheetForRadioButton(button);
                return button;
            } },
        { "chat scroll bar", 0,
            [](QWidget& parent) {
                auto* bar = new QScrollBar(Qt::Vertical, &parent);
                tools::setStylesheetForScrollbar(bar, QStringLiteral("chatBar"));
                return bar;
            } },
        { "input scroll bar", 0,
            [](QWidget& parent) {
                auto* bar = new QScrollBar(Qt::Vertical, &parent);
                tools::setStylesheetForScrollbarInTextInput(bar, QStringLiteral("inputBar"));
                return bar;
            } },
    };
    SheetWarningWatch const watch;
    for (Case const& c : cases) {
        gSheetWarnings.clear();
        QWidget parent;
        QWidget* const styled = c.styled(parent);
        QString const sheet = styled->styleSheet();
        ASSERT_FALSE(sheet.isEmpty()) << c.what;
        parent.ensurePolished();
        styled->ensurePolished();
        EXPECT_EQ(gSheetWarnings, std::vector<std::string>()) << c.what;
        // The scroll-bar sheets carry the bar's own name in place of the placeholder.
        EXPECT_FALSE(sheet.contains(QStringLiteral("chatRecordVerticalScrollBar"))) << c.what;
        QRegularExpressionMatchIterator pictures
            = QRegularExpression(QStringLiteral(R"(url\(([^)]*)\))")).globalMatch(sheet);
        int named = 0;
        for (; pictures.hasNext(); ++named) {
            QString const picture = pictures.next().captured(1);
            EXPECT_FALSE(QImage(picture).isNull()) << c.what << ": " << picture.toStdString();
        }
        EXPECT_EQ(named, c.pictures) << c.what;
    }
}

} // namespace
