// ClientRemoteViewer: the main window that shows the screen presented in a session, the remote
// surface of the session's current resource. Its title names the presenting side; the picture
// takes remote control while this side controls and falls back to the pointer otherwise. The menu
// "Ansicht" fits the picture to the window and switches full screen; dropped files go to the
// supporter; losing the focus releases the keys and buttons held on the remote side. It has no
// close button: its owner shows, hides and releases it.
//
// GUI thread only (the thread that makes it), checked in debug builds; the resource's change
// notifications reach it there.
#pragma once

#include "presentation/UI/ClientRemoteViewerForm.h"

#include "LifecyclePolicy.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"

#include <QMainWindow>
#include <QString>

#include <memory>
#include <pthread.h>

class DropEventHandler;

namespace app_elements::window {
class RemoteAccessEndpointView;
}

namespace application::dm {
class CurrentResource;
class InquiryRdModelProjection;
class LoggedOnUser;
} // namespace application::dm

namespace application::service {
class DO_Repository;
}

namespace service {
class IRemoteAccessEndpoint;
}

class ClientRemoteViewer : public QMainWindow,
                           public hx::delegate::CallBack,
                           public hx::LifecyclePolicy<ClientRemoteViewer> {
    Q_OBJECT

public:
    ClientRemoteViewer(application::service::DO_Repository* repository,
        SmartPtr<application::dm::InquiryRdModelProjection> const& inquiry,
        SmartPtr<application::dm::LoggedOnUser> const& user,
        SmartPtr<application::dm::CurrentResource> const& resource);
    ~ClientRemoteViewer() override;
    ClientRemoteViewer(ClientRemoteViewer const&) = delete;
    ClientRemoteViewer& operator=(ClientRemoteViewer const&) = delete;

    // Follows another current resource.
    void set(SmartPtr<application::dm::CurrentResource> const& resource);
    void showMainWindow();
    void hideMainWindow();
    void updateScaleToFitWindowSize();
    void toggleFullscreen();
    // These four only emit their request: no window of this program takes a copy or a move.
    void copyView();
    void copyViewIntoNewWindow();
    void moveViewIntoNewWindow();
    void syncSessionViews();

    SmartPtr<application::dm::CurrentResource> const& resource() const { return mResource; }
    QString title() const;
    Ui::ClientRemoteViewer const& form() const { return *mUi; }
    app_elements::window::RemoteAccessEndpointView* view() const { return mView.get(); }

Q_SIGNALS:
    void quitRequest();
    void closeRequest();
    void copyViewIntoAnotherTabRequest(ClientRemoteViewer* viewer);
    void copyViewIntoAnotherWindowRequest(ClientRemoteViewer* viewer);
    void moveViewIntoAnotherWindowRequest(ClientRemoteViewer* viewer);
    void toggleFullscreenRequest(ClientRemoteViewer* viewer);
    void syncSessionViewsRequest(ClientRemoteViewer* viewer);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void onShowingResourceChanged();
    void updateTitle();
    void setupActions();
    void setupCentralWidget();
    void checkThread(char const* entry) const;

    application::service::DO_Repository* mRepository;
    SmartPtr<application::dm::CurrentResource> mResource;
    std::shared_ptr<DropEventHandler> mDropHandler;
    std::unique_ptr<Ui::ClientRemoteViewer> mUi;
    std::shared_ptr<app_elements::window::RemoteAccessEndpointView> mView;
    std::shared_ptr<::service::IRemoteAccessEndpoint> mEndpoint;
    pthread_t mHomeThread;
};
