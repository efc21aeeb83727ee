#include "presentation/UI/ElidedLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>

ElidedLabel::ElidedLabel(QWidget* parent, Qt::WindowFlags f)
    : QLabel(parent, f)
{
}

ElidedLabel::ElidedLabel(QString const& text, QWidget* parent, Qt::WindowFlags f)
    : QLabel(text, parent, f)
{
}

ElidedLabel::ElidedLabel(QString const& text, Qt::TextElideMode mode, QWidget* parent, Qt::WindowFlags f)
    : QLabel(text, parent, f)
    , mElideMode(mode)
{
}

void ElidedLabel::setText(QString const& text)
{
    QLabel::setText(text);
    setToolTip(text);
    cacheElidedText(width());
}

void ElidedLabel::cacheElidedText(int width)
{
    mElidedText = QFontMetrics(font()).elidedText(text(), mElideMode, width, Qt::TextShowMnemonic);
}

void ElidedLabel::paintEvent(QPaintEvent* event)
{
    if (mElideMode == Qt::ElideNone) {
        QLabel::paintEvent(event);
    } else {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(QRect(0, 0, width(), height()), static_cast<int>(alignment()), mElidedText);
    }
    if (mElidedText != text())
        Q_EMIT repaintAndElided();
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    cacheElidedText(event->size().width());
}
