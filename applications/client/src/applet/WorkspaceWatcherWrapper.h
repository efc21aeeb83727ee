// Tells the user-interface root when this application becomes the active one (Qt's application
// state turns to Qt::ApplicationActive; on X11 that follows the focus of its windows), once the
// event that made it active has been handled. Other states, other applications' activations, an
// activation while a menu of ours is open (the tray's: it takes the focus), and one whose focused
// window of ours is gone or hidden by then, tell nothing; an activation with no window of ours
// focused still tells. Made and deleted by the root, which outlives it; main thread
// (checked in debug builds).
#pragma once

#include <QObject>

class SupportGuestUI;

class WorkspaceWatcherWrapper {
public:
    explicit WorkspaceWatcherWrapper(SupportGuestUI* ui);
    WorkspaceWatcherWrapper(WorkspaceWatcherWrapper const&) = delete;
    WorkspaceWatcherWrapper& operator=(WorkspaceWatcherWrapper const&) = delete;
    ~WorkspaceWatcherWrapper();

    void applicationHasBeenActivated();

private:
    SupportGuestUI* mUi;
    // The connection's context: deleting it with the wrapper ends the connection.
    QObject mWatcher;
};
