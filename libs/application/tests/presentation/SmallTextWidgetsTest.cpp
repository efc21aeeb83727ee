// The eliding label and the chat input's placeholder.
#include "presentation/UI/ElidedLabel.h"
#include "presentation/UI/MultiLineInput.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QPixmap>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

// Holds no ellipsis character of its own, so a trailing U+2026 in the elided text can come only
// from shortening.
QString const cLongName = QStringLiteral("Ein sehr langer Name eines Supporters aus Musterstadt");

// Paints the widget once, as the screen would.
void paintOnce(QWidget& widget)
{
    // The rendering runs the paint code synchronously, so whatever a widget does while painting
    // has happened when this returns, even if its window was never shown.
    QPixmap canvas(widget.size());
    widget.render(&canvas);
}

} // namespace

TEST(ElidedLabel, ShortensToItsWidthAndKeepsTheFullTextAsToolTip)
{
    ElidedLabel label;
    int elided = 0;
    QObject::connect(&label, &ElidedLabel::repaintAndElided, [&] { ++elided; });
    // Measured in the label's own font, so the widths below keep their meaning with whichever font
    // is installed: full + 20 fits, full / 2 is far too narrow, full - 10 is just too narrow.
    int const full = QFontMetrics(label.font()).horizontalAdvance(cLongName);
    label.resize(full + 20, 20);
    label.show();
    label.setText(cLongName);
    EXPECT_EQ(label.elidedText(), cLongName);
    paintOnce(label);
    EXPECT_EQ(elided, 0);

    label.resize(full / 2, 20);
    // Delivers whatever the resize left queued, so that the label is read in its settled state.
    QApplication::sendPostedEvents();
    EXPECT_TRUE(label.elidedText().endsWith(QChar(0x2026)));
    // Without its last character, the ellipsis, the rest must be a prefix of the name: the cut is
    // at the right end, never in the middle or at the start.
    EXPECT_TRUE(cLongName.startsWith(label.elidedText().chopped(1)));
    EXPECT_EQ(label.toolTip(), cLongName);
    paintOnce(label);
    paintOnce(label);
    // The signal comes once for each paint of a shortened text, not once for each change: two
    // paints of the same text make two, and the paint at full width added none.
    EXPECT_EQ(elided, 2);

    QString const shorter = label.elidedText();
    label.resize(full - 10, 20);
    QApplication::sendPostedEvents();
    // More characters than at half the width show that the label shortens the full text anew;
    // shortening the already shortened text could never grow again.
    EXPECT_GT(label.elidedText().size(), shorter.size());
    label.resize(full + 20, 20);
    QApplication::sendPostedEvents();
    EXPECT_EQ(label.elidedText(), cLongName);
}

TEST(ElidedLabel, ATextGivenAtConstructionShowsAfterTheFirstResizeOnly)
{
    ElidedLabel label(cLongName);
    EXPECT_TRUE(label.elidedText().isEmpty());
    EXPECT_TRUE(label.toolTip().isEmpty());
    label.show();
    label.resize(2000, 20);
    QApplication::sendPostedEvents();
    EXPECT_EQ(label.elidedText(), cLongName);
    // Unlike setText(), the constructor leaves the tool tip unset, and the resize does not make up
    // for it.
    EXPECT_TRUE(label.toolTip().isEmpty());
}

TEST(ElidedLabel, WithoutElidingItPaintsLikeAPlainLabel)
{
    ElidedLabel label(QString(), Qt::ElideNone);
    QLabel plain;
    label.resize(400, 20);
    plain.resize(400, 20);
    label.setText("Firma Muster");
    plain.setText("Firma Muster");
    QPixmap mine(label.size());
    QPixmap theirs(plain.size());
    label.render(&mine);
    plain.render(&theirs);
    // Image equality covers size as well as pixels, which is why both labels get the same 400 x
    // 20.
    EXPECT_EQ(mine.toImage(), theirs.toImage());
}

namespace {

// What the label draws: its text, or the plain text of it where the label takes it as markup.
QString drawnText(QLabel const& label)
{
    // Follows QLabel's own choice: automatic format counts as markup only if Qt takes the text for
    // rich text. A tip holding an unescaped "<b>Rita</b>" thus yields "Rita", and the comparison
    // with the name fails.
    bool const markup = label.textFormat() == Qt::RichText
        || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    if (!markup)
        return label.text();
    QTextDocument document;
    document.setHtml(label.text());
    return document.toPlainText();
}

// The tool tip the widget shows when the pointer rests on it, as it is drawn; "(none)" without.
QString shownToolTip(QWidget& widget)
{
    // Sent directly, the event shows the tip without a real pointer or the usual hover delay.
    QHelpEvent rest(QEvent::ToolTip, QPoint(2, 2), widget.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&widget, &rest);
    QString shown = QStringLiteral("(none)");
    // Qt's tip label is a private class, so it can be recognised only by its class name; a hidden
    // one may still exist, hence the visibility check.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto const* tip = qobject_cast<QLabel*>(top); tip && top->inherits("QTipLabel") && top->isVisible())
            shown = drawnText(*tip);
    QToolTip::hideText();
    return shown;
}

} // namespace

