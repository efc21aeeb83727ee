// QTmWidget: the view of one remote-access endpoint's screen. It paints the endpoint's image one to
// one or shrunk to fit (never enlarged), centred on black inside a thin dark-grey frame, and the
// remote pointer with the shape the remote side reports. The local mouse goes to the remote side as
// remote control (mode 0, only while the widget has keyboard focus) or as the pointer mouse
// (mode 1), as far as the service selector allows; clipboards are offered across when the focus
// comes and goes. No local key reaches the remote side through the widget: keyboard actions pass
// only through onKeyEvent / onSystemKeyEvents, and only while remote control is active.
//
// Coordinates: VS the remote virtual screen; IMG pixels of the endpoint's image (VS minus the
// virtual screen's corner); VI the visible area (virtual screen within mViewSrc) from its corner;
// widget = mImageToView applied to VI.
//
// Remote control states: inactive (start) -> active when mode 0 and the widget gains focus;
// active -> inactive when the focus goes or the mode changes. Leaving active empties the tracked
// commands and flushes the endpoint's held input.
//
// Main thread only (the thread that made it; entries check it in debug builds). The endpoint's
// signals arrive as posted calls on that thread. The widget keeps the endpoint for its life.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/Signal.h"
#include "desktopsharing_views/QTmWidgetCursors.h"
#include "policies/CallPolicy.h"
#include "remoteAccess/IRemoteAccessEndpoint.h"
#include "remoteAccess/ServiceSelector.h"

#include <QRect>
#include <QRegion>
#include <QTransform>
#include <QWidget>

#include <cstddef>
#include <deque>
#include <memory>

class QPainter;
class QTmPointerEvent;

// The remote-control actions sent and not yet seen coming back as the remote pointer, oldest first.
// Echoes can be lost, so it keeps at most cLimit, dropping the oldest.
class TrackMouseCommands {
public:
    static constexpr std::size_t cLimit = 256;

    void append(service::remote_control::MouseAction const& action);
    // Finds the oldest command at this position and removes it with every older one.
    bool takeEcho(hx::Point const& position);
    void clear() { mCommands.clear(); }
    std::deque<service::remote_control::MouseAction> const& commands() const { return mCommands; }

private:
    std::deque<service::remote_control::MouseAction> mCommands;
};

