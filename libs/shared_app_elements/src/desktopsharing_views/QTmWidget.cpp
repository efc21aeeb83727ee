/*
 * Links local input, the endpoint and the painted picture. Mouse events are mapped to the virtual
 * screen, numbered as actions and sent by tryControlRemoteMouse, which also remembers those of
 * remote control. When the remote pointer is reported, a match among the remembered actions marks
 * it as an echo of the local mouse, shown as the widget's own cursor; any other report is painted
 * into the picture. Painting and mouse mapping share one transform and its inverse, so a change of
 * the visible area, the scaling or the widget's size must be followed by
 * updateViewTransformations.
 */
#include "desktopsharing_views/QTmWidget.h"

#include "UiToolsStyle.h"
#include "desktopsharing_views/QTmPointerEvent.h"
#include "threading/Post.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QWheelEvent>

#include <cassert>
#include <string>

using service::remote_control::MODIFIERS;
using service::remote_control::MouseAction;

void TrackMouseCommands::append(MouseAction const& action)
{
    mCommands.push_back(action);
    while (mCommands.size() > cLimit)
        mCommands.pop_front();
}

// Only positions are compared. With commands at (10,10), (20,20) and (30,30), a report at (20,20)
// removes the first two; a late report at (10,10) then finds nothing and counts as foreign
// movement.
bool TrackMouseCommands::takeEcho(hx::Point const& position)
{
    for (auto it = mCommands.begin(); it != mCommands.end(); ++it) {
        if (it->mPos == position) {
            // The end of an erased range is exclusive, hence it + 1 to take the match along. The
            // iterators are invalid afterwards, so the loop must end here.
            mCommands.erase(mCommands.begin(), it + 1);
            return true;
        }
    }
    return false;
}

QTmWidget::QTmWidget(
    std::shared_ptr<service::IRemoteAccessEndpoint> const& endpoint, service::ServiceSelector selector, QWidget* parent)
    : QWidget(parent)
    , mEndpoint(endpoint)
    , mServiceSelector(selector)
    , mTrackedCommands(std::make_shared<TrackMouseCommands>())
{
    assert(mEndpoint);
    setFocusPolicy(Qt::WheelFocus);
    setMouseTracking(true);
    mCursors.setupCursors();
    mInteractionMode = 2;
    updateRemoteControlState();
    mRemoteControlActive = false;
    mTrackedCommands->clear();
    mEndpoint->flushState();
    setBackgroundColorToBlack();
    // Handed to each connection so that the slots run on the thread that builds the widget.
    auto const home = hx::threading::currentThreadInfo();
    mEndpoint->mSurfaceChanged.connect(this, &QTmWidget::onSurfaceChanged, home);
    mEndpoint->mGeometryChanged.connect(this, &QTmWidget::onGeometryChanged, home);
    mEndpoint->getMouseEvent().connect(this, &QTmWidget::onRemoteMouseUpdate, home);
    updateMinimumSize();
    updateViewTransformations();
    repaint();
    if (mServiceSelector & service::cClipboardService)
        mEndpoint->snapshotLocalClipboard();
}

QTmWidget::~QTmWidget()
{
    // Comes before the members go: the CallBack base is destroyed only after them, and a slot
    // called in between would use a dead endpoint pointer or cursor table.
    disconnect_all();
}

void QTmWidget::scaleContent(bool scale)
{
    checkThread("QTmWidget::scaleContent");
    mScaleContent = scale;
    updateView();
}

void QTmWidget::setViewSrc(QRect const& viewSrc)
{
    checkThread("QTmWidget::setViewSrc");
    mViewSrc = viewSrc;
    updateView();
}

void QTmWidget::updateView()
{
    // First, because a larger minimum can resize the widget, and resizeEvent then stores a new
    // mViewSize for the transform to use.
    updateMinimumSize();
    updateViewTransformations();
    repaint();
}

void QTmWidget::addShadow()
{
    checkThread("QTmWidget::addShadow");
    if (mShadow)
        return;
    mShadow = true;
    repaint();
}

void QTmWidget::removeShadow()
{
    checkThread("QTmWidget::removeShadow");
    if (!mShadow)
        return;
    mShadow = false;
    repaint();
}

QSize QTmWidget::sizeHint() const
{
    return visibleArea().size();
}

void QTmWidget::updateMinimumSize()
{
    // Unscaled, the widget asks for room for the whole visible area; scaled, it may shrink to 100
    // x 100.
    setMinimumSize(mScaleContent ? QSize(100, 100) : visibleArea().size());
    updateGeometry();
}

