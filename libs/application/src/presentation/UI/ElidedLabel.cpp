#include "presentation/UI/ElidedLabel.h"
#include "threading/MainThreadCheck.h"

#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>
#include <QTextDocument>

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
    HX_CHECK_MAIN_THREAD("ElidedLabel::setText");
    QLabel::setText(text);
    // Names come from peers, and a tool tip that looks like markup is drawn as markup: converted,
    // it shows as written. Readers take the description, which stays the text itself.
    setToolTip(Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text);
    setAccessibleDescription(text);
    cacheElidedText(width());
}

void ElidedLabel::cacheElidedText(int width)
{
    mElidedText = QFontMetrics(font()).elidedText(text(), mElideMode, width, Qt::TextShowMnemonic);
}

void ElidedLabel::paintEvent(QPaintEvent* event)
{
    HX_CHECK_MAIN_THREAD("ElidedLabel::paintEvent");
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
    HX_CHECK_MAIN_THREAD("ElidedLabel::resizeEvent");
    QWidget::resizeEvent(event);
    cacheElidedText(event->size().width());
}
