#include "FrameOnScreen.h"

#include <QEvent>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace tools {

namespace {

// How far `span` must move along one axis to lie within `room`; its start first when it is the
// larger.
int shiftInto(int start, int end, int roomStart, int roomEnd)
{
    int shift = end > roomEnd ? roomEnd - end : 0;
    if (start + shift < roomStart)
        shift = roomStart - start;
    return shift;
}

// Watches its window's shows and, after each, the native window's first exposure.
class FrameOnScreenKeeper : public QObject {
public:
    explicit FrameOnScreenKeeper(QWidget* window)
        : QObject(window)
        , mWindow(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QWindow* const handle = mWindow->windowHandle();
        if (watched == mWindow && event->type() == QEvent::Show && handle)
            handle->installEventFilter(this);
        else if (watched == handle && event->type() == QEvent::Expose && handle->isExposed()) {
            handle->removeEventFilter(this);
            moveInside(*handle);
        }
        return false;
    }

private:
    void moveInside(QWindow const& handle)
    {
        QScreen const* const screen = handle.screen();
        if (!screen)
            return;
        QRect const frame = handle.frameGeometry();
        QRect const room = screen->availableGeometry();
        int const dx = shiftInto(frame.left(), frame.right(), room.left(), room.right());
        int const dy = shiftInto(frame.top(), frame.bottom(), room.top(), room.bottom());
        if (dx != 0 || dy != 0)
            mWindow->setGeometry(mWindow->geometry().translated(dx, dy));
    }

    QWidget* mWindow;
};

} // namespace

void keepFrameOnScreen(QWidget* window)
{
    new FrameOnScreenKeeper(window);
}

} // namespace tools