void QTmWidget::updateViewTransformations()
{
    mImageToView = transformationFromImage2View(mViewSize, visibleArea().size(), mScaleContent);
    mViewToImage = mImageToView.inverted();
}

// Example with scaling: view 800 x 600, image 1600 x 900. The factors are 0.5 and 0.67, the
// smaller one wins, the picture becomes 800 x 450 and is shifted by (0, 75).
QTransform QTmWidget::transformationFromImage2View(QSize viewSize, QSize imageSize, bool scale)
{
    auto const vw = static_cast<float>(viewSize.width());
    auto const vh = static_cast<float>(viewSize.height());
    auto const iw = static_cast<float>(imageSize.width());
    auto const ih = static_cast<float>(imageSize.height());
    float s = 1;
    // Before the first resize the view has no size; a zero or negative factor would fold the
    // picture away and leave no inverse for the mouse.
    if (scale && vw > 0 && vh > 0) {
        // The comparison keeps the factor at 1 for a smaller picture and also keeps an empty image
        // from being a divisor.
        float const sx = iw > vw ? vw / iw : 1;
        float const sy = ih > vh ? vh / ih : 1;
        s = std::min(sx, sy);
    }
    // Whole pixels, so an unscaled picture is not smeared across pixel borders. Negative when the
    // picture is larger: 1000 wide in a view of 800 gives -100.
    auto const dx = static_cast<int>((vw - iw * s) * 0.5f);
    auto const dy = static_cast<int>((vh - ih * s) * 0.5f);
    QTransform transform;
    // QTransform applies the later call to a point first: points are scaled, then shifted. In the
    // other order the offset would be scaled too.
    transform.translate(dx, dy);
    transform.scale(s, s);
    return transform;
}

QRect QTmWidget::map_VS_to_IMG(QRect const& rect) const
{
    return rect.translated(-mEndpoint->virtualScreen().topLeft());
}

QRect QTmWidget::map_VS_to_VI(QRect const& rect) const
{
    return rect.translated(-visibleArea().topLeft());
}

// The hot spot, not the picture's corner, lies on the reported position: position (100, 50) with
// hot spot (4, 4) puts the corner at (96, 46).
QRect QTmWidget::mouseRectOnVS(MouseAction const& action) const
{
    auto const shown = mCursors.cursor(action.mShape);
    if (!shown)
        return QRect();
    return QRect(QPoint(action.mPos.x, action.mPos.y) - shown->mHotSpot, shown->mPicture->size());
}

void QTmWidget::onSurfaceChanged(QRect const& imageRect)
{
    checkThread("QTmWidget::onSurfaceChanged");
    // From IMG to VI, then through the transform to the widget. The margin of 5 covers
    // neighbouring pixels that smooth scaling blends in, and rounding.
    QRect const visible = tools::enlarge(imageRect, 5).translated(-viewToImageOffset());
    update(mImageToView.mapRect(visible));
}

void QTmWidget::onGeometryChanged()
{
    checkThread("QTmWidget::onGeometryChanged");
    updateView();
}

void QTmWidget::onRemoteMouseUpdate(MouseAction const& action)
{
    checkThread("QTmWidget::onRemoteMouseUpdate");
    MouseAction copy = action;
    if (copy.equals(mCurrentPointer))
        return;
    // takeEcho uses up commands, so it is asked once per report and only after an unchanged report
    // has been dropped.
    copy.mSynthetic = mTrackedCommands->takeEcho(copy.mPos);
    setCurrentPointer(copy);
    if (mRemoteControlActive && copy.mSynthetic)
        redrawRemoteMouseAsOwnCursor();
}

void QTmWidget::setCurrentPointer(MouseAction const& action)
{
    // Must precede the assignment: afterwards the old position and shape are lost and the old
    // pointer picture would stay on screen.
    refresh(mCurrentPointer);
    mCurrentPointer = action;
    refresh(mCurrentPointer);
}

void QTmWidget::refresh(MouseAction const& action)
{
    QRect const area = mouseRectOnVS(action);
    // A shape without a picture gives a null rectangle, which the margin in onSurfaceChanged would
    // turn into a needless repaint.
    if (!area.isNull())
        onSurfaceChanged(map_VS_to_IMG(area));
}

bool QTmWidget::shouldShowMouseAsOwnCursor() const
{
    return mRemoteControlActive && mCurrentPointer.mSynthetic;
}

