#include "presentation/UI/SettingsAdHoc.h"

#include "presentation/UI/SettingsDialogFrame.h"
#include "presentation/UI/SettingsTabConnection.h"
#include "presentation/UI/SettingsTabSupportInRH.h"

#include "domainmodel/online/DesiredConnection.h"
#include "service/DO_Repository.h"

#include <QCoreApplication>
#include <QPushButton>

std::shared_ptr<SettingsAdHoc> SettingsAdHoc::createAndShow(
    application::service::DO_Repository& repository, QWidget* parent)
{
    auto dialog = std::make_shared<SettingsAdHoc>(repository, parent);
    dialog->setVisible(true);
    return dialog;
}

SettingsAdHoc::SettingsAdHoc(application::service::DO_Repository& repository, QWidget* parent)
    : QDialog(parent)
    , application::DM_AccessTools(&repository)
    , mTabs(repository)
{
    setup(this);
}

SettingsAdHoc::~SettingsAdHoc()
{
    disconnect_all();
}

void SettingsAdHoc::setup(QWidget*)
{
    setupSettingsDialogWindow(this);
    setupUI();
    connection();
}

void SettingsAdHoc::setupUI()
{
    if (mUi)
        return;
    mUi = buildSettingsDialogForm(this);
    auto takeOver = [this] { overtake(); };
    addTab(new SettingsTabConnection(*objects(), this, takeOver, false),
        QCoreApplication::translate("QDialog", "Verbindung"));
    addTab(new SettingsTabSupportInRH(*objects(), this, takeOver, false),
        QCoreApplication::translate("QDialog", "Service"));
}

void SettingsAdHoc::connection()
{
    QObject::connect(mUi->pushButtonOkay, &QPushButton::clicked, this, [this] { onPushButtonOkayClicked(); });
}

void SettingsAdHoc::addTab(SettingsTab* tab, QString const& title)
{
    mTabs.push_back(tab);
    addSettingsDialogPage(*mUi, tab->widget(), title);
}

void SettingsAdHoc::overtake()
{
    mTabs.overtake();
}

bool SettingsAdHoc::needReconnect() const
{
    return mTabs.needReconnect();
}

void SettingsAdHoc::onPushButtonOkayClicked()
{
    checkThread("SettingsAdHoc::onPushButtonOkayClicked");
    mTabs.overtake();
    // Asked again: it reconnects only when the parameters still differ from those in use.
    if (mTabs.needReconnect())
        instance<application::dm::DesiredConnection>()->reconnectIfSettingsChanged();
    done(QDialog::Accepted);
}
