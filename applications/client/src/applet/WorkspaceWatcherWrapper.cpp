#include "applet/WorkspaceWatcherWrapper.h"

#include "applet/SupportGuestUI.h"
#include "threading/MainThreadCheck.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

WorkspaceWatcherWrapper::WorkspaceWatcherWrapper(SupportGuestUI* ui)
    : mUi(ui)
{
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(
            application, &QGuiApplication::applicationStateChanged, &mWatcher, [this](Qt::ApplicationState state) {
                // On X11 the state turns active with the focus change that makes one of our windows
                // the active one; asked at once, the active window is not set yet. Asked once the
                // change is through, a window of ours that took the focus is no activation to
                // restore from. Nor is a menu of ours, the tray's opened by a right click: it
                // takes the focus, yet is no active window. Nor is a window that took the focus
                // and went within the turn (a session's end swaps its windows): no window is
                // active then, yet ours had the focus.
                if (state != Qt::ApplicationActive)
                    return;
                QWindow* const focused = QGuiApplication::focusWindow();
                bool const tookFocus = focused != nullptr && focused->isVisible();
                QTimer::singleShot(0, &mWatcher, [this, tookFocus, window = QPointer<QWindow>(focused)] {
                    bool const wentAway = tookFocus && (window == nullptr || !window->isVisible());
                    if (!wentAway && QApplication::activePopupWidget() == nullptr)
                        applicationHasBeenActivated();
                });
            });
}

WorkspaceWatcherWrapper::~WorkspaceWatcherWrapper() = default;

void WorkspaceWatcherWrapper::applicationHasBeenActivated()
{
    HX_CHECK_MAIN_THREAD("WorkspaceWatcherWrapper::applicationHasBeenActivated");
    mUi->applicationHasBeenActivated();
}
