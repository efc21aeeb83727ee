/*
 * Joins the parts of the in-session page: form, state strip, chat, history, remote viewer, closing
 * and dropping. The constructor builds the form and binds the views, then bindDM subscribes to the
 * model and draws the first state. Later changes arrive through mModel and mFollowed on the main
 * thread; the handlers redraw the form and post events to the bus that name the state to show. A
 * remote viewer is held only while there is a session. On destruction the subscriptions end before
 * the objects they would use are released.
 */
#include "presentation/UI/InRemoteAccessView.h"

#include "presentation/UI/InRemoteAccessStateView.h"
#include "presentation/UI/InRemoteAccessViewForm.h"

#include "UiToolsLinks.h"
#include "UiToolsStyle.h"
#include "domainmodel/DateTime.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/Supporter.h"
#include "events/AppEvent.h"
#include "presentation/UI/ButtonWithChatCounter.h"
#include "presentation/UI/ClientRemoteViewer.h"
#include "presentation/UI/CloseClientHelper.h"
#include "presentation/UI/DropEventHandler.h"
#include "presentation/UI/ElidedLabel.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/SingleChatView.h"
#include "presentation/UI/SingleHistoryView.h"
#include "service/DO_Repository.h"
#include "threading/MainThreadCheck.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

namespace {

constexpr uint32_t cInRemoteAccessViewHistory = 20;
constexpr double cDisconnectedOpacity = 0.6;

QUrl defaultSupporterPicture()
{
    return tools::createLinkForDefaultSupporterImage(QStringLiteral("70"));
}

} // namespace

// The parameter is moved into mModel, so the initialisers after it read mModel. The handlers are
// matched by position: company account, taxameter, resource. User and request are taken once here
// and kept for the life of the page.
InRemoteAccessView::InRemoteAccessView(std::shared_ptr<RoleViewModel> model, application::EventBus& eventBus)
    : QWidget(nullptr)
    , application::EventBusEndpoint(eventBus, cInRemoteAccessViewHistory)
    , mModel(std::move(model))
    , mFollowed(std::make_unique<InSessionObjects>(mModel,
          InSessionObjects::Handlers { [this] { onCompanyAccountChanged(); }, [this] { updateTaxameterView(); },
              [this] { onCurrentResource(); } }))
    , mLoggedOnUser(mModel->loggedOnUser())
    , mInquiry(mModel->request())
    , mDropEventHandler(std::make_shared<DropEventHandler>(mModel->objects(), mInquiry, mLoggedOnUser))
{
    application::service::DO_Repository& repository = *mModel->objects();
    mCloseClientHelper
        = new CloseClientHelper(this, repository, *mModel->services(), eventBus, mLoggedOnUser, mInquiry);
    // Must come before the bindings below, which use the form's widgets. bindDM comes last because
    // its first updates already write to the labels.
    setupUi();
    mUi->chatView->bindDataForClientWithInput(repository, mInquiry, mLoggedOnUser);
    mUi->chatView->show();
    QObject::connect(mUi->chatView, &SingleChatView::amountChanged, this, &InRemoteAccessView::reconnectAmountChanged);
    mUi->historyView->bindDate(repository, mInquiry, mLoggedOnUser);
    mUi->historyView->show();
    bindDM();
}

InRemoteAccessView::~InRemoteAccessView()
{
    destroy();
}

void InRemoteAccessView::destroy()
{
    // Every subscription and pending look-up answer goes first: nothing may redraw or post now.
    application::EventBusEndpoint::disconnect_all();
    mModel->stopListening(this);
    mFollowed->stop();
    // The user object is shared with the model and can outlive this page, so its hooks are taken
    // off here; left in place, they could still call into a page that is gone.
    if (mLoggedOnUser) {
        mLoggedOnUser->unhookAskForAllowInstall();
        mLoggedOnUser->unhookStartDownloadAndInstallRH();
    }
    // The viewer was made with the resource from mFollowed, so it is released first.
    mRemoteViewer.reset();
    mFollowed.reset();
}

