#include "presentation/UI/WaitingView.h"

#include "presentation/UI/WaitingViewForm.h"

#include "presentation/UI/CloseClientHelper.h"
#include "presentation/UI/RequestSingleSessionClose.h"
#include "presentation/UI/RoleViewModel.h"

#include "UiToolsStyle.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/user/User.h"
#include "events/AppEvent.h"
#include "service/DO_Repository.h"
#include "threading/MainThreadCheck.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>

#include <utility>

namespace {

uint32_t const cWaitingViewHistory = 20;

} // namespace

WaitingView::WaitingView(std::shared_ptr<RoleViewModel> model, application::EventBus& eventBus)
    : QWidget(nullptr)
    , application::EventBusEndpoint(eventBus, cWaitingViewHistory)
    , mModel(std::move(model))
    , mRequest(mModel->request())
{
    setup();
}

WaitingView::~WaitingView()
{
    disconnect_all();
    mCloser = nullptr;
    mRequest = nullptr;
}

void WaitingView::setup()
{
    setupUI();
    fillData();
    mCloser = new CloseClientHelper(
        this, *mModel->objects(), *mModel->services(), eventBus(), mModel->loggedOnUserNow(), mRequest);
    mRequest->subscribeInquiryModelChange(this, &WaitingView::onInquiryModelChanged);
    post2EventBus(application::AppEvent<application::CHANGE_WINDOW_SIZE_TO_BIGGEST>::create());
}

void WaitingView::setupUI()
{
    mUi = std::make_unique<Ui_WaitingView>();
    mUi->setupUi(this);
    post2EventBus(application::AppEvent<application::ENTER_SHOW_WAITING_SCREEN>::create());
    setupFontSizes();
    mUi->pushButtonAbortSupportRequest->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    mUi->pushButtonAbortSupportRequest->setFocus(Qt::OtherFocusReason);
    tools::setStylesheetForScrollbar(
        mUi->textEditDescription->verticalScrollBar(), QStringLiteral("chatRecordVerticalScrollBar"));
}

void WaitingView::setupFontSizes()
{
    QWidget* const widgets[]
        = { mUi->label, mUi->labelClientCompanyName, mUi->labelClientName, mUi->labelClientPhone, mUi->label_5,
              mUi->textEditDescription, mUi->label_2, mUi->label_6, mUi->label_8, mUi->pushButtonAbortSupportRequest };
    for (QWidget* widget : widgets)
        tools::setPixelSizeTo(widget, 14);
}

void WaitingView::fillData()
{
    mUi->labelClientCompanyName->setText(QString::fromStdString(mRequest->descriptionClientCompanyName()));
    mUi->labelClientName->setText(QString::fromStdString(mRequest->descriptionClientName()));
    mUi->labelClientPhone->setText(QString::fromStdString(mRequest->descriptionClientPhone()));
    if (SmartPtr<application::dm::InquiryDescription> const description = mRequest->description())
        mUi->textEditDescription->setPlainText(QString::fromStdString(description->description()));
}

void WaitingView::onInquiryModelChanged(SmartPtr<application::dm::InquiryRdModelProjection> const&)
{
    fillData();
}

void WaitingView::onAbortSupportRequest()
{
    HX_CHECK_MAIN_THREAD("WaitingView::onAbortSupportRequest");
    // The answer may come after the waiting state has left and the view is gone.
    RequestSingleSessionClose::createAndShowForCloseInquiryByClient(this, [view = QPointer<WaitingView>(this)] {
        if (view)
            view->abortSupportRequest();
    });
}

void WaitingView::abortSupportRequest()
{
    HX_CHECK_MAIN_THREAD("WaitingView::abortSupportRequest");
    mModel->withdrawRequest();
}

void WaitingView::closeEvent(QCloseEvent* event)
{
    HX_CHECK_MAIN_THREAD("WaitingView::closeEvent");
    event->ignore();
    mCloser->startClosing();
}
