// The start view's page 1: a support request to the company a supporter's company ID names.
#include "presentation/UI/StartView.h"

#include "presentation/UI/RoleViewModel.h"
#include "presentation/UI/StartViewForm.h"

#include "FullLog.h"
#include "UiToolsStyle.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/user/User.h"
#include "events/AppEvent.h"
#include "service/DO_Repository.h"
#include "threading/MainThreadCheck.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>

#include <utility>

using application::AppEvent;
using application::dm::CompanyAccount;

namespace {

QColor const cRequestCompanyKnown(0xa1, 0xcf, 0x00);
QColor const cRequestCompanyUnknown(0xf0, 0xaa, 0x00);
QColor const cRequestFieldInOrder(0xc7, 0xc7, 0xc4);
QColor const cRequestFieldMissing(0xc9, 0x2f, 0x06);

// Whether the field holds text; its hint and border say so.
bool requestFieldFilled(QLineEdit* field, QLabel* hint)
{
    bool const filled = !field->text().isEmpty();
    hint->setVisible(!filled);
    tools::setBorderColorByPalette(field, filled ? cRequestFieldInOrder : cRequestFieldMissing);
    return filled;
}

} // namespace

void StartView::onShowRequestSupport()
{
    HX_CHECK_MAIN_THREAD("StartView::onShowRequestSupport");
    showStartRequestSupport();
}

void StartView::showStartRequestSupport()
{
    mUi->stackedWidget->setCurrentIndex(1);
    if (mUi->stackedWidget_2->currentIndex() == 1)
        showRequestSupport_CaseInput();
    else
        showRequestSupport_CompanyIdInput();
}

void StartView::showRequestSupport_CompanyIdInput()
{
    mUi->stackedWidget_2->setCurrentIndex(0);
    mUi->lineEditCompanyId->setFocus(Qt::OtherFocusReason);
    post2EventBus(AppEvent<application::ENTER_SHOW_START_REQUEST_SUPPORT>::create());
    post2EventBus(AppEvent<application::CURRENT_COMPANY_ACCOUNT, SmartPtr<CompanyAccount>>::create(nullptr));
}

void StartView::showRequestSupport_CaseInput()
{
    mUi->stackedWidget_2->setCurrentIndex(1);
    mUi->lineEditClientCompany->setFocus(Qt::OtherFocusReason);
    post2EventBus(AppEvent<application::CHANGE_WINDOW_SIZE_TO_BIGGEST>::create());
    post2EventBus(AppEvent<application::ENTER_SHOW_INPUT_SUPPORT_REQUEST>::create());
    post2EventBus(AppEvent<application::CURRENT_COMPANY_ACCOUNT, SmartPtr<CompanyAccount>>::create(
        mViewModel.getRequestedCompany()));
}

void StartView::onChangedCompanyId(QString const& text)
{
    HX_CHECK_MAIN_THREAD("StartView::onChangedCompanyId");
    mViewModel.setCompanyName(text.toStdString());
}

void StartView::updateCreateSupportRequestButton()
{
    mUi->pushButtonRequestSupport->setEnabled(mViewModel.hasRequestedCompany());
}

void StartView::updateCreateSupportRequestInput()
{
    bool const known = mViewModel.hasRequestedCompany();
    mUi->labelCIDCorrect->setPixmap(known ? QPixmap(QStringLiteral(":/client/check_green.png")) : QPixmap());
    tools::setBorderColorByPalette(mUi->lineEditCompanyId, known ? cRequestCompanyKnown : cRequestCompanyUnknown);
}

void StartView::onTryRequestSupport()
{
    HX_CHECK_MAIN_THREAD("StartView::onTryRequestSupport");
    if (!mUi->pushButtonRequestSupport->isEnabled() || !mViewModel.hasRequestedCompany())
        return;
    mConfiguration->setPreferedCompanyAccount(mViewModel.getCompanyName().name());
    showRequestSupport_CaseInput();
}

void StartView::presetCompanyID(std::string const& id)
{
    HX_CHECK_MAIN_THREAD("StartView::presetCompanyID");
    mUi->lineEditCompanyId->setText(QString::fromStdString(id));
    mViewModel.setCompanyName(id);
    showStartRequestSupport();
}

