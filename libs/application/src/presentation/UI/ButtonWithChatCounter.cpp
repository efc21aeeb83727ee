/*
 * setChatCount prepares the numbered picture once, and paintEvent draws the ready pixmap over the
 * ordinary button, so painting does no loading or scaling of its own.
 */
#include "presentation/UI/ButtonWithChatCounter.h"

#include "UiToolsStyle.h"
#include "threading/MainThreadCheck.h"

#include <QPainter>

ButtonWithChatCounter::ButtonWithChatCounter(QWidget* parent)
    : QPushButton(parent)
{
}

ButtonWithChatCounter::ButtonWithChatCounter(QString const& text, QWidget* parent)
    : QPushButton(text, parent)
{
}

void ButtonWithChatCounter::setChatCount(int count)
{
    HX_CHECK_MAIN_THREAD("ButtonWithChatCounter::setChatCount");
    if (count == 0) {
        mBadge = QPixmap();
    } else {
        tools::PixmapWithNumber const numbered(QPixmap(mPixmapPath), QSize(20, 20), 4, 8, 99);
        mBadge = numbered.withNumber(count);
    }
    repaint();
}

QSize ButtonWithChatCounter::sizeHint() const
{
    HX_CHECK_MAIN_THREAD("ButtonWithChatCounter::sizeHint");
    return mBadge.isNull() ? QSize(0, 0) : mBadge.size();
}

void ButtonWithChatCounter::paintEvent(QPaintEvent* event)
{
    HX_CHECK_MAIN_THREAD("ButtonWithChatCounter::paintEvent");
    QPushButton::paintEvent(event);
    if (mBadge.isNull())
        return;
    QPainter painter(this);
    // With a button of 100 by 30 and a badge of 20 by 20 the corner is x = 100 - 10 - 20 = 70, y =
    // 15 - 10 = 5.
    painter.drawPixmap(width() - 10 - mBadge.width(), height() / 2 - mBadge.height() / 2, mBadge);
}
