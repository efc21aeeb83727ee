// The remote screen in its scroll area: how it is made, scroll bars unscaled and none when fitted,
// no mouse actions without the services, and the order and safety of its destruction.
#include "RemoteScreenStage.h"

#include "desktopsharing_views/RemoteAccessEndpointView.h"

#include <QMouseEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace endpoint_view_test {

using app_elements::test::patternImage;
using app_elements::test::RecordingEndpoint;
using app_elements::window::RemoteAccessEndpointView;

class EndpointView : public app_elements::test::RemoteScreenStage {
protected:
    // The screen is larger than the 300 x 200 scroll areas below. The returned pointer is the only
    // reference to the endpoint, which lets the destruction tests check use_count() against 1.
    std::shared_ptr<RecordingEndpoint> bigScreen()
    {
        auto endpoint = std::make_shared<RecordingEndpoint>(std::vector<QRect> { QRect(0, 0, 800, 600) });
        endpoint->setImage(patternImage(QSize(800, 600)));
        return endpoint;
    }
};

TEST_F(EndpointView, IsAGreyScrollAreaAroundTheWidgetStartingWithoutInteraction)
{
    auto const endpoint = bigScreen();
    RemoteAccessEndpointView view(endpoint, service::cRemoteControlService, mWindow.get());
    EXPECT_EQ(view.getWidget()->parentWidget(), mWindow.get());
    EXPECT_EQ(view.getWidget()->objectName(), "RemoteAccessEndpointViewScroller");
    EXPECT_EQ(view.getWidget()->styleSheet(), "#RemoteAccessEndpointViewScroller{background-color: grey;}");
    // A resizable scroll area stretches its widget to the viewport but not below the widget's
    // minimum size. The scroll bars therefore depend on that minimum alone, which the next test
    // relies on.
    EXPECT_TRUE(view.getWidget()->widgetResizable());
    EXPECT_EQ(view.getWidget()->widget(), view.surfaceWidget());
    EXPECT_EQ(view.getViewPort(), view.getWidget()->viewport());
    EXPECT_EQ(view.getSurface(), endpoint.get());
    // No enable call has been made yet, so this is the mode a new view starts in.
    EXPECT_EQ(view.surfaceWidget()->interactionMode(), 2);
}

TEST_F(EndpointView, UnscaledALargerScreenScrollsAndFittedItDoesNot)
{
    RemoteAccessEndpointView view(bigScreen(), service::cRemoteControlService, mWindow.get());
    view.getWidget()->setGeometry(0, 0, 300, 200);
    showWindow();
    settle();
    EXPECT_TRUE(view.getWidget()->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(view.getWidget()->verticalScrollBar()->isVisible());
    // 800 x 600 does not fit a viewport of at most 300 x 200, so both bars are needed.
    EXPECT_EQ(view.surfaceWidget()->minimumSize(), QSize(800, 600));

    view.scaleContent(true);
    EXPECT_TRUE(view.isScalingContent());
    // The scroll area lays itself out again through events, so the bars and the widget's size are
    // read only after these have run.
    settle();
    EXPECT_FALSE(view.getWidget()->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(view.getWidget()->verticalScrollBar()->isVisible());
    // Fitted, the minimum drops to 100 x 100, which is below the viewport, so the widget takes
    // exactly the viewport's size.
    EXPECT_EQ(view.surfaceWidget()->minimumSize(), QSize(100, 100));
    EXPECT_EQ(view.surfaceWidget()->size(), view.getViewPort()->size());
}

TEST_F(EndpointView, WithoutControlAndPointerServicesNoModeSendsAMouseAction)
{
    auto const endpoint = bigScreen();
    // Only the clipboard service is given, so the enable calls below ask for something the view
    // was not offered.
    RemoteAccessEndpointView view(endpoint, service::cClipboardService, mWindow.get());
    view.getWidget()->setGeometry(0, 0, 300, 200);
    showWindow();
    QTmWidget* widget = view.surfaceWidget();
    focus(widget);
    // The modes follow one another on the same view, and the endpoint's lists are never cleared,
    // so the two checks after the loop cover all three modes.
    for (int mode = 0; mode < 3; ++mode) {
        if (mode == 0)
            view.enableRemoteControl();
        else if (mode == 1)
            view.enablePointerMouse();
        else
            view.disableInteraction();
        // The buttons argument is the state after the event: left is held during the press and
        // nothing is held at the release. sendEvent() delivers at once, so nothing has to be
        // waited for.
        QMouseEvent press(
            QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        QMouseEvent release(
            QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &release);
    }
    EXPECT_TRUE(endpoint->controlled.empty());
    EXPECT_TRUE(endpoint->pointed.empty());
}

// A window that keeps a view and releases it in its own destructor body, as the viewer window does.
class OwningWindow : public QWidget {
public:
    // Both lambdas write to the caller's list while the window is being destroyed, so that list
    // must outlive the window.
    OwningWindow(std::shared_ptr<service::IRemoteAccessEndpoint> const& endpoint, std::vector<std::string>& gone)
        : mView(std::make_unique<RemoteAccessEndpointView>(endpoint, service::cRemoteControlService, this))
    {
        QObject::connect(mView->surfaceWidget(), &QObject::destroyed, [&gone] { gone.push_back("widget"); });
        QObject::connect(mView->getWidget(), &QObject::destroyed, [&gone] { gone.push_back("scroll area"); });
    }
    // The view goes while the QWidget base is still whole, before that base deletes its remaining
    // children, so the view's own destructor decides the order.
    ~OwningWindow() override { mView.reset(); }
    std::unique_ptr<RemoteAccessEndpointView> mView;
};

TEST_F(EndpointView, TheOwnerReleasesTheViewFirstWidgetBeforeScrollArea)
{
    // Declared before the window because the destroyed handlers still write to it during
    // window.reset().
    std::vector<std::string> gone;
    auto const endpoint = bigScreen();
    auto window = std::make_unique<OwningWindow>(endpoint, gone);
    window.reset();
    EXPECT_EQ(gone, (std::vector<std::string> { "widget", "scroll area" }));
    // The count is back to the test's own pointer, so neither the view nor the widget it showed
    // still holds the endpoint.
    EXPECT_EQ(endpoint.use_count(), 1) << "the view let the endpoint go";
}

TEST_F(EndpointView, AViewOutlivingItsParentDeletesNothingTwice)
{
    auto const endpoint = bigScreen();
    auto parent = std::make_unique<QWidget>();
    auto view = std::make_unique<RemoteAccessEndpointView>(endpoint, service::cRemoteControlService, parent.get());
    // Deleting the parent takes its child scroll area and the widget inside along, while the view
    // object lives on and must notice that both are gone.
    parent.reset();
    // Under the address sanitizer a second delete would end the test here.
    view.reset();
    // The endpoint must be released on this path too, where Qt and not the view deleted the
    // widgets.
    EXPECT_EQ(endpoint.use_count(), 1);
}

} // namespace endpoint_view_test