void InRemoteAccessView::setupUi()
{
    mUi = std::make_unique<Ui_InRemoteAccessView>();
    mUi->setupUi(this);
    setAcceptDrops(true);
    // The strip gets the same model and bus, and builds its own form and subscriptions in this
    // call.
    mUi->widgetStateView->setup(mModel, eventBus());
    // The casts give the list one element type; a braced list of different pointer types would not
    // compile in this loop.
    for (QWidget* widget : { static_cast<QWidget*>(mUi->label_3), static_cast<QWidget*>(mUi->labelSupporterName),
             static_cast<QWidget*>(mUi->labelPhone), static_cast<QWidget*>(mUi->labelPhoneID),
             static_cast<QWidget*>(mUi->labelTaxameter), static_cast<QWidget*>(mUi->pushButtonChat_2),
             static_cast<QWidget*>(mUi->pushButtonHistory_2), static_cast<QWidget*>(mUi->pushButtonChat),
             static_cast<QWidget*>(mUi->pushButtonHistory) })
        tools::setPixelSizeTo(widget, 14);
    // Lets the layout use the buttons' real rectangles, so that the margins of a platform style do
    // not open gaps between the tabs.
    for (QWidget* tab : { static_cast<QWidget*>(mUi->pushButtonChat), static_cast<QWidget*>(mUi->pushButtonHistory),
             static_cast<QWidget*>(mUi->pushButtonChat_2), static_cast<QWidget*>(mUi->pushButtonHistory_2) })
        tab->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    for (ButtonWithChatCounter* tab : { mUi->pushButtonChat, mUi->pushButtonChat_2 })
        tab->setPixmapPath(QStringLiteral(":/shared/chat_notify_orange.png"));
    // Only the tab that leads to the other page is connected; the selected one on each page has
    // nothing to do.
    QObject::connect(mUi->pushButtonHistory, &QPushButton::clicked, this, &InRemoteAccessView::onToHistory);
    QObject::connect(mUi->pushButtonChat_2, &QPushButton::clicked, this, &InRemoteAccessView::onToChat);
    // Stays hidden until updateTaxameterView has a duration to set apart.
    mUi->line_2->hide();
    // The starting state. If there is a session already, bindDM posts ENTER_SHOW_IN_REMOTE_ACCESS
    // after this one.
    post2EventBus(application::AppEvent<application::ENTER_SHOW_CHAT>::create());
}

void InRemoteAccessView::bindDM()
{
    // If the subscription answers true, the current supporter is drawn at once instead of waiting
    // for a change. The session below is handled the same way.
    if (mModel->onSupporterChange(this, &InRemoteAccessView::updateStateInformation))
        updateStateInformation(mModel->supporter());
    mFollowed->followCompanyAccount();
    hookCallbackToLoggedOnUser();
    if (mModel->onSessionChange(this, &InRemoteAccessView::onUpdateViewsOnSessionChanged))
        onUpdateViewsOnSessionChanged(mModel->assignedSession());
    // Sent last, so that the subscriptions made above are in place when the notice goes out.
    mInquiry->notifyChange();
}

// Shows only a supporter assigned to the request. For none, or another one, the name is empty, the
// default picture is used and the phone row is hidden. The life sign check gets the supporter in
// either case.
void InRemoteAccessView::updateStateInformation(SmartPtr<application::dm::Supporter> const& supporter)
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessView::updateStateInformation");
    updateCurrentSupporterForLifeSignCheck(supporter);
    bool const assigned = supporter && mModel->isAssignedSupporter(supporter);
    mUi->labelSupporterGravatar->setEmailAddress(
        assigned ? supporter->email() : std::string(), defaultSupporterPicture());
    mUi->labelSupporterName->setText(assigned ? QString::fromStdString(supporter->displayName()) : QString());
    std::string const phone = assigned ? supporter->phone() : std::string();
    mUi->labelPhone->setText(QString::fromStdString(phone));
    // Caption and number go together, so an assigned supporter without a phone number leaves no
    // lone caption.
    mUi->labelPhone->setVisible(!phone.empty());
    mUi->labelPhoneID->setVisible(!phone.empty());
}

// If supporter A is followed by an empty one, A stays the one being checked: once his life sign is
// gone the page is dimmed, though no supporter is passed in any more. Before the first supporter
// nothing happens.
void InRemoteAccessView::updateCurrentSupporterForLifeSignCheck(SmartPtr<application::dm::Supporter> const& supporter)
{
    // An empty supporter keeps the last one: his leaving is what the check is there to show.
    if (supporter && supporter != mLifeSignSupporter)
        mLifeSignSupporter = supporter;
    if (!mLifeSignSupporter)
        return;
    if (application::dm::User::mainLifeSignEquals(mLifeSignSupporter->lifeSign(), application::dm::cLifeSignGone)) {
        post2EventBus(application::AppEvent<application::ENTER_SHOW_SUPPORTER_DISCONNECT>::create());
        auto* effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(cDisconnectedOpacity);
        // The widget owns its effect and deletes the one before, so repeated calls do not pile up
        // effects, and the nullptr further down removes this one.
        setGraphicsEffect(effect);
        // Qt disables the widgets inside along with the page, so they take no input until the life
        // sign is back.
        setEnabled(false);
        return;
    }
    // Reached on each update with the supporter present, not only after a disconnect, so the state
    // is chosen anew from the model.
    if (mModel->withActiveRemoteAccess())
        post2EventBus(application::AppEvent<application::ENTER_SHOW_IN_REMOTE_ACCESS>::create());
    else
        post2EventBus(application::AppEvent<application::ENTER_SHOW_CHAT>::create());
    setEnabled(true);
    setGraphicsEffect(nullptr);
}

