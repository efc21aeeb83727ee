#include "desktopsharing_views/QTmWidgetCursors.h"

#include "FullLog.h"
#include "threading/MainThreadCheck.h"

#include <QString>

#include <sstream>

void QTmWidgetCursors::setupCursors()
{
    HX_CHECK_MAIN_THREAD("QTmWidgetCursors::setupCursors");
    using namespace service::remote_control;
    add(QX_ARROW, 2, 5);
    add(QX_IBEAM, 12, 13);
    add(QX_WAIT, 11, 11);
    add(QX_CROSS, 12, 11);
    add(QX_UPARROW, 11, 12);
    add(QX_SIZEALL, 12, 12);
    add(QX_APPSTARTING, 2, 5);
    add(QX_SIZENWSE, 12, 11);
    add(QX_SIZENESW, 11, 11);
    add(QX_SIZEWE, 12, 11);
    add(QX_SIZENS, 12, 11);
    add(QX_SIZE, 4, 4);
    add(QX_ICON, 11, 11);
    add(QX_HAND, 9, 2);
    add(QX_HELP, 2, 5);
}

void QTmWidgetCursors::add(Shape shape, int hotX, int hotY)
{
    HX_CHECK_MAIN_THREAD("QTmWidgetCursors::add");
    if (mCursors.count(shape) != 0)
        return;
    std::ostringstream name;
    name << shape;
    auto cursor = std::make_shared<QTmWidgetCursor>();
    cursor->mPicture = std::make_shared<QPixmap>(
        QStringLiteral(":/shared_app_elements/res/") + QString::fromUtf8(name.str()) + QStringLiteral(".png"));
    if (cursor->mPicture->isNull())
        HX_LOG(LogError) << "failed to load cursors, forgot to call Q_INIT_RESOURCE(shared_app_elements) ?"
                         << std::endl;
    cursor->mHotSpot = QPoint(hotX, hotY);
    cursor->mCursor = std::make_shared<QCursor>(*cursor->mPicture, hotX, hotY);
    mCursors.emplace(shape, cursor);
}

std::shared_ptr<QTmWidgetCursor> QTmWidgetCursors::cursor(Shape shape) const
{
    HX_CHECK_MAIN_THREAD("QTmWidgetCursors::cursor");
    auto found = mCursors.find(shape);
    return found == mCursors.end() ? nullptr : found->second;
}
