/*
 * Shows the remote picture of one resource's endpoint in a main window. The constructor loads the
 * form, subscribes to the resource and only then builds the view, so onShowingResourceChanged
 * returns early on its first run and is called again once the view exists. After that each change
 * signal passes through it, which picks remote control or pointer and refreshes the title. Without
 * a resource or an endpoint no view is made, and the methods that use it test for that.
 */
#include "presentation/UI/ClientRemoteViewer.h"

#include "presentation/UI/DropEventHandler.h"

#include "desktopsharing_views/RemoteAccessEndpointView.h"
#include "domainmodel/computer/CurrentResource.h"
#include "remoteAccess/IRemoteAccessEndpoint.h"
#include "remoteAccess/ServiceSelector.h"
#include "threading/ThreadCheck.h"
#include "threading/ThreadObj.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QIcon>

#include <string>

ClientRemoteViewer::ClientRemoteViewer(application::service::DO_Repository* repository,
    SmartPtr<application::dm::InquiryRdModelProjection> const& inquiry,
    SmartPtr<application::dm::LoggedOnUser> const& user, SmartPtr<application::dm::CurrentResource> const& resource)
    : QMainWindow(nullptr)
    , hx::LifecyclePolicy<ClientRemoteViewer>(cLogAtShutdown)
    , mRepository(repository)
    , mDropHandler(std::make_shared<DropEventHandler>(repository, inquiry, user))
    , mUi(std::make_unique<Ui::ClientRemoteViewer>())
    , mHomeThread(pthread_self())
{
    mUi->setupUi(this);
    setAcceptDrops(true);
    set(resource);
    setWindowIcon(QIcon(QStringLiteral(":/shared/faces.ico")));
    setupActions();
    setupCentralWidget();
    // onShowingResourceChanged sets no title while there is no view, so a window without an
    // endpoint gets its title here.
    updateTitle();
    // Not closed from its title bar: the session decides when it goes.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
}

ClientRemoteViewer::~ClientRemoteViewer()
{
    // First, so that no change notification reaches the window while its parts are being released.
    disconnect_all();
    // The view's scroll area is a child of this window: released before the window's children go.
    mView.reset();
    mEndpoint.reset();
    mDropHandler.reset();
}

void ClientRemoteViewer::checkThread([[maybe_unused]] char const* entry) const
{
    HX_CHECK_THREAD(pthread_equal(pthread_self(), mHomeThread), mHomeThread, entry);
}

void ClientRemoteViewer::set(SmartPtr<application::dm::CurrentResource> const& resource)
{
    checkThread("ClientRemoteViewer::set");
    // The old resource would otherwise go on calling this window after the swap.
    if (mResource)
        mResource->changeSignal().disconnect(this, &ClientRemoteViewer::onShowingResourceChanged);
    mResource = resource;
    if (mResource) {
        // The connection carries this thread's info so that changes are delivered here; a thread
        // without a ThreadObj passes an empty one.
        hx::threading::ThreadObj* home = hx::threading::ThreadObj::currentThreadObj();
        mResource->changeSignal().connect(this, &ClientRemoteViewer::onShowingResourceChanged,
            home ? home->getInfo() : SmartPtr<hx::threading::ThreadInfo>());
    }
    // The connection brings later changes; the state the new resource has already is applied here.
    onShowingResourceChanged();
}

void ClientRemoteViewer::showMainWindow()
{
    checkThread("ClientRemoteViewer::showMainWindow");
    show();
}

void ClientRemoteViewer::hideMainWindow()
{
    checkThread("ClientRemoteViewer::hideMainWindow");
    hide();
}

void ClientRemoteViewer::updateScaleToFitWindowSize()
{
    checkThread("ClientRemoteViewer::updateScaleToFitWindowSize");
    if (mView)
        mView->scaleContent(mUi->actionScaleToFitWindowSize->isChecked());
}

void ClientRemoteViewer::toggleFullscreen()
{
    checkThread("ClientRemoteViewer::toggleFullscreen");
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
    Q_EMIT toggleFullscreenRequest(this);
}

void ClientRemoteViewer::copyView()
{
    Q_EMIT copyViewIntoAnotherTabRequest(this);
}

void ClientRemoteViewer::copyViewIntoNewWindow()
{
    Q_EMIT copyViewIntoAnotherWindowRequest(this);
}

void ClientRemoteViewer::moveViewIntoNewWindow()
{
    Q_EMIT moveViewIntoAnotherWindowRequest(this);
}

void ClientRemoteViewer::syncSessionViews()
{
    Q_EMIT syncSessionViewsRequest(this);
}

QString ClientRemoteViewer::title() const
{
    if (!mResource)
        return {};
    std::string const info = mResource->info();
    return QString::fromUtf8(info.data(), qsizetype(info.size()));
}

void ClientRemoteViewer::onShowingResourceChanged()
{
    checkThread("ClientRemoteViewer::onShowingResourceChanged");
    if (!mView)
        return;
    // No resource counts as not controlling and gives the pointer.
    if (mResource && mResource->iAmControler())
        mView->enableRemoteControl();
    else
        mView->enablePointerMouse();
    updateTitle();
}

void ClientRemoteViewer::updateTitle()
{
    setWindowTitle(title());
}

void ClientRemoteViewer::setupActions()
{
    QObject::connect(
        mUi->actionScaleToFitWindowSize, &QAction::triggered, this, [this] { updateScaleToFitWindowSize(); });
    QObject::connect(mUi->actionFullscreen, &QAction::triggered, this, [this] { toggleFullscreen(); });
    // Runs the handler once while mView is still null, so nothing is scaled here;
    // setupCentralWidget turns scaling on itself.
    mUi->actionScaleToFitWindowSize->trigger();
}

void ClientRemoteViewer::setupCentralWidget()
{
    mEndpoint = mResource ? mResource->remoteAccessEndpoint() : nullptr;
    if (!mEndpoint)
        return;
    mView = std::make_shared<app_elements::window::RemoteAccessEndpointView>(mEndpoint,
        ::service::cClipboardService | ::service::cRemoteControlService | ::service::cPointerMouseService, this);
    mView->scaleContent(true);
    setCentralWidget(mView->getWidget());
    onShowingResourceChanged();
}

void ClientRemoteViewer::focusInEvent(QFocusEvent*)
{
}

void ClientRemoteViewer::focusOutEvent(QFocusEvent* event)
{
    // A key held while the focus leaves is let go where this window does not see it, and the
    // remote side would keep it pressed.
    if (mEndpoint)
        mEndpoint->flushState();
    QMainWindow::focusOutEvent(event);
}

// Qt delivers drags and drops here because the constructor turned on setAcceptDrops. The shared
// handler alone decides on both, as the base class is not called.
void ClientRemoteViewer::dragEnterEvent(QDragEnterEvent* event)
{
    mDropHandler->dragEnterEvent(event);
}

void ClientRemoteViewer::dropEvent(QDropEvent* event)
{
    mDropHandler->dropEvent(event);
}