void StartView::resetCaseInput()
{
    for (QLabel* hint : { mUi->labelClientCompanyHint, mUi->labelClientNameHint, mUi->labelClientPhoneHint })
        hint->hide();
    for (QLineEdit* field : { mUi->lineEditClientCompany, mUi->lineEditClientName, mUi->lineEditClientPhone }) {
        tools::setBorderColorByPalette(field, cRequestFieldInOrder);
        field->clear();
    }
    mUi->textEditSupportRequest->setPlainText(QString());
}

void StartView::watchRequiredFields()
{
    std::pair<QLineEdit*, QLabel*> const fields[] = { { mUi->lineEditClientCompany, mUi->labelClientCompanyHint },
        { mUi->lineEditClientName, mUi->labelClientNameHint },
        { mUi->lineEditClientPhone, mUi->labelClientPhoneHint } };
    for (auto const& [field, hint] : fields) {
        // Only "Erstellen" marks a field; filling it takes the mark away.
        QObject::connect(field, &QLineEdit::textChanged, this, [field = field, hint = hint](QString const& text) {
            if (text.isEmpty() || hint->isHidden())
                return;
            hint->hide();
            tools::setBorderColorByPalette(field, cRequestFieldInOrder);
        });
    }
}

void StartView::onAbortSupportRequest()
{
    HX_CHECK_MAIN_THREAD("StartView::onAbortSupportRequest");
    resetCaseInput();
    showRequestSupport_CompanyIdInput();
}

void StartView::onTryCreateSupportRequest()
{
    HX_CHECK_MAIN_THREAD("StartView::onTryCreateSupportRequest");
    if (isSupportRequestDataValid())
        createInquiry();
}

bool StartView::isSupportRequestDataValid()
{
    bool const company = requestFieldFilled(mUi->lineEditClientCompany, mUi->labelClientCompanyHint);
    bool const name = requestFieldFilled(mUi->lineEditClientName, mUi->labelClientNameHint);
    bool const phone = requestFieldFilled(mUi->lineEditClientPhone, mUi->labelClientPhoneHint);
    return company && name && phone;
}

void StartView::createInquiry()
{
    disableSupportRequestViewButtons();
    std::string const company = mUi->lineEditClientCompany->text().toStdString();
    std::string const name = mUi->lineEditClientName->text().toStdString();
    std::string const phone = mUi->lineEditClientPhone->text().toStdString();
    std::string const description = mUi->textEditSupportRequest->toPlainText().toStdString();
    std::string const title = QCoreApplication::translate("StartView", "Support-Anfrage").toStdString();
    // Answers reach the view through slots it owns, so none comes after its end.
    hx::delegate::signal1<SmartPtr<application::dm::DomainObject> const&> created;
    created.connect(this, &StartView::onInquiryCreated);
    hx::delegate::signal1<hx::ErrorID> failed;
    failed.connect(this, &StartView::onInquiryCreationFailed);
    mRepository.createInquiryByClient(mViewModel.getCompanyName(), mModel->loggedOnUserNow(), company, name, phone,
        description, title,
        hx::delegate::ABind0<hx::delegate::signal1<SmartPtr<application::dm::DomainObject> const&>>(created),
        hx::delegate::ABind0<hx::delegate::signal1<hx::ErrorID>>(failed));
}

void StartView::onInquiryCreated(SmartPtr<application::dm::DomainObject> const&)
{
}

void StartView::onInquiryCreationFailed(hx::ErrorID error)
{
    HX_LOG(LogError) << "StartView: the support request was not created; " << error << std::endl;
    enableSupportRequestViewButtons();
}

void StartView::disableSupportRequestViewButtons()
{
    mUi->pushButtonCreateSupportRequest->setEnabled(false);
    mUi->pushButtonAbortSupportRequest->setEnabled(false);
}

void StartView::enableSupportRequestViewButtons()
{
    mUi->pushButtonCreateSupportRequest->setEnabled(true);
    mUi->pushButtonAbortSupportRequest->setEnabled(true);
}
