/*
 * Fills a page once from the finished session's abstract and handles its closing. The constructor
 * builds the form, connects the tab buttons, hands the abstract to the chat and history views and
 * then writes the supporter's details. A close event from Qt and the two closing events from the
 * bus both end in closeOnce(), which gives up the callback and schedules the deletion. The getters
 * read the same abstract, which must not be null, as the constructor already reads it.
 */
#include "presentation/UI/EndScreenView.h"

#include "presentation/UI/EndScreenViewForm.h"

#include "UiToolsLinks.h"
#include "UiToolsStyle.h"
#include "domainmodel/DateTime.h"
#include "domainmodel/readmodel/InquiryAbstractToClipboardService.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "events/AppEvent.h"
#include "presentation/UI/ButtonWithChatCounter.h"
#include "presentation/UI/ElidedLabel.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/SingleChatView.h"
#include "presentation/UI/SingleHistoryView.h"
#include "threading/MainThreadCheck.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <utility>

namespace {

constexpr uint32_t cEndScreenViewHistory = 20;

} // namespace

EndScreenView::EndScreenView(application::service::DO_Repository& repository, application::EventBus& eventBus,
    SmartPtr<application::dm::InquiryAbstractValue> const& abstract, std::function<void()> const& onClose)
    : QWidget(nullptr)
    , application::EventBusEndpoint(eventBus, cEndScreenViewHistory)
    , mUi(std::make_unique<Ui_EndScreenView>())
    , mOnClose(onClose)
    , mAbstract(abstract)
{
    // Comes first, since everything below uses the form's widgets.
    mUi->setupUi(this);
    QObject::connect(mUi->pushButtonHistory, &QPushButton::clicked, this, &EndScreenView::onToHistory);
    QObject::connect(mUi->pushButtonChat_2, &QPushButton::clicked, this, &EndScreenView::onToChat);
    setupOsDependantOptions();
    setupChatView(repository);
    updateStateInformation();
}

EndScreenView::~EndScreenView()
{
    // Done in the body, while the form and the abstract still exist, so that no event arrives once
    // the members are being destroyed.
    application::EventBusEndpoint::disconnect_all();
}

bool EndScreenView::hide()
{
    HX_CHECK_MAIN_THREAD("EndScreenView::hide");
    // Taken before hiding, since it would be false afterwards.
    bool const wasVisible = isVisible();
    QWidget::hide();
    return wasVisible;
}

// Only detaches the page from the bus; it neither closes nor deletes it. Closing events from the
// bus no longer arrive after this, while a close event from Qt still reaches closeEvent().
void EndScreenView::destroy()
{
    HX_CHECK_MAIN_THREAD("EndScreenView::destroy");
    application::EventBusEndpoint::disconnect_all();
}

bool EndScreenView::hasSupporter() const
{
    HX_CHECK_MAIN_THREAD("EndScreenView::hasSupporter");
    return mAbstract->hasSupporter;
}

bool EndScreenView::hasCompany() const
{
    HX_CHECK_MAIN_THREAD("EndScreenView::hasCompany");
    return mAbstract->hasCompany;
}

std::string EndScreenView::supporterName() const
{
    HX_CHECK_MAIN_THREAD("EndScreenView::supporterName");
    return mAbstract->supporterName;
}

std::string EndScreenView::supporterEmail() const
{
    HX_CHECK_MAIN_THREAD("EndScreenView::supporterEmail");
    return mAbstract->supporterEmail;
}

std::string EndScreenView::supporterTelefon() const
{
    HX_CHECK_MAIN_THREAD("EndScreenView::supporterTelefon");
    return mAbstract->supporterTelefon;
}

// The reference points into the abstract held by this page, so a caller that needs the value
// longer must copy it.
application::dm::SplashScreenUrlValue const& EndScreenView::guestEndSplashScreenUrl() const
{
    HX_CHECK_MAIN_THREAD("EndScreenView::guestEndSplashScreenUrl");
    return mAbstract->guestEndSplashScreenUrl;
}

uint32_t EndScreenView::elapsedSeconds() const
{
    HX_CHECK_MAIN_THREAD("EndScreenView::elapsedSeconds");
    return mAbstract->elapsedSeconds;
}

// The stored text is parsed by QColor. An empty or unreadable text gives an invalid colour, which
// callers can tell by isValid().
QColor EndScreenView::clientRozavColor() const
{
    HX_CHECK_MAIN_THREAD("EndScreenView::clientRozavColor");
    return QColor(QString::fromStdString(mAbstract->clientRozavColor));
}

QColor EndScreenView::clientRozavTextColor() const
{
    HX_CHECK_MAIN_THREAD("EndScreenView::clientRozavTextColor");
    return QColor(QString::fromStdString(mAbstract->clientRozavTextColor));
}

void EndScreenView::onEventBus(std::shared_ptr<QEvent> const& event)
{
    HX_CHECK_MAIN_THREAD("EndScreenView::onEventBus");
    auto const type = int(event->type());
    if (type == application::DONE_EVENT || type == application::CLOSE_VIEW_EVENT)
        closeOnce();
}

