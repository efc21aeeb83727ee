// LineDelim: the 10-pixel drag handle between the chat list and the input. While a button is held
// it reports the vertical distance from the press, positive upwards; on release it signals the end
// of the drag, moved or not. A widget: Qt makes it only on the GUI thread; its entries check that in debug builds.
#pragma once

#include <QWidget>

class LineDelim : public QWidget {
    Q_OBJECT

public:
    explicit LineDelim(QWidget* parent = nullptr);

Q_SIGNALS:
    void emitOffset(int offset);
    void initSig();

public Q_SLOTS:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int mOffset = 0;
    int mPressY = 0;
};