// A supporter names himself as he likes: his name, in the tool tip too, shows as he wrote it.
TEST(ElidedLabel, TheToolTipShowsTheNameAsWrittenEvenWhereItLooksLikeMarkup)
{
    // Besides tags, an entity must stay as typed: "&amp;" may not turn into "&". The last name
    // adds a character that takes two QChars.
    QString const names[] = {
        QStringLiteral("Rita"),
        QStringLiteral("<b>Rita</b>"),
        QStringLiteral("<img src=\"http://127.0.0.1:9/x.png\">Rita"),
        QStringLiteral("<a href=\"http://example.org\">Hilfe</a> & Co"),
        QStringLiteral("Rita &amp; Co"),
        QString::fromUtf8("<i>J\xc3\xbcrgen M\xc3\xbcller</i> \xf0\x9f\x99\x82"),
    };
    ElidedLabel label;
    label.resize(300, 20);
    label.show();
    // One label serves all the names, so each setText() must also replace the previous name's tool
    // tip and description.
    for (QString const& name : names) {
        label.setText(name);
        EXPECT_EQ(shownToolTip(label).toStdString(), name.toStdString());
        EXPECT_EQ(label.accessibleDescription().toStdString(), name.toStdString());
    }
}

namespace {

class InputWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both children belong to mWindow, which deletes them with itself; the pointers must not
        // be deleted here.
        mInput = new MultiLineInput(&mWindow);
        mOther = new QWidget(&mWindow);
        mOther->setFocusPolicy(Qt::StrongFocus);
        mOther->move(0, 100);
        mWindow.resize(300, 200);
        mInput->resize(300, 60);
    }
    void focusIn(QWidget* widget)
    {
        // Runs only the widget's focus handling; hasFocus() does not become true by it, and the
        // window need not be shown.
        QFocusEvent event(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(widget, &event);
    }

    QWidget mWindow;
    MultiLineInput* mInput = nullptr;
    QWidget* mOther = nullptr;
};

} // namespace

TEST_F(InputWindow, AnEmptyUnfocusedInputShowsThePlaceholderInItalicsUntilFocused)
{
    mInput->setPlaceHolderText("Geben Sie eine Nachricht ein");
    paintOnce(*mInput);
    EXPECT_TRUE(mInput->isPlaceHolderTextCurrentlyShown());
    // The placeholder stands in the document itself, so toPlainText() returns it like typed text;
    // only isPlaceHolderTextCurrentlyShown() tells the two apart.
    EXPECT_EQ(mInput->toPlainText(), "Geben Sie eine Nachricht ein");
    EXPECT_TRUE(mInput->font().italic());

    focusIn(mInput);
    EXPECT_FALSE(mInput->isPlaceHolderTextCurrentlyShown());
    EXPECT_EQ(mInput->toPlainText(), "");
    EXPECT_FALSE(mInput->font().italic());
}

TEST_F(InputWindow, TypedTextAndAnEmptyPlaceholderKeepThePlaceholderAway)
{
    paintOnce(*mInput);
    EXPECT_FALSE(mInput->isPlaceHolderTextCurrentlyShown());
    EXPECT_EQ(mInput->toPlainText(), "");

    mInput->setPlaceHolderText("Hinweis");
    mInput->setPlainText("getippt");
    paintOnce(*mInput);
    EXPECT_FALSE(mInput->isPlaceHolderTextCurrentlyShown());
    EXPECT_EQ(mInput->toPlainText(), "getippt");
}

TEST_F(InputWindow, AFocusedInputNeverShowsThePlaceholderEvenWhenEmptied)
{
    mWindow.show();
    // This test needs real focus, which a widget gets only in an active window; without it the
    // checks below would prove nothing, so the test stops at the assertion.
    QApplication::setActiveWindow(&mWindow);
    mInput->setPlaceHolderText("Hinweis");
    mInput->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(mInput->hasFocus());
    mInput->setPlainText("x");
    // Empty again with a placeholder set, the input now has only its focus to keep the placeholder
    // away when it is painted.
    mInput->clear();
    paintOnce(*mInput);
    EXPECT_FALSE(mInput->isPlaceHolderTextCurrentlyShown());
    EXPECT_EQ(mInput->toPlainText(), "");
}
