/*
 * Shows whom a typed company ID belongs to and stores the ID together with the print switch. Each
 * text change runs updateDynamicViews, which extracts the raw number and starts an asynchronous
 * lookup; the answer ends in setCompanySpecificViews or resetCompanySpecificViews. The callbacks
 * reach the tab through mAlive, a shared handle that holds only a pointer to the tab and is
 * dropped in the destructor. Taking over reads the widgets alone and does not depend on the
 * outcome of a lookup.
 */
#include "presentation/UI/SettingsTabExtentedInRH.h"

#include "presentation/UI/ElidedLabel.h"
#include "presentation/UI/Label_w_Gravatar.h"

#include "UiTools.h"
#include "UiToolsLinks.h"
#include "UiToolsStyle.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/Identity.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "service/DO_Repository.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QColor const cCompanyFoundBorder(161, 207, 6);
QColor const cCompanyUnknownBorder(240, 170, 0);

std::string extendedTabText(QLineEdit const* field)
{
    QByteArray const bytes = field->text().toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

} // namespace

SettingsTabExtentedInRH::SettingsTabExtentedInRH(application::service::DO_Repository& repository, QWidget* parent)
    : SettingsTabBase<Ui::TabContentExtentedInRH>(repository, parent)
{
    // Before the connections: writing the stored ID starts no lookup of its own.
    prefillRequestSupportGroupBox();
    QObject::connect(
        mUi->pushButtonCompanyIDFAQLink, &QPushButton::clicked, this, [this] { onLinkCompanyIdFAQClicked(); });
    QObject::connect(mUi->lineEditSupporterID, &QLineEdit::textChanged, this,
        [this](QString const& text) { onCompanyIdChanged(text); });
    // The one lookup for the stored ID, started by hand because the prefill ran before textChanged
    // was connected.
    updateDynamicViews();
}

SettingsTabExtentedInRH::~SettingsTabExtentedInRH()
{
    disconnect_all();
    // From here on, lock() in a pending lookup callback gives null and the callback does nothing.
    // The handle does not own the tab, so dropping it deletes only the stored pointer.
    mAlive.reset();
}

void SettingsTabExtentedInRH::prefillRequestSupportGroupBox()
{
    SmartPtr<application::dm::Configuration> const configuration = instance<application::dm::Configuration>();
    mUi->lineEditSupporterID->setText(tools::formatCompanyIDforUI(configuration->getPreferedCompanyAccount()));
    mUi->checkBoxPrintForSupportRequest->setChecked(configuration->getPrintKeyForSupportRequest());
}

void SettingsTabExtentedInRH::onCompanyIdChanged(QString const&)
{
    updateDynamicViews();
}

void SettingsTabExtentedInRH::updateDynamicViews()
{
    checkThread("SettingsTabExtentedInRH::updateDynamicViews");
    std::string number = extendedTabText(mUi->lineEditSupporterID);
    // The number is rewritten in place to its raw form. Input that holds no ID is answered at once
    // with the neutral view, without asking the server.
    if (!tools::extractRawCompanyID(&number)) {
        resetCompanySpecificViews(hx::NoError);
        return;
    }
    // The callbacks capture this weak handle and not the tab itself, since the answer may come
    // after the tab was deleted. Capturing a shared one would keep the handle alive and defeat the
    // check.
    std::weak_ptr<SettingsTabExtentedInRH*> const alive = mAlive;
    objects()->findCompanyAccountFromCompanyAccountNameIdentity(
        application::dm::CompanyAccountNameIdentity(number),
        [alive](SmartPtr<application::dm::DomainObject> const& found) {
            if (std::shared_ptr<SettingsTabExtentedInRH*> const self = alive.lock())
                (*self)->setCompanySpecificViews(
                    hx::smart_ptr::dynamic_pointer_cast<application::dm::CompanyAccount>(found));
        },
        [alive](hx::ErrorID error) {
            if (std::shared_ptr<SettingsTabExtentedInRH*> const self = alive.lock())
                (*self)->resetCompanySpecificViews(error);
        });
}

void SettingsTabExtentedInRH::setCompanySpecificViews(SmartPtr<application::dm::CompanyAccount> const& account)
{
    // The cast in the lookup callback gives null when the object found is not a company account,
    // so a wrong type ends in the same view as a failed lookup.
    if (!account) {
        resetCompanySpecificViews(hx::sl_WrongType);
        return;
    }
    mUi->companyName->setText(QString::fromUtf8(account->name().c_str()));
    mUi->companyMail->setText(QString::fromUtf8(account->email().c_str()));
    tools::setBorderColorByPalette(mUi->lineEditSupporterID, cCompanyFoundBorder);
    mUi->labelCompanyLogo->setEmailAddress(account->email(), tools::createLinkForDefaultCompanyImage());
}

// The error code is not used: unreadable input, a failed lookup and a wrong type all look alike.
// Name, mail and logo are cleared together so that nothing of a company shown earlier remains
// beside the new ID.
void SettingsTabExtentedInRH::resetCompanySpecificViews(hx::ErrorID)
{
    tools::setBorderColorByPalette(mUi->lineEditSupporterID, cCompanyUnknownBorder);
    mUi->companyName->setText(QString());
    mUi->companyMail->setText(QString());
    mUi->labelCompanyLogo->setEmailAddress(std::string(), tools::createLinkForDefaultCompanyImage());
}

void SettingsTabExtentedInRH::onLinkCompanyIdFAQClicked()
{
    tools::openLinkForFAQ(tools::COMPANY_ID_AND_LINKS);
}

void SettingsTabExtentedInRH::overtake()
{
    checkThread("SettingsTabExtentedInRH::overtake");
    overtakeFromRequestSupportGroupBox();
}

void SettingsTabExtentedInRH::overtakeFromRequestSupportGroupBox()
{
    std::string text = extendedTabText(mUi->lineEditSupporterID);
    // The field holds the ID as formatted for display, so it is brought to raw form before it is
    // stored; the prefill formats it again.
    tools::extractRawCompanyID(&text);
    SmartPtr<application::dm::Configuration> const configuration = instance<application::dm::Configuration>();
    configuration->setPreferedCompanyAccount(text);
    configuration->setPrintKeyForSupportRequest(mUi->checkBoxPrintForSupportRequest->isChecked());
}