void QTmWidget::redrawRemoteMouseAsOwnCursor()
{
    auto const shown = mCursors.cursor(mCurrentPointer.mShape);
    if (shown)
        setCursor(*shown->mCursor);
    else
        unsetCursor();
}

void QTmWidget::updateMouse()
{
    onRemoteMouseUpdate(mCurrentPointer);
}

void QTmWidget::enableRemoteControl()
{
    setInteractionMode(0);
}

void QTmWidget::enablePointerMouse()
{
    setInteractionMode(1);
}

void QTmWidget::disableInteraction()
{
    setInteractionMode(2);
}

void QTmWidget::setInteractionMode(int mode)
{
    checkThread("QTmWidget::setInteractionMode");
    mInteractionMode = mode;
    updateRemoteControlState();
}

// In mode 0 the active flag follows the focus, and only a change acts, so repeated calls do not
// flush again. In the other modes an active control is ended even while the widget keeps the
// focus.
void QTmWidget::updateRemoteControlState()
{
    bool const focus = hasFocus();
    if (mInteractionMode == 0) {
        if (focus != mRemoteControlActive) {
            if (focus)
                mRemoteControlActive = true;
            else
                deactivateRemoteControl();
        }
    } else if (mRemoteControlActive) {
        deactivateRemoteControl();
    }
    onRemoteMouseUpdate(mCurrentPointer);
}

void QTmWidget::deactivateRemoteControl()
{
    mRemoteControlActive = false;
    // Positions left over from this session could otherwise pass for echoes in the next one.
    mTrackedCommands->clear();
    mEndpoint->flushState();
    // The remote shape stops being the local cursor; the pointer is drawn into the picture again.
    unsetCursor();
    refresh(mCurrentPointer);
}

bool QTmWidget::fulfillRemoteControlRequirements() const
{
    return mInteractionMode == 0 && hasFocus();
}

// Asks neither mode nor focus. The next updateRemoteControlState takes the flag back unless the
// mode is 0 and the widget has the focus.
void QTmWidget::activateRemoteKeyControl()
{
    checkThread("QTmWidget::activateRemoteKeyControl");
    mRemoteControlActive = true;
}

void QTmWidget::disableRemoteKeyControl()
{
    checkThread("QTmWidget::disableRemoteKeyControl");
    mRemoteControlActive = false;
    mTrackedCommands->clear();
    mEndpoint->flushState();
}

QPoint QTmWidget::map_to_VS(QMouseEvent* event)
{
    return map_to_VS(event->position().toPoint());
}

QPoint QTmWidget::map_to_VS(QWheelEvent* event)
{
    return map_to_VS(event->position().toPoint());
}

QPoint QTmWidget::map_to_VS(QPoint const& point)
{
    QRect const visible = visibleArea();
    // Widget to VI by the inverse transform, then to VS by adding the visible corner.
    QPoint const wanted = mViewToImage.map(point) + visible.topLeft();
    QRegion const region = mEndpoint->monitorRgn().intersected(visible);
    // The last valid position is state: a pointer in a gap between monitors or outside them is
    // pulled towards it, and the result is the start for the next call.
    mLastValidPos = region.contains(wanted) ? wanted : findNearestValidPos(region, mLastValidPos, wanted);
    return mLastValidPos;
}

// Example: region (0,0) to (99,99), from (50,50), to (150,60). The box between them cuts out
// (50,50) to (99,60), whose corner (99,60) is nearest, so the pointer slides along the edge.
QPoint QTmWidget::findNearestValidPos(QRegion const& region, QPoint const& from, QPoint const& to)
{
    QRect const box(QPoint(std::min(from.x(), to.x()), std::min(from.y(), to.y())),
        QPoint(std::max(from.x(), to.x()), std::max(from.y(), to.y())));
    QPoint best = from;
    for (QRect const& part : region.intersected(box)) {
        for (QPoint const corner : { part.topLeft(), part.topRight(), part.bottomLeft(), part.bottomRight() })
            best = tools::selectNearest(to, best, corner);
    }
    return best;
}

MouseAction QTmWidget::numbered(MouseAction action)
{
    // Counts every action built, also those that tryControlRemoteMouse then drops, so the numbers
    // sent can have gaps.
    action.setComment(std::to_string(mActionCounter++));
    return action;
}

