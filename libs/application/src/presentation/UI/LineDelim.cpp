#include "presentation/UI/LineDelim.h"
#include "threading/MainThreadCheck.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

LineDelim::LineDelim(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(10);
    setCursor(Qt::SplitVCursor);
}

void LineDelim::mousePressEvent(QMouseEvent* event)
{
    HX_CHECK_MAIN_THREAD("LineDelim::mousePressEvent");
    mPressY = static_cast<int>(event->globalPosition().y());
    event->accept();
}

void LineDelim::mouseMoveEvent(QMouseEvent* event)
{
    HX_CHECK_MAIN_THREAD("LineDelim::mouseMoveEvent");
    // Without a held button Qt delivers moves only when tracking is on; a drag needs a button.
    if (event->buttons() != Qt::NoButton) {
        mOffset = mPressY - static_cast<int>(event->globalPosition().y());
        Q_EMIT emitOffset(mOffset);
    }
    event->accept();
}

void LineDelim::mouseReleaseEvent(QMouseEvent* event)
{
    HX_CHECK_MAIN_THREAD("LineDelim::mouseReleaseEvent");
    mOffset = 0;
    mPressY = 0;
    Q_EMIT initSig();
    event->accept();
}

void LineDelim::paintEvent(QPaintEvent* event)
{
    HX_CHECK_MAIN_THREAD("LineDelim::paintEvent");
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    event->accept();
}
