// app_elements::window::RemoteAccessEndpointView: one remote screen ready to embed: a scroll area
// holding a QTmWidget, with the few switches a window needs (fit to the window, remote control or
// pointer mouse). A plain class: the view owns both widgets and the endpoint reference.
//
// The caller embeds getWidget() (the scroll area, made with the given parent) and should release
// the view before that parent goes; a widget Qt has already deleted with its parent is not deleted
// again. Main thread only, as the widget (checked in debug builds).
#pragma once

#include "desktopsharing_views/QTmWidget.h"

#include <QScrollArea>

#include <memory>

namespace app_elements::window {

class RemoteAccessEndpointView {
public:
    // Interaction starts as none.
    RemoteAccessEndpointView(std::shared_ptr<service::IRemoteAccessEndpoint> const& endpoint,
        service::ServiceSelector selector, QWidget* parent);
    // Releases the widget, then the scroll area, then the endpoint.
    virtual ~RemoteAccessEndpointView();
    RemoteAccessEndpointView(RemoteAccessEndpointView const&) = delete;
    RemoteAccessEndpointView& operator=(RemoteAccessEndpointView const&) = delete;

    QScrollArea* getWidget() const { return mScrollArea.get(); }
    QWidget* getViewPort() const { return mScrollArea->viewport(); }
    service::IRemoteAccessEndpoint* getSurface() const { return mEndpoint.get(); }
    QTmWidget* surfaceWidget() const { return mWidget.get(); }

    void setViewSrc(QRect const& viewSrc) { mWidget->setViewSrc(viewSrc); }
    void scaleContent(bool scale) { mWidget->scaleContent(scale); }
    bool isScalingContent() const { return mWidget->isScalingContent(); }
    void addShadow() { mWidget->addShadow(); }
    void removeShadow() { mWidget->removeShadow(); }
    void enableRemoteControl() { mWidget->enableRemoteControl(); }
    void enablePointerMouse() { mWidget->enablePointerMouse(); }
    void disableInteraction() { mWidget->disableInteraction(); }

    hx::delegate::signal1<QTmPointerEvent*>& pointerEvent() { return mWidget->mPointerEvent; }
    hx::delegate::signal1<service::remote_control::KeyboardAction const&>& keyEvent() { return mWidget->mKeyEvent; }

private:
    std::shared_ptr<service::IRemoteAccessEndpoint> mEndpoint;
    std::shared_ptr<QScrollArea> mScrollArea;
    std::shared_ptr<QTmWidget> mWidget;
};

} // namespace app_elements::window