namespace {

hx::Point toPoint(QPoint const& point)
{
    return hx::Point { point.x(), point.y() };
}

struct ButtonBits {
    Qt::MouseButton button;
    uint32_t down;
    uint32_t up;
};

constexpr ButtonBits cButtonBits[] = {
    { Qt::LeftButton, service::remote_control::rfbButton1MaskDown, service::remote_control::rfbButton1MaskUp },
    { Qt::MiddleButton, service::remote_control::rfbButton2MaskDown, service::remote_control::rfbButton2MaskUp },
    { Qt::RightButton, service::remote_control::rfbButton3MaskDown, service::remote_control::rfbButton3MaskUp },
};

} // namespace

// Call once per press or release, since it uses up the change of buttons. With left and right
// held, letting go of left gives button 3 down and button 1 up.
MouseAction QTmWidget::createMouseAction(QMouseEvent* event)
{
    Qt::MouseButtons const now = event->buttons();
    Qt::MouseButtons const released = mLastButtons & ~now;
    mLastButtons = now;
    uint32_t bits = 0;
    for (ButtonBits const& button : cButtonBits) {
        if (now.testFlag(button.button))
            bits |= button.down;
        if (released.testFlag(button.button))
            bits |= button.up;
    }
    return numbered(MouseAction(static_cast<MODIFIERS>(bits), toPoint(map_to_VS(event)), 0));
}

MouseAction QTmWidget::createMouseActionWoButtons(QMouseEvent* event)
{
    return numbered(MouseAction(service::remote_control::rfbNone, toPoint(map_to_VS(event)), 0));
}

MouseAction QTmWidget::createMouseActionWoButtons(QWheelEvent* event)
{
    // Qt reports the wheel by angle; a horizontal wheel only moves x.
    QPoint const angle = event->angleDelta();
    // The vertical angle wins: (0, -120) gives -120, (120, 0) gives 120, and (30, -120) gives
    // -120.
    int const wheel = angle.y() != 0 ? angle.y() : angle.x();
    return numbered(MouseAction(service::remote_control::rfbNone, toPoint(map_to_VS(event)), wheel));
}

void QTmWidget::tryControlRemoteMouse(MouseAction const& action)
{
    if (mRemoteControlActive && (mServiceSelector & service::cRemoteControlService)) {
        // Remembered before it is sent, so an echo cannot arrive ahead of its entry.
        mTrackedCommands->append(action);
        mEndpoint->controlMouse(action);
    } else if (mInteractionMode == 1 && (mServiceSelector & service::cPointerMouseService)) {
        mEndpoint->pointerMouse(action);
    }
}

void QTmWidget::fireMouseEvent(QMouseEvent* event, bool pressed)
{
    // Lives on the stack: a follower must not keep the pointer. Followers are told in every mode,
    // whatever the service selector allows.
    QTmPointerEvent pointer(map_to_VS(event), pressed ? 1u : 0u);
    mPointerEvent(&pointer);
}

void QTmWidget::mousePressEvent(QMouseEvent* event)
{
    checkThread("QTmWidget::mousePressEvent");
    fireMouseEvent(event, true);
    tryControlRemoteMouse(createMouseAction(event));
    QWidget::mousePressEvent(event);
}

void QTmWidget::mouseReleaseEvent(QMouseEvent* event)
{
    checkThread("QTmWidget::mouseReleaseEvent");
    fireMouseEvent(event, false);
    tryControlRemoteMouse(createMouseAction(event));
    QWidget::mouseReleaseEvent(event);
}

void QTmWidget::mouseMoveEvent(QMouseEvent* event)
{
    checkThread("QTmWidget::mouseMoveEvent");
    fireMouseEvent(event, true);
    tryControlRemoteMouse(createMouseActionWoButtons(event));
    QWidget::mouseMoveEvent(event);
}

void QTmWidget::wheelEvent(QWheelEvent* event)
{
    checkThread("QTmWidget::wheelEvent");
    tryControlRemoteMouse(createMouseActionWoButtons(event));
    // Left unaccepted, so a surrounding scroll area scrolls too.
    QWidget::wheelEvent(event);
}

void QTmWidget::onKeyEvent(KeyboardAction const& action)
{
    checkThread("QTmWidget::onKeyEvent");
    if (mRemoteControlActive)
        mEndpoint->controlKeyboard(action);
}

void QTmWidget::onSystemKeyEvents(KeyboardAction const& action)
{
    onKeyEvent(action);
}

void QTmWidget::snapshotLocalClipboard()
{
    if (mServiceSelector & service::cClipboardService)
        mEndpoint->snapshotLocalClipboard();
}

void QTmWidget::snapshotRemoteClipboard()
{
    if (mServiceSelector & service::cClipboardService)
        mEndpoint->snapshotRemoteClipboard();
}

