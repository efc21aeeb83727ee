// QTmWidgetCursors: the cursor pictures of the remote-screen widget, one per pointer shape the
// remote side reports (QX_NONE has none). Each picture is loaded from the library's resources,
// ":/shared_app_elements/res/<shape name>.png", and made into a QCursor with the shape's hot spot.
// A picture that does not load logs one error line and leaves an empty cursor for its shape; the
// others load all the same. The first entry of a shape wins.
// Main thread, with the GUI application made (checked in debug builds).
#pragma once

#include "remote_control/InputActions.h"

#include <QCursor>
#include <QPixmap>
#include <QPoint>

#include <map>
#include <memory>

struct QTmWidgetCursor {
    std::shared_ptr<QPixmap> mPicture;
    std::shared_ptr<QCursor> mCursor;
    // The pointer's tip inside the picture.
    QPoint mHotSpot;
};

class QTmWidgetCursors {
public:
    using Shape = service::remote_control::MOUSE_SHAPE_NAME;

    // The fifteen shapes with their hot spots.
    void setupCursors();
    void add(Shape shape, int hotX, int hotY);
    // The cursor of a shape; null for a shape without one.
    std::shared_ptr<QTmWidgetCursor> cursor(Shape shape) const;

private:
    std::map<Shape, std::shared_ptr<QTmWidgetCursor>> mCursors;
};
