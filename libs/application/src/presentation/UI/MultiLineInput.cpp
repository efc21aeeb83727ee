#include "presentation/UI/MultiLineInput.h"
#include "threading/MainThreadCheck.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QTextDocument>

MultiLineInput::MultiLineInput(QWidget* parent)
    : QPlainTextEdit(parent)
{
}

MultiLineInput::MultiLineInput(QString const& text, QWidget* parent)
    : QPlainTextEdit(text, parent)
{
}

QSize MultiLineInput::sizeHint() const
{
    HX_CHECK_MAIN_THREAD("MultiLineInput::sizeHint");
    return QAbstractScrollArea::sizeHint();
}

void MultiLineInput::paintEvent(QPaintEvent* event)
{
    HX_CHECK_MAIN_THREAD("MultiLineInput::paintEvent");
    if (document()->toPlainText().isEmpty() && !hasFocus() && !mPlaceHolderText.isEmpty())
        drawPlaceHolderText(true);
    QPlainTextEdit::paintEvent(event);
}

void MultiLineInput::focusInEvent(QFocusEvent* event)
{
    HX_CHECK_MAIN_THREAD("MultiLineInput::focusInEvent");
    drawPlaceHolderText(false);
    QPlainTextEdit::focusInEvent(event);
}

void MultiLineInput::drawPlaceHolderText(bool show)
{
    if (show == mPlaceHolderShown)
        return;
    QFont shown = document()->defaultFont();
    shown.setItalic(show);
    setFont(shown);
    setPlainText(show ? mPlaceHolderText : QString());
    mPlaceHolderShown = show;
}
