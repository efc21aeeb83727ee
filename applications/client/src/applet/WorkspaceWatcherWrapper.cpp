#include "applet/WorkspaceWatcherWrapper.h"

#include "applet/SupportGuestUI.h"

#include <QGuiApplication>

WorkspaceWatcherWrapper::WorkspaceWatcherWrapper(SupportGuestUI* ui)
    : mUi(ui)
{
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(
            application, &QGuiApplication::applicationStateChanged, &mWatcher, [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    applicationHasBeenActivated();
            });
}

WorkspaceWatcherWrapper::~WorkspaceWatcherWrapper() = default;

void WorkspaceWatcherWrapper::applicationHasBeenActivated()
{
    mUi->applicationHasBeenActivated();
}
