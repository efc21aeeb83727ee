// The emoticon table, codes turned into picture tags and back, and the chooser popup.
#include "presentation/UI/EmoticonsButtonGroup.h"
#include "presentation/UI/EmoticonsProvider.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

#include <string>

namespace {

QString tagOf(char const* image)
{
    return QStringLiteral("<img src=\":/emoticon/%1\"/>").arg(QString::fromLatin1(image));
}

} // namespace

TEST(Emoticons, CodesBecomePictureTagsInTableOrder)
{
    struct Row {
        QString text;
        QString expected;
    } const rows[] = {
        { ":-) (Y)", tagOf("emoticon_grin.png") + " " + tagOf("emoticon_yes.png") },
        { "a:-)b", "a" + tagOf("emoticon_grin.png") + "b" },
        // Case-sensitive: the lower-case forms stay text.
        { "(y) (n) :-o", "(y) (n) :-o" },
        // Overlap: "(Y)" comes before ":-(" in the table.
        { ":-(Y)", ":-" + tagOf("emoticon_yes.png") },
        { "(p) (pause) (phone)",
            tagOf("emoticon_presentation.png") + " " + tagOf("emoticon_break.png") + " "
                + tagOf("emoticon_phone.png") },
        { ":-):-)", tagOf("emoticon_grin.png") + tagOf("emoticon_grin.png") },
        { "nothing here", "nothing here" },
    };
    for (Row const& row : rows) {
        QString text = row.text;
        EmoticonsProvider::toImage(text);
        EXPECT_EQ(text, row.expected) << row.text.toStdString();
    }
}

TEST(Emoticons, TextFormsRoundTripThroughUtf8)
{
    std::string text = "Grüße :-D und (coffee)";
    EmoticonsProvider::toImage(text);
    EXPECT_EQ(
        text, "Grüße <img src=\":/emoticon/emoticon_joy.png\"/> und <img src=\":/emoticon/emoticon_coffee.png\"/>");
    EmoticonsProvider::toText(text);
    EXPECT_EQ(text, "Grüße :-D und (coffee)");
}

TEST(Emoticons, LookUpsAnswerOnlyInsideTheTable)
{
    int row = -7;
    int column = -7;
    QString path = "keep";
    QString code = "keep";
    QString caption = "keep";
    for (int index : { -1, 15 }) {
        EXPECT_FALSE(EmoticonsProvider::getEmoInfo(index, row, column, path, code, caption));
        EXPECT_TRUE(EmoticonsProvider::imageName(index).isNull());
        EXPECT_TRUE(EmoticonsProvider::shortcutName(index).isNull());
    }
    EXPECT_EQ(row, -7);
    EXPECT_EQ(path, "keep");
    ASSERT_TRUE(EmoticonsProvider::getEmoInfo(9, row, column, path, code, caption));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 4);
    EXPECT_EQ(path, ":/emoticon/emoticon_support.png");
    EXPECT_EQ(code, "(help)");
    EXPECT_EQ(caption, QString::fromUtf8("Ich könnte Hilfe gebrauchen"));
    // Every picture is a 14 by 14 resource.
    for (int index = 0; index < EmoticonsProvider::cCount; ++index) {
        ASSERT_TRUE(EmoticonsProvider::getEmoInfo(index, row, column, path, code, caption));
        EXPECT_EQ(QImage(path).size(), QSize(14, 14)) << path.toStdString();
    }
}

TEST(Emoticons, ThePopupPlacesTheButtonsByRowAndColumn)
{
    EmoticonsButtonGroup popup(nullptr, 14);
    ASSERT_EQ(popup.buttons().size(), 15);
    EmoticonPushButton* support = popup.findChild<EmoticonPushButton*>("pushButton_2_1");
    ASSERT_NE(support, nullptr);
    EXPECT_EQ(popup.buttons().indexOf(support), 1);
    EXPECT_EQ(support->toolTip(), QString::fromUtf8("(support)  :  Hier kommt die Feuerwehr"));
    EXPECT_EQ(support->size(), QSize(14, 14));
    EXPECT_FALSE(support->icon().isNull());
    EXPECT_EQ(
        popup.findChild<EmoticonPushButton*>("pushButton_1_5")->toolTip(), QString::fromUtf8(":-(  :  i'm gonna cry"));
}

TEST(Emoticons, AChoiceInsertsTheCodeAndFocusesTheInput)
{
    QWidget window;
    auto* input = new QPlainTextEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    input->setPlainText("Hallo ");
    input->moveCursor(QTextCursor::End);
    EmoticonsButtonGroup* popup = EmoticonsButtonGroup::emoChooser(&window, 14, nullptr, input);
    ASSERT_TRUE(popup->isVisible());
    QPointer<EmoticonsButtonGroup> alive(popup);
    popup->findChild<EmoticonPushButton*>("pushButton_2_1")->click();
    EXPECT_EQ(input->toPlainText(), "Hallo (support)");
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(input->hasFocus());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST(Emoticons, APopupAtTheScreensCornerEndsAtItsEdges)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    QRect const available = screen->availableGeometry();
    QCursor::setPos(screen, available.bottomRight() - QPoint(3, 3));
    ASSERT_EQ(QCursor::pos(screen), available.bottomRight() - QPoint(3, 3));
    QPlainTextEdit input;
    EmoticonsButtonGroup* popup = EmoticonsButtonGroup::emoChooser(nullptr, 14, nullptr, &input);
    QSize const size = popup->sizeHint();
    EXPECT_EQ(popup->pos(), available.bottomRight() - QPoint(size.width() - 1, size.height() - 1));
    delete popup;
}
