/*
 * Turns the platform's caret blinking off after a quiet spell and on again at the next input. A
 * single-shot timer leads to rest(), the application-wide event filter to wake(), which restarts
 * that timer; mResting records whether the flash time is currently overridden.
 */
#include "CaretBlink.h"
#include "threading/MainThreadCheck.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

namespace tools {

CaretBlink::CaretBlink(int timeoutMs)
    : mFlashTimeMs(QGuiApplication::styleHints()->cursorFlashTime())
{
    // Without a blink period neither timer nor filter is set up; the destructor tests the same
    // constant, so both ends agree.
    if (mFlashTimeMs <= 0)
        return;
    mTimeout.setSingleShot(true);
    mTimeout.setInterval(timeoutMs);
    QObject::connect(&mTimeout, &QTimer::timeout, this, [this] { rest(); });
    QCoreApplication::instance()->installEventFilter(this);
    mTimeout.start();
}

CaretBlink::~CaretBlink()
{
    if (mFlashTimeMs <= 0)
        return;
    QCoreApplication::instance()->removeEventFilter(this);
    if (mResting)
        QGuiApplication::styleHints()->setCursorFlashTime(mFlashTimeMs);
}

bool CaretBlink::eventFilter(QObject* watched, QEvent* event)
{
    HX_CHECK_MAIN_THREAD("CaretBlink::eventFilter");
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::FocusIn:
    case QEvent::WindowActivate:
        wake();
        break;
    default:
        break;
    }
    // The base class returns false, so the watched event still reaches its receiver.
    return QObject::eventFilter(watched, event);
}

void CaretBlink::rest()
{
    mResting = true;
    // A flash time of 0 shows the caret steadily; the fields follow the change at once.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

void CaretBlink::wake()
{
    if (mResting) {
        mResting = false;
        QGuiApplication::styleHints()->setCursorFlashTime(mFlashTimeMs);
    }
    // Restarted on every input, so the time-out counts from the last one.
    mTimeout.start();
}

} // namespace tools
