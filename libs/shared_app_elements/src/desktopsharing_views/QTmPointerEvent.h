// QTmPointerEvent: where the local pointer is over a remote screen (virtual-screen coordinates)
// and whether a button is down, handed to the followers of a remote-screen widget. It lives only
// while the widget's pointer-event signal is being emitted.
#pragma once

#include <QObject>
#include <QPoint>

class QTmPointerEvent : public QObject {
    Q_OBJECT
    Q_PROPERTY(QPoint point READ point)
    Q_PROPERTY(uint pressed READ pressed)

public:
    QTmPointerEvent(QPoint point, unsigned int pressed);

    QPoint point() const { return mPoint; }
    unsigned int pressed() const { return mPressed; }
    void setPoint(QPoint point) { mPoint = point; }
    void setPressed(unsigned int pressed) { mPressed = pressed; }

private:
    QPoint mPoint;
    unsigned int mPressed;
};