void EndScreenView::toClipboardRequest()
{
    HX_CHECK_MAIN_THREAD("EndScreenView::toClipboardRequest");
    application::dm::InquiryAbstractToClipboardService::copyReportToClipboard(mAbstract);
}

void EndScreenView::onToChat()
{
    HX_CHECK_MAIN_THREAD("EndScreenView::onToChat");
    mUi->stackedWidgetChatAndHistory->setCurrentIndex(0);
}

void EndScreenView::onToHistory()
{
    HX_CHECK_MAIN_THREAD("EndScreenView::onToHistory");
    mUi->stackedWidgetChatAndHistory->setCurrentIndex(1);
}

void EndScreenView::closeEvent(QCloseEvent* event)
{
    HX_CHECK_MAIN_THREAD("EndScreenView::closeEvent");
    // Runs before the post, so the callback is already used up if the posted event comes back to
    // onEventBus(). The page is still alive for the lines below because closeOnce() only schedules
    // its deletion.
    closeOnce();
    post2EventBus(application::AppEvent<application::CLOSE_VIEW_EVENT>::create());
    event->accept();
}

void EndScreenView::setupOsDependantOptions()
{
    // The casts give the list one element type, as it mixes labels and buttons.
    for (QWidget* widget : { static_cast<QWidget*>(mUi->label_3), static_cast<QWidget*>(mUi->labelSupporterName),
             static_cast<QWidget*>(mUi->labelPhone), static_cast<QWidget*>(mUi->labelPhoneID),
             static_cast<QWidget*>(mUi->labelTaxameter), static_cast<QWidget*>(mUi->label_6),
             static_cast<QWidget*>(mUi->pushButtonChat), static_cast<QWidget*>(mUi->pushButtonHistory),
             static_cast<QWidget*>(mUi->pushButtonChat_2), static_cast<QWidget*>(mUi->pushButtonHistory_2) })
        tools::setPixelSizeTo(widget, 14);
    // Makes the layout use the buttons' real rectangles instead of the ones the platform style
    // reports, which matters with the macOS style.
    for (QWidget* tab : { static_cast<QWidget*>(mUi->pushButtonChat), static_cast<QWidget*>(mUi->pushButtonHistory),
             static_cast<QWidget*>(mUi->pushButtonChat_2), static_cast<QWidget*>(mUi->pushButtonHistory_2) })
        tab->setAttribute(Qt::WA_LayoutUsesWidgetRect);
}

void EndScreenView::setupChatView(application::service::DO_Repository& repository)
{
    mUi->historyView->setupForShowingFixedContent(repository, mAbstract);
    // Index 0 is the chat page and 1 the history page, as in onToChat() and onToHistory(); the
    // page thus opens on the chat.
    mUi->stackedWidgetChatAndHistory->setCurrentIndex(0);
    mUi->chatView->setupForShowingFixedContent(repository, mAbstract);
    post2EventBus(application::AppEvent<application::CHANGE_WINDOW_SIZE_TO_BIGGEST>::create());
}

void EndScreenView::updateStateInformation()
{
    mUi->labelSupporterGravatar->setEmailAddress(
        mAbstract->supporterEmail, tools::createLinkForDefaultSupporterImage(QStringLiteral("70")));
    mUi->labelSupporterName->setText(QString::fromStdString(mAbstract->supporterName));
    // A duration of 0 counts as nothing to show: the label and the line are hidden, and the
    // label's minimum size is dropped. From 1 second on, the formatted time is written after the
    // translated "Dauer".
    if (mAbstract->elapsedSeconds != 0) {
        mUi->labelTaxameter->setText(QCoreApplication::translate("EndScreenView", "Dauer") + QStringLiteral(": ")
            + QString::fromStdString(application::dm::DateTime::formatElapsedSeconds(mAbstract->elapsedSeconds)));
    } else {
        mUi->labelTaxameter->hide();
        mUi->labelTaxameter->setMinimumSize(0, 0);
        mUi->line->hide();
    }
    // Caption and number are switched together, so no caption stands without a number.
    bool const hasPhone = !mAbstract->supporterTelefon.empty();
    mUi->labelPhoneID->setVisible(hasPhone);
    mUi->labelPhone->setVisible(hasPhone);
    mUi->labelPhone->setText(hasPhone ? QString::fromStdString(mAbstract->supporterTelefon) : QString());
}

void EndScreenView::closeOnce()
{
    // The callback is moved out of the member before it runs, so a nested or later call finds it
    // empty. Example: a DONE_EVENT runs it, and a CLOSE_VIEW_EVENT after that only reaches
    // deleteLater(), which Qt accepts repeatedly. The callback itself must not delete the page,
    // because the page is still used after it returns.
    if (std::function<void()> const onClose = std::exchange(mOnClose, nullptr))
        onClose();
    // Deferred, because this can run inside the page's own closeEvent() or event handler, which
    // must still be able to finish.
    deleteLater();
}
