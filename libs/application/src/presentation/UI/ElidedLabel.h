// ElidedLabel: a label that paints its text shortened with an ellipsis to the width it has and
// keeps the full text as its tool tip, shown as plain text whatever it holds. The full text is the QLabel text itself;
// only the shortened form is cached, recomputed by setText and on every resize. The forms of the session pages place it
// where names of supporters, companies and computers must fit. A widget: Qt makes it only on the GUI thread; its
// entries check that in debug builds.
#pragma once

#include <QLabel>
#include <QString>

class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr, Qt::WindowFlags f = {});
    // The text goes to QLabel only: no tool tip and nothing painted until setText or a resize.
    explicit ElidedLabel(QString const& text, QWidget* parent = nullptr, Qt::WindowFlags f = {});
    ElidedLabel(QString const& text, Qt::TextElideMode mode, QWidget* parent = nullptr, Qt::WindowFlags f = {});

    // Hides QLabel::setText: text, tool tip (and accessible description) and the shortened form
    // for the current width.
    void setText(QString const& text);
    QString const& elidedText() const { return mElidedText; }

Q_SIGNALS:
    // After every paint in which the shown text is shorter than the full text.
    void repaintAndElided();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void cacheElidedText(int width);

    Qt::TextElideMode mElideMode = Qt::ElideRight;
    QString mElidedText;
};
