#include "desktopsharing_views/RemoteAccessEndpointView.h"
#include "threading/MainThreadCheck.h"

#include <QPointer>

namespace app_elements::window {

namespace {

// Deletes the widget unless Qt already has, with a parent that went first.
template <class Widget> std::shared_ptr<Widget> ownedUnlessGone(Widget* widget)
{
    QPointer<Widget> alive(widget);
    return std::shared_ptr<Widget>(widget, [alive](Widget*) { delete alive.data(); });
}

} // namespace

RemoteAccessEndpointView::RemoteAccessEndpointView(
    std::shared_ptr<service::IRemoteAccessEndpoint> const& endpoint, service::ServiceSelector selector, QWidget* parent)
    : mEndpoint(endpoint)
    , mScrollArea(ownedUnlessGone(new QScrollArea(parent)))
    , mWidget(ownedUnlessGone(new QTmWidget(mEndpoint, selector, mScrollArea.get())))
{
    HX_CHECK_MAIN_THREAD("RemoteAccessEndpointView::RemoteAccessEndpointView");
    mScrollArea->setObjectName("RemoteAccessEndpointViewScroller");
    mScrollArea->setStyleSheet("#RemoteAccessEndpointViewScroller{background-color: grey;}");
    mScrollArea->setWidgetResizable(true);
    mScrollArea->setWidget(mWidget.get());
}

RemoteAccessEndpointView::~RemoteAccessEndpointView()
{
    HX_CHECK_MAIN_THREAD("RemoteAccessEndpointView::~RemoteAccessEndpointView");
    mWidget.reset();
    mScrollArea.reset();
    mEndpoint.reset();
}

} // namespace app_elements::window