class QTmWidget : public QWidget, public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
    using MouseAction = service::remote_control::MouseAction;
    using KeyboardAction = service::remote_control::KeyboardAction;
    using Shape = service::remote_control::MOUSE_SHAPE_NAME;
    using Cursor = QTmWidgetCursor;

    // The endpoint must be set.
    QTmWidget(std::shared_ptr<service::IRemoteAccessEndpoint> const& endpoint, service::ServiceSelector selector,
        QWidget* parent);
    ~QTmWidget() override;
    QTmWidget(QTmWidget const&) = delete;
    QTmWidget& operator=(QTmWidget const&) = delete;

    // Each of these recomputes the minimum size and the transform and repaints at once.
    void scaleContent(bool scale);
    bool isScalingContent() const { return mScaleContent; }
    void setViewSrc(QRect const& viewSrc);
    void updateView();

    // Darkens the picture and hides the remote pointer; repaints only on a change.
    void addShadow();
    void removeShadow();

    // The visible area's size, for the layouts too.
    QSize sizeHint() const override;
    void updateMinimumSize();
    void updateViewTransformations();
    // The transform for these sizes: shrink to fit when scaling, then centre.
    static QTransform transformationFromImage2View(QSize viewSize, QSize imageSize, bool scale);

    QRect map_VS_to_IMG(QRect const& rect) const;
    QRect map_VS_to_VI(QRect const& rect) const;
    // Where the action's cursor picture lies on the virtual screen; null for a shape without one.
    QRect mouseRectOnVS(MouseAction const& action) const;
    std::shared_ptr<Cursor> cursor(Shape shape) const { return mCursors.cursor(shape); }
    using QWidget::cursor;

    // Endpoint slots. The surface rectangle is in IMG coordinates.
    void onSurfaceChanged(QRect const& imageRect);
    void onGeometryChanged();
    void onRemoteMouseUpdate(MouseAction const& action);

    // Stores the remote pointer, invalidating the old and the new cursor area.
    void setCurrentPointer(MouseAction const& action);
    void refresh(MouseAction const& action);
    bool shouldShowMouseAsOwnCursor() const;
    void redrawRemoteMouseAsOwnCursor();
    void updateMouse();

    // Interaction modes: 0 remote control, 1 pointer mouse, 2 none.
    void enableRemoteControl();
    void enablePointerMouse();
    void disableInteraction();
    void updateRemoteControlState();
    bool isRemoteControlActive() const { return mRemoteControlActive; }
    bool fulfillRemoteControlRequirements() const;
    void activateRemoteKeyControl();
    void disableRemoteKeyControl();

    // Widget position to virtual-screen position, kept inside the visible monitors.
    QPoint map_to_VS(QMouseEvent* event);
    QPoint map_to_VS(QWheelEvent* event);
    QPoint map_to_VS(QPoint const& point);
    // The corner of `region` between `from` and `to` nearest to `to`; `from` when none is nearer.
    static QPoint findNearestValidPos(QRegion const& region, QPoint const& from, QPoint const& to);

    MouseAction createMouseAction(QMouseEvent* event);
    MouseAction createMouseActionWoButtons(QMouseEvent* event);
    MouseAction createMouseActionWoButtons(QWheelEvent* event);
    // Remote control when active and allowed, else the pointer mouse in mode 1 when allowed.
    void tryControlRemoteMouse(MouseAction const& action);
    void fireMouseEvent(QMouseEvent* event, bool pressed);

    void onKeyEvent(KeyboardAction const& action);
    void onSystemKeyEvents(KeyboardAction const& action);

    // Offers and snapshots only with the clipboard service; the questions always reach the endpoint.
    void snapshotLocalClipboard();
    void snapshotRemoteClipboard();
    bool hasLocalClipboardChanged();
    bool hasRemoteClipboardChanged();
    void offerLocalClipboardRemote();
    void offerRemoteClipboardLocal();

    void setBackgroundColorToBlack();

    MouseAction const& currentPointer() const { return mCurrentPointer; }
    TrackMouseCommands const& trackedCommands() const { return *mTrackedCommands; }
    QTransform const& imageToView() const { return mImageToView; }
    int interactionMode() const { return mInteractionMode; }

    // Connections to these must deliver on the widget's thread.
    hx::delegate::signal1<QTmPointerEvent*> mPointerEvent;
    hx::delegate::signal1<KeyboardAction const&> mKeyEvent;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The virtual screen within mViewSrc.
    QRect visibleArea() const;
    // From the visible area's corner to the image's: VI + offset = IMG.
    QPoint viewToImageOffset() const;
    void setInteractionMode(int mode);
    void deactivateRemoteControl();
    MouseAction numbered(MouseAction action);
    void drawMouse(QPainter& painter, QRect clip);
    void drawBounds(QPainter& painter);

    bool mScaleContent = false;
    bool mShadow = false;
    QRect mViewSrc { QPoint(-100000, -100000), QPoint(99999, 99999) };
    std::shared_ptr<service::IRemoteAccessEndpoint> mEndpoint;
    service::ServiceSelector mServiceSelector;
    QTransform mImageToView;
    QTransform mViewToImage;
    QPoint mLastValidPos;
    QSize mViewSize { -1, -1 };
    MouseAction mCurrentPointer;
    QTmWidgetCursors mCursors;
    Qt::MouseButtons mLastButtons;
    int mInteractionMode = 2;
    bool mRemoteControlActive = false;
    std::shared_ptr<TrackMouseCommands> mTrackedCommands;
    int mActionCounter = 0;
};
