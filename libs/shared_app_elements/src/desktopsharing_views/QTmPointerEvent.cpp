/*
 * Stores position and button value as given, without a QObject parent.
 */
#include "desktopsharing_views/QTmPointerEvent.h"

QTmPointerEvent::QTmPointerEvent(QPoint point, unsigned int pressed)
    : mPoint(point)
    , mPressed(pressed)
{
}
