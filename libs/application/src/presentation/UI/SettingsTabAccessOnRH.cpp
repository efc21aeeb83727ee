#include "presentation/UI/SettingsTabAccessOnRH.h"

#include "presentation/UI/TVXbasicDialog.h"

#include "FullLog.h"
#include "UiToolsStyle.h"
#include "domainmodel/Configuration.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

namespace {

QColor const cAccessTabNormalBorder(QStringLiteral("#c7c7c4"));
QColor const cAccessTabWrongBorder(QStringLiteral("#c92f06"));

QByteArray accessTabBytes(QLineEdit const* field)
{
    return field->text().toUtf8();
}

std::string accessTabText(QLineEdit const* field)
{
    QByteArray const bytes = accessTabBytes(field);
    return std::string(bytes.constData(), size_t(bytes.size()));
}

} // namespace

SettingsTabAccessOnRH::SettingsTabAccessOnRH(application::service::DO_Repository& repository, QWidget* parent)
    : SettingsTabBase<Ui::TabContentAccessOnRH>(repository, parent)
{
    setAllowRemoteAccessCheckboxStatus();
    setComputerName();
    setSettingsPWCheckboxStatus();
}

SettingsTabAccessOnRH::~SettingsTabAccessOnRH()
{
    disconnect_all();
}

void SettingsTabAccessOnRH::setAllowRemoteAccessCheckboxStatus()
{
    mUi->checkBoxRemoteAccess->setChecked(instance<application::dm::Configuration>()->getAllowRemoteAccess());
}

void SettingsTabAccessOnRH::setComputerName()
{
    mUi->labelID->setText(
        QString::fromUtf8(instance<application::dm::Configuration>()->getComputerIdentity().name().c_str()));
}

void SettingsTabAccessOnRH::setSettingsPWCheckboxStatus()
{
    mSettingsPasswordWasOn = instance<application::dm::Configuration>()->passwordForSettingsDialogRequested();
    mUi->checkBoxUseSettingsPW->setChecked(mSettingsPasswordWasOn);
}

bool SettingsTabAccessOnRH::switchedOnWithoutPassword() const
{
    return mUi->checkBoxUseSettingsPW->isChecked() && !mSettingsPasswordWasOn
        && mUi->lineEditPasswordSettings->text().isEmpty();
}

bool SettingsTabAccessOnRH::passwordConfirmed()
{
    checkThread("SettingsTabAccessOnRH::passwordConfirmed");
    bool const accessDiffers
        = accessTabBytes(mUi->lineEditPasswordAccess) != accessTabBytes(mUi->lineEditPasswordAccessConfirm);
    bool const settingsDiffers
        = accessTabBytes(mUi->lineEditPasswordSettings) != accessTabBytes(mUi->lineEditPasswortSettingsConfirm);
    bool const settingsMissing = !settingsDiffers && switchedOnWithoutPassword();
    for (QLineEdit* field : { mUi->lineEditPasswordAccess, mUi->lineEditPasswordAccessConfirm,
             mUi->lineEditPasswordSettings, mUi->lineEditPasswortSettingsConfirm })
        tools::setBorderColorByPalette(field, cAccessTabNormalBorder);
    QString reason;
    if (accessDiffers) {
        reason = QCoreApplication::translate(
            "QWidget", "Das Zugriffspasswort und das Bestätigungspasswort sind nicht identisch.");
        tools::setBorderColorByPalette(mUi->lineEditPasswordAccess, cAccessTabWrongBorder);
        tools::setBorderColorByPalette(mUi->lineEditPasswordAccessConfirm, cAccessTabWrongBorder);
    }
    if (settingsDiffers) {
        reason = accessDiffers
            ? QCoreApplication::translate("QWidget",
                "Zugriffs- und Einstellungspasswort stimmen nicht mit dem jeweiligen Bestätigungspasswort überein.")
            : QCoreApplication::translate(
                "QWidget", "Das Einstellungspasswort und das Bestätigungspasswort sind nicht identisch.");
        tools::setBorderColorByPalette(mUi->lineEditPasswordSettings, cAccessTabWrongBorder);
        tools::setBorderColorByPalette(mUi->lineEditPasswortSettingsConfirm, cAccessTabWrongBorder);
    }
    if (settingsMissing) {
        QString const missing
            = QCoreApplication::translate("QWidget", "Geben Sie ein Einstellungspasswort ein, um es zu aktivieren.");
        reason = reason.isEmpty() ? missing : reason + QLatin1Char(' ') + missing;
        tools::setBorderColorByPalette(mUi->lineEditPasswordSettings, cAccessTabWrongBorder);
        tools::setBorderColorByPalette(mUi->lineEditPasswortSettingsConfirm, cAccessTabWrongBorder);
    }
    if (!accessDiffers && !settingsDiffers && !settingsMissing)
        return true;
    TVXbasicDialog::showInfoDialog(this, TVXbasicDialog::error,
        QCoreApplication::translate("QWidget", "Das Passwort wurde nicht bestätigt."), reason, {});
    return false;
}

void SettingsTabAccessOnRH::overtake()
{
    checkThread("SettingsTabAccessOnRH::overtake");
    overtakeAllowRemoteAccess();
    overtakeRemoteAccessPW();
    overtakeSettingsPW();
    overtakeEnableSettingsPW();
}

void SettingsTabAccessOnRH::overtakeAllowRemoteAccess()
{
    instance<application::dm::Configuration>()->setAllowRemoteAccess(mUi->checkBoxRemoteAccess->isChecked());
}

void SettingsTabAccessOnRH::overtakeRemoteAccessPW()
{
    // An empty field keeps the stored password: it was never shown.
    if (!mUi->lineEditPasswordAccess->text().isEmpty())
        instance<application::dm::Configuration>()->setComputerAccessPassword(
            accessTabText(mUi->lineEditPasswordAccess));
}

void SettingsTabAccessOnRH::overtakeSettingsPW()
{
    if (!mUi->lineEditPasswordSettings->text().isEmpty())
        instance<application::dm::Configuration>()->setSettingsAccessPassword(
            accessTabText(mUi->lineEditPasswordSettings));
}

void SettingsTabAccessOnRH::overtakeEnableSettingsPW()
{
    // Taken over without the confirmation (a restart the person agreed to): still no lock-out.
    if (switchedOnWithoutPassword()) {
        HX_LOG(LogError) << "the settings password stays off: it was switched on without a password" << std::endl;
        return;
    }
    instance<application::dm::Configuration>()->setEnablePasswordForSettingsDialog(
        mUi->checkBoxUseSettingsPW->isChecked());
}
