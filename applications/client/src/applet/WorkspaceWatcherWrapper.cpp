#include "applet/WorkspaceWatcherWrapper.h"

#include "applet/SupportGuestUI.h"

#include <QGuiApplication>

WorkspaceWatcherWrapper::WorkspaceWatcherWrapper(SupportGuestUI* ui)
    : mUi(ui)
{
    // Queued: on X11 the state turns active when a window of ours takes the focus, before Qt names
    // that window the active one; asked at once, a question shown at rest would seem to be no
    // window and bring the start screen up behind it.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(
            application, &QGuiApplication::applicationStateChanged, &mWatcher,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    applicationHasBeenActivated();
            },
            Qt::QueuedConnection);
}

WorkspaceWatcherWrapper::~WorkspaceWatcherWrapper() = default;

void WorkspaceWatcherWrapper::applicationHasBeenActivated()
{
    mUi->applicationHasBeenActivated();
}