bool QTmWidget::hasLocalClipboardChanged()
{
    return mEndpoint->hasLocalClipboardChanged();
}

bool QTmWidget::hasRemoteClipboardChanged()
{
    return mEndpoint->hasRemoteClipboardChanged();
}

void QTmWidget::offerLocalClipboardRemote()
{
    if (mServiceSelector & service::cClipboardService)
        mEndpoint->offerLocalClipboardRemote();
}

void QTmWidget::offerRemoteClipboardLocal()
{
    if (mServiceSelector & service::cClipboardService)
        mEndpoint->offerRemoteClipboardLocal();
}

void QTmWidget::focusInEvent(QFocusEvent*)
{
    checkThread("QTmWidget::focusInEvent");
    // Qt has already moved the focus when it sends this event, so hasFocus() answers true here and
    // false in focusOutEvent.
    updateRemoteControlState();
    snapshotRemoteClipboard();
    if (hasLocalClipboardChanged())
        offerLocalClipboardRemote();
}

void QTmWidget::focusOutEvent(QFocusEvent*)
{
    checkThread("QTmWidget::focusOutEvent");
    updateRemoteControlState();
    snapshotLocalClipboard();
    if (hasRemoteClipboardChanged())
        offerRemoteClipboardLocal();
}

void QTmWidget::setBackgroundColorToBlack()
{
    QPalette shown = palette();
    shown.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::black, Qt::SolidPattern));
    setPalette(shown);
    // paintEvent draws only picture, pointer and frame; the black around them comes from this
    // fill.
    setAutoFillBackground(true);
}

void QTmWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    mViewSize = size();
    updateViewTransformations();
}

void QTmWidget::paintEvent(QPaintEvent* event)
{
    if (!isVisible())
        return;
    QPainter painter(this);
    painter.setWorldTransform(mImageToView);
    QRect const visible = visibleArea();
    QRect const exposed = mViewToImage.mapRect(event->rect()).intersected(QRect(QPoint(0, 0), visible.size()));
    // One pixel more on each side hides rounding at the edges of the exposed part. It can reach
    // the ring where the frame lies, so the frame is drawn last.
    QRect const d = tools::enlarge(exposed, 1);
    // d is in VI, src in IMG: with an offset of (200, 100), a part at (10, 10) is read from (210,
    // 110).
    QRect const src = d.translated(viewToImageOffset());
    if (mScaleContent)
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    auto const image = mEndpoint->image();
    if (image && !image->isNull()) {
        painter.drawImage(QRectF(d), *image, QRectF(src));
        if (mShadow)
            painter.fillRect(d, QColor(0, 0, 0, 192));
    }
    if (!mShadow)
        drawMouse(painter, d);
    drawBounds(painter);
}

void QTmWidget::drawMouse(QPainter& painter, QRect clip)
{
    if (shouldShowMouseAsOwnCursor())
        return;
    auto const shown = mCursors.cursor(mCurrentPointer.mShape);
    if (!shown)
        return;
    // The clip must not outlast the pointer, or drawBounds would lose parts of the frame.
    painter.save();
    painter.setClipRect(clip, Qt::IntersectClip);
    painter.drawPixmap(map_VS_to_VI(mouseRectOnVS(mCurrentPointer)).topLeft(), *shown->mPicture);
    painter.restore();
}

void QTmWidget::drawBounds(QPainter& painter)
{
    // Width 0: one device pixel whatever the scale.
    QPen pen(Qt::darkGray);
    pen.setWidth(0);
    painter.setPen(pen);
    int const w = visibleArea().width();
    int const h = visibleArea().height();
    // The lines lie just outside the picture: for 100 x 50 they run at x -1 and 100, y -1 and 50.
    painter.drawLine(QPoint(-1, -1), QPoint(w, -1));
    painter.drawLine(QPoint(-1, h), QPoint(w, h));
    painter.drawLine(QPoint(-1, -1), QPoint(-1, h));
    painter.drawLine(QPoint(w, -1), QPoint(w, h));
}

// Read from the endpoint on each call, so it can be ahead of the transforms until updateView runs.
// Empty when mViewSrc misses the virtual screen.
QRect QTmWidget::visibleArea() const
{
    return mEndpoint->virtualScreen().intersected(mViewSrc);
}

// With the virtual screen starting at (-1920, 0) and the visible area at (0, 0), the offset is
// (1920, 0).
QPoint QTmWidget::viewToImageOffset() const
{
    return visibleArea().topLeft() - mEndpoint->virtualScreen().topLeft();
}