// Has three cases: a session shows the strip; no session but a supporter falls back to chat and
// hides it; neither leaves event and strip as they were. The steps after that run in all three.
void InRemoteAccessView::onUpdateViewsOnSessionChanged(SmartPtr<application::dm::Session> const& session)
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessView::onUpdateViewsOnSessionChanged");
    if (session) {
        post2EventBus(application::AppEvent<application::ENTER_SHOW_IN_REMOTE_ACCESS>::create());
        mUi->widgetStateView->show();
    } else if (mModel->hasSupporter()) {
        post2EventBus(application::AppEvent<application::ENTER_SHOW_CHAT>::create());
        mUi->widgetStateView->hide();
    }
    mFollowed->followTaxameter();
    // Only for a viewer from before this change; one made below does not exist yet.
    if (mRemoteViewer)
        onCurrentResource();
    // In this order a new viewer gets the resource just taken.
    mFollowed->followResource(session);
    createRemoteViewer(session);
}

// With a session and no viewer one is made; with both, the old one is kept; without a session it
// is released. Relies on followResource having run, since the new viewer takes mFollowed's
// resource.
void InRemoteAccessView::createRemoteViewer(SmartPtr<application::dm::Session> const& session)
{
    if (!mRemoteViewer && !session)
        return;
    if (!mRemoteViewer)
        mRemoteViewer
            = std::make_shared<ClientRemoteViewer>(mModel->objects(), mInquiry, mLoggedOnUser, mFollowed->resource());
    if (!session)
        mRemoteViewer.reset();
}

void InRemoteAccessView::onCurrentResource()
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessView::onCurrentResource");
    if (!mRemoteViewer)
        return;
    // Both are needed: a hidden page keeps the viewer's window hidden even while something is
    // presented to this side.
    if (isVisible() && mFollowed->presentedToThisSide())
        mRemoteViewer->showMainWindow();
    else
        mRemoteViewer->hideMainWindow();
}

void InRemoteAccessView::updateTaxameterView()
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessView::updateTaxameterView");
    uint32_t const seconds = mFollowed->elapsedSeconds();
    // 0 stands for no duration: the text, its reserved width and the separator all go, so the
    // heading leaves no gap. From 1 second on they are back.
    if (seconds != 0) {
        mUi->labelTaxameter->setText(QCoreApplication::translate("InRemoteAccessView", "Dauer") + QStringLiteral(": ")
            + QString::fromStdString(application::dm::DateTime::formatElapsedSeconds(seconds)));
        // The reserved width keeps the heading from shifting as the digits change.
        mUi->labelTaxameter->setMinimumSize(105, 0);
        mUi->line_2->show();
    } else {
        mUi->labelTaxameter->clear();
        mUi->labelTaxameter->setMinimumSize(0, 0);
        mUi->line_2->hide();
    }
}

void InRemoteAccessView::onCompanyAccountChanged()
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessView::onCompanyAccountChanged");
    updateStateInformation(mModel->supporter());
    onToChat();
    post2EventBus(application::AppEvent<application::CHANGE_WINDOW_SIZE_TO_BIGGEST>::create());
}

void InRemoteAccessView::reconnectAmountChanged(int count)
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessView::reconnectAmountChanged");
    // Both chat tabs get the count, because the stack shows only one of them at a time and the
    // page can change without a new count.
    mUi->pushButtonChat->setChatCount(count);
    mUi->pushButtonChat_2->setChatCount(count);
    post2EventBus(application::AppEvent<application::CHAT_GLOBAL_AMOUT_CHANGE, int>::create(count));
}

void InRemoteAccessView::onToChat()
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessView::onToChat");
    // The indexes 0 here and 1 in onToHistory follow the order in which the form adds its pages.
    // Setting the current one again changes nothing.
    mUi->stackedWidgetChatAndHistory->setCurrentIndex(0);
}

void InRemoteAccessView::onToHistory()
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessView::onToHistory");
    mUi->stackedWidgetChatAndHistory->setCurrentIndex(1);
}

void InRemoteAccessView::closeEvent(QCloseEvent* event)
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessView::closeEvent");
    // Ignoring the event keeps Qt from closing the window; what happens next is up to the branches
    // below.
    event->ignore();
    // Spontaneous means the close came from the window system, such as the title bar's button;
    // that is only reported on the bus. A close() called in the program starts the closing through
    // the helper.
    if (event->spontaneous())
        post2EventBus(application::AppEvent<application::CLOSE_VIEW_EVENT>::create());
    else
        mCloseClientHelper->startClosing();
}

// Called only because setupUi accepts drops for this widget. Qt delivers the drop later only if
// the drag was accepted, which is left to the handler.
void InRemoteAccessView::dragEnterEvent(QDragEnterEvent* event)
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessView::dragEnterEvent");
    mDropEventHandler->dragEnterEvent(event);
}

void InRemoteAccessView::dropEvent(QDropEvent* event)
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessView::dropEvent");
    mDropEventHandler->dropEvent(event);
}
