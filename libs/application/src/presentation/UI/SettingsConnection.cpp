#include "presentation/UI/SettingsConnection.h"

#include "presentation/UI/SettingsDialogFrame.h"
#include "presentation/UI/SettingsTabConnection.h"
#include "presentation/UI/SettingsTabSupportInRH.h"

#include "delegate/Task.h"
#include "threading/Post.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTabWidget>

std::shared_ptr<SettingsConnection> SettingsConnection::createAndShow(
    application::service::DO_Repository& repository, QWidget* parent, std::function<void()> const& onChanged)
{
    auto dialog = std::make_shared<SettingsConnection>(repository, parent, onChanged);
    dialog->setVisible(true);
    return dialog;
}

SettingsConnection::SettingsConnection(
    application::service::DO_Repository& repository, QWidget* parent, std::function<void()> const& onChanged)
    : QDialog(parent)
    , application::DM_AccessTools(&repository)
    , mOnChanged(onChanged)
{
    setup(this);
}

SettingsConnection::~SettingsConnection()
{
    disconnect_all();
    // The tabs go before the dialog that is their parent widget.
    mConnectionTab.reset();
    mSupportTab.reset();
}

void SettingsConnection::setup(QWidget*)
{
    setupSettingsDialogWindow(this);
    setupUI();
    connection();
}

void SettingsConnection::setupUI()
{
    if (mUi)
        return;
    mUi = buildSettingsDialogForm(this);
    auto takeOver = [this] { onOvertakeClicked(); };
    mConnectionTab = std::make_shared<SettingsTabConnection>(*objects(), this, takeOver, true);
    addSettingsDialogPage(*mUi, mConnectionTab.get(), QCoreApplication::translate("QDialog", "Verbindung"));
    mSupportTab = std::make_shared<SettingsTabSupportInRH>(*objects(), this, takeOver, true);
    addSettingsDialogPage(*mUi, mSupportTab.get(), QCoreApplication::translate("QDialog", "Service"));
}

void SettingsConnection::connection()
{
    QObject::connect(mUi->pushButtonOkay, &QPushButton::clicked, this, [this] { onPushButtonOkayClicked(); });
}

void SettingsConnection::showTab(int index)
{
    mUi->tabWidget->setCurrentIndex(index);
}

void SettingsConnection::onOvertakeClicked()
{
    mConnectionTab->overtake();
    mSupportTab->overtake();
}

void SettingsConnection::onPushButtonOkayClicked()
{
    checkThread("SettingsConnection::onPushButtonOkayClicked");
    mConnectionTab->overtake();
    mSupportTab->overtake();
    bool const connectionChanged = mConnectionTab->hasChangedDataWhichRequiresReconnect();
    bool const supportChanged = mSupportTab->hasChangedDataWhichRequiresReconnect();
    if ((connectionChanged || supportChanged) && mOnChanged) {
        std::function<void()> const callback = mOnChanged;
        hx::threading::post2current(
            SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctionTask([callback] { callback(); })));
    }
    done(QDialog::Accepted);
}
